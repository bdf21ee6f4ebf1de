// Drives the installer's window for the README's main command when there is
// no display to use it on.
//   demo_driver shots <installer.exe> <folder> <lang>
//     window-<lang>.png: the window as it opens, in the language of the
//     process tree (LC_ALL of the wine command); failed-<lang>.png: the
//     same after an install that failed, with its log.
//   demo_driver install <installer.exe> <iso> <folder> <picture folder>
//     a complete install (tests/demo/demo_install.cpp)
#include "demo/demo_driver.h"

#include <stdio.h>

HWND open_installer(const std::wstring &exe, PROCESS_INFORMATION *pi)
{
    if (!ui_start(exe, L"", pi)) {
        fprintf(stderr, "cannot start the installer\n");
        return NULL;
    }
    HWND wnd = ui_wait_window(pi->dwProcessId, WINDOW_CLASS, 20000);
    if (!wnd || !ui_sync(wnd)) {
        fprintf(stderr, "the installer's window did not appear\n");
        ui_kill(pi);
        return NULL;
    }
    return wnd;
}

void close_installer(PROCESS_INFORMATION *pi, HWND wnd)
{
    PostMessageW(wnd, WM_CLOSE, 0, 0);
    // A busy window asks first; an idle one is simply gone.
    ui_wait_until(
        [&] {
            return WaitForSingleObject(pi->hProcess, 0) == WAIT_OBJECT_0 ||
                   ui_find_window(pi->dwProcessId, L"#32770") != NULL;
        },
        2000);
    ui_msgbox box;
    if (WaitForSingleObject(pi->hProcess, 0) != WAIT_OBJECT_0 && ui_wait_msgbox(pi->dwProcessId, 2000, &box))
        ui_answer(box, IDYES);
    if (!ui_wait_exit(pi->hProcess, 10000, NULL)) ui_kill(pi);
}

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

// The Failed state comes from an install that cannot finish here: the blank
// test ISO is no disc image of the game, so the build script's ISO check
// refuses it after the log has begun.
static int shots(const std::wstring &exe, const std::wstring &folder, const std::wstring &lang)
{
    std::wstring work = env_scratch(L"demo-" + lang);
    std::wstring iso = work + L"\\Quelmar Orvane (USA).iso";
    std::wstring target = work + L"\\Quelmar Orvane PC";
    env_write_file(iso, std::string(2048, '\0'));

    PROCESS_INFORMATION pi;
    HWND wnd = open_installer(exe, &pi);
    int code = 1;
    if (wnd && snap(wnd, folder + L"\\window-" + lang + L".png")) {
        HWND go = ui_item(wnd, ID_GO);
        std::wstring install = ui_text(go);
        ui_set_text(ui_item(wnd, ID_ISO), iso);
        ui_set_text(ui_item(wnd, ID_DIR), target);
        // Failed: Install has become Retry and is enabled again.
        bool failed = ui_click(go) && ui_wait_until([&] { return IsWindowEnabled(go) && ui_text(go) != install; },
                                                    60000);
        ui_msgbox box;
        if (!failed || ui_find_msgbox(pi.dwProcessId, &box))
            fprintf(stderr, "the install did not end in the failed state\n");
        else if (ui_sync(wnd) && snap(wnd, folder + L"\\failed-" + lang + L".png"))
            code = 0;
    }
    if (wnd) close_installer(&pi, wnd);
    env_remove_tree(work);
    return code;
}

int wmain(int argc, wchar_t **argv)
{
    if (argc == 6 && std::wstring(argv[1]) == L"install") return demo_install(argv[2], argv[3], argv[4], argv[5]);
    if (argc == 5 && std::wstring(argv[1]) == L"shots") return shots(argv[2], argv[3], argv[4]);
    fprintf(stderr, "usage: demo_driver install <installer.exe> <iso> <folder> <picture folder>\n"
                    "       demo_driver shots <installer.exe> <folder> <lang>\n");
    return 2;
}
