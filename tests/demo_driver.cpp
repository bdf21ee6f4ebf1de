// Drives the installer's window for the README's main command when there is
// no display to use it on: starts it, waits for the window and saves a
// screenshot.
//   demo_driver shot <installer.exe> <picture.png>
//   demo_driver shots <installer.exe> <folder> <lang>
//     window-<lang>.png: the window as it opens, in the language of the
//     process tree (LC_ALL of the wine command); failed-<lang>.png: the
//     same after an install that failed, with its log.
//   demo_driver install <installer.exe> <iso> <folder> <picture folder>
//     a complete install (tests/demo/demo_install.cpp)
#include "test_env.h"

#include <stdio.h>

static int shot(const std::wstring &exe, const std::wstring &png)
{
    PROCESS_INFORMATION pi;
    if (!ui_start(exe, L"", &pi)) {
        fprintf(stderr, "cannot start the installer\n");
        return 1;
    }
    HWND wnd = ui_wait_window(pi.dwProcessId, L"OrvaneSetup", 20000);
    int code = 1;
    if (wnd && ui_sync(wnd)) {
        SetForegroundWindow(wnd);
        Sleep(500); // let the window paint
        if (ui_screenshot(wnd, png)) {
            printf("%s\n", ui_utf8(png).c_str());
            code = 0;
        }
    }
    if (wnd) PostMessageW(wnd, WM_CLOSE, 0, 0);
    if (!ui_wait_exit(pi.hProcess, 10000, NULL)) ui_kill(&pi);
    return code;
}

static bool snap(HWND wnd, const std::wstring &png)
{
    SetForegroundWindow(wnd);
    RedrawWindow(wnd, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(500); // let the window paint
    if (!ui_screenshot(wnd, png)) return false;
    printf("%s\n", ui_utf8(png).c_str());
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
    if (!ui_start(exe, L"", &pi)) {
        fprintf(stderr, "cannot start the installer\n");
        return 1;
    }
    HWND wnd = ui_wait_window(pi.dwProcessId, L"OrvaneSetup", 20000);
    int code = 1;
    if (wnd && ui_sync(wnd) && snap(wnd, folder + L"\\window-" + lang + L".png")) {
        HWND go = ui_item(wnd, 108);
        std::wstring install = ui_text(go);
        ui_set_text(ui_item(wnd, 100), iso);
        ui_set_text(ui_item(wnd, 102), target);
        // Failed: Install has become Retry and is enabled again.
        bool failed = ui_click(go) && ui_wait_until([&] { return IsWindowEnabled(go) && ui_text(go) != install; },
                                                    60000);
        ui_msgbox box;
        if (!failed || ui_find_msgbox(pi.dwProcessId, &box))
            fprintf(stderr, "the install did not end in the failed state\n");
        else if (ui_sync(wnd) && snap(wnd, folder + L"\\failed-" + lang + L".png"))
            code = 0;
    }
    if (wnd) PostMessageW(wnd, WM_CLOSE, 0, 0);
    if (!ui_wait_exit(pi.hProcess, 10000, NULL)) ui_kill(&pi);
    env_remove_tree(work);
    return code;
}

int demo_install(const std::wstring &exe, const std::wstring &iso, const std::wstring &folder,
                 const std::wstring &pictures);

int wmain(int argc, wchar_t **argv)
{
    if (argc == 6 && std::wstring(argv[1]) == L"install") return demo_install(argv[2], argv[3], argv[4], argv[5]);
    if (argc == 4 && std::wstring(argv[1]) == L"shot") return shot(argv[2], argv[3]);
    if (argc == 5 && std::wstring(argv[1]) == L"shots") return shots(argv[2], argv[3], argv[4]);
    fprintf(stderr, "usage: demo_driver shot <installer.exe> <picture.png>\n"
                    "       demo_driver shots <installer.exe> <folder> <lang>\n");
    return 2;
}
