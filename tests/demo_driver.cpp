// Drives the installer's window for the README's main command when there is
// no display to use it on: starts it, waits for the window and saves a
// screenshot.
//   demo_driver shot <installer.exe> <picture.png>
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

int demo_install(const std::wstring &exe, const std::wstring &iso, const std::wstring &folder,
                 const std::wstring &pictures);

int wmain(int argc, wchar_t **argv)
{
    if (argc == 6 && std::wstring(argv[1]) == L"install") return demo_install(argv[2], argv[3], argv[4], argv[5]);
    if (argc == 4 && std::wstring(argv[1]) == L"shot") return shot(argv[2], argv[3]);
    fprintf(stderr, "usage: demo_driver shot <installer.exe> <picture.png>\n");
    return 2;
}
