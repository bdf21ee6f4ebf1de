/*
 * Opens the installer's main window on the test's own thread. The one-time process setup is
 * guarded by a static flag, and each open then resets the window globals before creating the
 * window. window_close_in_process undoes one test's window state. as_worker runs code on a second
 * thread while the calling thread pumps messages.
 */
#include "in_process_window.h"

#include "ui_driver.h"

#include <commctrl.h>

HWND window_open_in_process()
{
    static bool ready = false;
    if (!ready) {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&icc);
        CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
        HDC dc = GetDC(NULL);
        g_dpi = GetDeviceCaps(dc, LOGPIXELSY);
        ReleaseDC(NULL, dc);
        create_fonts();
        // ready stays false on failure, so the next call tries the whole setup again.
        if (!register_window_class(GetModuleHandleW(NULL))) return NULL;
        ready = true;
    }
    // Reset on every open, so that one test's language, busy flag or paths never carry into the
    // next.
    g_lang = UI_EN;
    g_busy = 0;
    g_closing = 0;
    g_installed = FALSE;
    g_job = NULL;
    g_dir_path[0] = 0;
    g_iso_path[0] = 0;
    HWND wnd = create_main_window(GetModuleHandleW(NULL), SW_SHOW);
    ui_pump();
    return wnd;
}

void window_close_in_process()
{
    if (g_wnd && IsWindow(g_wnd)) DestroyWindow(g_wnd);
    if (g_worker) { // an install started through the window: it ends once the window is gone
        WaitForSingleObject(g_worker, 60000);
        CloseHandle(g_worker);
        g_worker = NULL;
    }
    MSG m;
    while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE))
        if (m.message == WM_APP_LOG || m.message == WM_APP_STATUS) free((void *)m.lParam);
    if (g_job) CloseHandle(g_job);
    g_job = NULL;
    g_lang = UI_EN;
}

bool as_worker(const std::function<void()> &fn, DWORD timeout_ms)
{
    HANDLE t = CreateThread(
        NULL, 0,
        [](LPVOID p) -> DWORD {
            (*(const std::function<void()> *)p)();
            return 0;
        },
        (LPVOID)&fn, 0, NULL);
    if (!t) return false;
    DWORD start = GetTickCount();
    bool ended = false;
    for (;;) {
        ui_pump();
        // Wakes when the thread ends or input arrives, at most 50 ms later, so the caller keeps
        // pumping question boxes.
        if (MsgWaitForMultipleObjects(1, &t, FALSE, 50, QS_ALLINPUT) == WAIT_OBJECT_0) {
            ended = true;
            break;
        }
        if (GetTickCount() - start > timeout_ms) break;
    }
    // fn lives on the caller's stack, so even after a timeout the thread must end before
    // returning.
    if (!ended) WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    ui_pump();
    return ended;
}
