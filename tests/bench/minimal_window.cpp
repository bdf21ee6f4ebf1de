// The baseline for the start-up benchmark: one window of the installer's
// size with no controls, built with the installer's flags, static run-time
// and manifest. With MINIMAL_CONTROLS it also gets as many plain static
// controls as the installer has, created while the window is being created.
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

static LRESULT CALLBACK minimal_proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
#ifdef MINIMAL_CONTROLS
    if (msg == WM_CREATE) {
        HFONT font = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
        for (int i = 0; i < 19; i++) {
            HWND c = CreateWindowExW(0, L"STATIC", L"Quelmar Orvane", WS_CHILD | WS_VISIBLE, 16, 12 + i * 28, 590, 22,
                                     wnd, (HMENU)(INT_PTR)(100 + i), GetModuleHandleW(NULL), NULL);
            SendMessageW(c, WM_SETFONT, (WPARAM)font, TRUE);
        }
        return 0;
    }
#endif
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(wnd, msg, wp, lp);
}

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, LPWSTR, int show)
{
    WNDCLASSEXW wc;
    ZeroMemory(&wc, sizeof wc);
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = minimal_proc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(NULL, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.lpszClassName = L"MinimalWindow";
    if (!RegisterClassExW(&wc)) return 1;
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT rc = {0, 0, 622, 566};
    AdjustWindowRect(&rc, style, FALSE);
    HWND wnd = CreateWindowExW(0, L"MinimalWindow", L"Minimal", style, CW_USEDEFAULT, CW_USEDEFAULT,
                               rc.right - rc.left, rc.bottom - rc.top, NULL, NULL, inst, NULL);
    if (!wnd) return 1;
    ShowWindow(wnd, show);
    UpdateWindow(wnd);
    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
