// demo_driver install <installer.exe> <iso> <folder> <picture folder>
// A complete install through the window, as a player would do it: the ISO and
// the folder typed into their fields, Install pressed, every question
// answered, the statuses printed as they change. Saves screenshot-ready.png
// (fields filled in), screenshot-busy.png (during the build) and
// screenshot-installed.png (the Installed state) in the picture folder.
// Exit code 0 when the install ended in the Installed state.
#include "demo_driver.h"

#include <stdio.h>

#include <algorithm>

int demo_install(const std::wstring &exe, const std::wstring &iso, const std::wstring &folder,
                 const std::wstring &pictures)
{
    PROCESS_INFORMATION pi;
    HWND wnd = open_installer(exe, &pi);
    if (!wnd) return 1;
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
    close_installer(&pi, wnd);
    return ok && installed && busy_saved ? 0 : 1;
}
