// Base fixture of the tests that drive the installer's main window inside the
// test program (in_process_window.h): a fresh window for every test.
#pragma once

#include "in_process_window.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(window_open_in_process(), (HWND)NULL); }
    void TearDown() override { window_close_in_process(); }

    static std::wstring pane() { return ui_text(g_log); }

    // A busy window told by the worker that the install succeeded; the final
    // box that it shows is answered OK and its contents land in *box.
    static void report_success(ui_msgbox *box)
    {
        g_busy = 1;
        set_enabled(FALSE);
        HANDLE answered;
        ui_answer_later(GetCurrentProcessId(), IDOK, box, &answered);
        PostMessageW(g_wnd, WM_APP_DONE, 1, 0);
        ui_pump();
        ASSERT_EQ(WaitForSingleObject(answered, 20000), WAIT_OBJECT_0);
        CloseHandle(answered);
    }

    // The control that has the focus once the window is active. Another
    // program's window (a test running beside this one on the display) may
    // have taken the activation; the window then gives its focus back when it
    // is active again, and that is what a player switching back gets.
    static HWND focus_once_active()
    {
        if (GetActiveWindow() != g_wnd) {
            SetActiveWindow(g_wnd);
            ui_pump();
        }
        return GetFocus();
    }

    // A key pressed in the focused control, handled as the window's own
    // message loop handles it (dialog keys included).
    static void press_key(UINT vk)
    {
        HWND focus = GetFocus();
        PostMessageW(focus, WM_KEYDOWN, vk, 1);
        PostMessageW(focus, WM_KEYUP, vk, 0xC0000001);
        MSG m;
        while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE)) dispatch_message(&m);
    }

    // The lines of the log pane.
    static std::vector<std::wstring> log_lines()
    {
        std::wstring text = pane();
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
