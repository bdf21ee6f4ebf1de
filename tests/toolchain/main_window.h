// The installer's main window inside a test process, as wWinMain brings it
// up, so that say, status and ask reach a real window. The worker's side runs
// on a second thread while the test thread pumps messages.
#pragma once

#include "setup_orvane.h"

#include "test_env.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static bool once = false;
        if (!once) {
            INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
            InitCommonControlsEx(&icc);
            CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
            create_fonts();
            ASSERT_TRUE(register_window_class(GetModuleHandleW(NULL)));
            once = true;
        }
        g_lang = UI_EN;
        g_busy = 0;
        g_installed = FALSE;
        g_job = NULL;
        ASSERT_NE(create_main_window(GetModuleHandleW(NULL), SW_SHOW), (HWND)NULL);
        pump();
    }

    void TearDown() override
    {
        if (g_wnd && IsWindow(g_wnd)) DestroyWindow(g_wnd);
        MSG m;
        while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE)) {
            if (m.message == WM_APP_LOG || m.message == WM_APP_STATUS) free((void *)m.lParam);
        }
        if (g_job) CloseHandle(g_job);
        g_job = NULL;
        g_lang = UI_EN;
    }

    static void pump()
    {
        MSG m;
        while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }

    // Runs fn as the worker would, pumping this thread's messages until it
    // has returned (a question box needs them).
    static void as_worker(const std::function<void()> &fn)
    {
        struct call {
            const std::function<void()> *fn;
        } c = {&fn};
        HANDLE t = CreateThread(
            NULL, 0,
            [](LPVOID p) -> DWORD {
                (*((call *)p)->fn)();
                return 0;
            },
            &c, 0, NULL);
        ASSERT_NE(t, (HANDLE)NULL);
        EXPECT_TRUE(ui_wait_until([&] { return WaitForSingleObject(t, 0) == WAIT_OBJECT_0; }, 90000));
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
        pump();
    }

    // The lines of the log pane.
    static std::vector<std::wstring> log_lines()
    {
        std::wstring text = ui_text(g_log);
        std::vector<std::wstring> lines;
        size_t start = 0, end;
        while ((end = text.find(L"\r\n", start)) != std::wstring::npos) {
            lines.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        if (start < text.size()) lines.push_back(text.substr(start));
        return lines;
    }
};

// gtest prints wide strings as L"..." escapes; readable text for messages.
inline std::string joined(const std::vector<std::wstring> &lines)
{
    std::string s;
    for (const std::wstring &l : lines) s += ui_utf8(l) + "\n";
    return s;
}
