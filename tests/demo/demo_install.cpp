// demo_driver install <installer.exe> <iso> <folder> <picture folder>
// A complete install through the window, as a player would do it: the ISO and
// the folder typed into their fields, Install pressed, every question
// answered, the statuses printed as they change. Saves screenshot-ready.png
// (fields filled in), screenshot-busy.png (during the build) and
// screenshot-installed.png (the Installed state) in the picture folder.
// Exit code 0 when the install ended in the Installed state.
#include "test_env.h"

#include <stdio.h>

#include <algorithm>

namespace {

enum { ID_ISO = 100, ID_DIR = 102, ID_DESKTOP = 104, ID_STATUS = 105, ID_LOG = 107, ID_GO = 108 };

bool snap(HWND wnd, const std::wstring &png)
{
    SetForegroundWindow(wnd);
    RedrawWindow(wnd, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(500); // let the window paint
    if (!ui_screenshot(wnd, png)) {
        fprintf(stderr, "cannot save %s\n", ui_utf8(png).c_str());
        return false;
    }
    printf("saved %s\n", ui_utf8(png).c_str());
    return true;
}

} // namespace

int demo_install(const std::wstring &exe, const std::wstring &iso, const std::wstring &folder,
                 const std::wstring &pictures)
{
    PROCESS_INFORMATION pi;
    if (!ui_start(exe, L"", &pi)) {
        fprintf(stderr, "cannot start the installer\n");
        return 1;
    }
    HWND wnd = ui_wait_window(pi.dwProcessId, L"OrvaneSetup", 20000);
    if (!wnd || !ui_sync(wnd)) {
        fprintf(stderr, "the installer's window did not appear\n");
        ui_kill(&pi);
        return 1;
    }
    HWND go = ui_item(wnd, ID_GO), status = ui_item(wnd, ID_STATUS), log = ui_item(wnd, ID_LOG);
    ui_set_text(ui_item(wnd, ID_ISO), iso);
    ui_set_text(ui_item(wnd, ID_DIR), folder);
    ui_set_checked(ui_item(wnd, ID_DESKTOP), true);
    std::wstring install = ui_text(go);
    bool ok = snap(wnd, pictures + L"\\screenshot-ready.png") && ui_click(go);

    // Until Install comes back as Play (and its box is answered) or Retry:
    // questions answered Yes, statuses printed, one picture once the build
    // shows its progress.
    bool busy_saved = false, installed = false, final_box = false;
    HWND iso_field = ui_item(wnd, ID_ISO);
    std::wstring last;
    DWORD start = GetTickCount();
    while (ok) {
        ui_msgbox box;
        if (ui_wait_msgbox(pi.dwProcessId, 200, &box)) {
            bool question = std::find(box.buttons.begin(), box.buttons.end(), IDYES) != box.buttons.end();
            printf("%s: %s\n", question ? "question (Yes)" : "message", ui_utf8(box.text).c_str());
            ui_answer(box, question ? IDYES : IDOK);
            ui_wait_until([&] { return !IsWindow(box.hwnd); }, 10000);
            final_box = final_box || !question;
            continue;
        }
        std::wstring now = ui_text(status);
        if (now != last) {
            printf("status: %s\n", ui_utf8(now).c_str());
            fflush(stdout);
            last = now;
        }
        if (!busy_saved && ui_text(log).find(L"INSTALL_PROGRESS disasm") != std::wstring::npos &&
            !(busy_saved = snap(wnd, pictures + L"\\screenshot-busy.png")))
            ok = false;
        if (IsWindowEnabled(go) && ui_text(go) != install) {
            installed = !IsWindowEnabled(iso_field);
            if (!installed || final_box) break; // Retry, or Play with its box answered
        }
        if (GetTickCount() - start > 15 * 60 * 1000) {
            fprintf(stderr, "the install did not end within 15 minutes\n");
            ok = false;
        }
    }
    if (ok && installed) {
        ui_sync(wnd);
        ok = snap(wnd, pictures + L"\\screenshot-installed.png");
    } else if (ok) {
        fprintf(stderr, "the install failed; its log:\n%s\n", ui_utf8(ui_text(log)).c_str());
    }
    PostMessageW(wnd, WM_CLOSE, 0, 0);
    ui_msgbox box;
    if (ui_wait_msgbox(pi.dwProcessId, 2000, &box)) ui_answer(box, IDYES); // still busy: cancel it
    if (!ui_wait_exit(pi.hProcess, 10000, NULL)) ui_kill(&pi);
    return ok && installed && busy_saved ? 0 : 1;
}
