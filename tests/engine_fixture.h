// A window that stands in for the main window in the engine's tests: it
// keeps every worker message it receives, in order, and frees the strings as
// the real window does. Code runs "on the worker" through as_worker
// (in_process_window.h) while the test thread handles the window's messages.
#pragma once

#include "in_process_window.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

struct posted_t {
    UINT msg;          // WM_APP_LOG, WM_APP_STATUS, WM_APP_ASK or WM_APP_DONE
    std::wstring text; // the string, the question, or empty
    WPARAM wp;
};

inline std::vector<posted_t> &posted()
{
    static std::vector<posted_t> v;
    return v;
}

// Reactions of the window to a question and to the done message.
inline std::function<void(ask_t *)> &on_ask()
{
    static std::function<void(ask_t *)> f;
    return f;
}
inline std::function<void(WPARAM)> &on_done()
{
    static std::function<void(WPARAM)> f;
    return f;
}

inline LRESULT CALLBACK collector_proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    switch (m) {
    case WM_APP_LOG:
    case WM_APP_STATUS:
        posted().push_back({m, lp ? (const wchar_t *)lp : L"<null>", 0});
        free((void *)lp);
        return 0;
    case WM_APP_ASK: {
        ask_t *q = (ask_t *)lp;
        posted().push_back({m, q->text, 0});
        if (on_ask()) {
            on_ask()(q);
        } else {
            q->answer = IDYES;
            SetEvent(q->ev);
        }
        return 0;
    }
    case WM_APP_DONE:
        posted().push_back({m, L"", wp});
        if (on_done()) on_done()(wp);
        return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
}

class EngineWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        static bool registered = false;
        if (!registered) {
            WNDCLASSW wc;
            ZeroMemory(&wc, sizeof wc);
            wc.lpfnWndProc = collector_proc;
            wc.hInstance = GetModuleHandleW(NULL);
            wc.lpszClassName = L"EngineTestCollector";
            ASSERT_TRUE(RegisterClassW(&wc));
            registered = true;
        }
        posted().clear();
        on_ask() = nullptr;
        on_done() = nullptr;
        g_lang = UI_EN;
        g_job = NULL;
        g_closing = 0;
        log_close();
        g_wnd = CreateWindowExW(0, L"EngineTestCollector", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                                GetModuleHandleW(NULL), NULL);
        ASSERT_TRUE(g_wnd != NULL);
    }

    void TearDown() override
    {
        log_close();
        ui_pump();
        if (g_wnd && IsWindow(g_wnd)) DestroyWindow(g_wnd);
        g_wnd = NULL;
        on_ask() = nullptr;
        on_done() = nullptr;
        if (g_job) {
            TerminateJobObject(g_job, 1);
            CloseHandle(g_job);
        }
        g_job = NULL;
        g_lang = UI_EN;
    }

    static std::vector<std::wstring> texts_of(UINT msg)
    {
        std::vector<std::wstring> v;
        for (const posted_t &p : posted())
            if (p.msg == msg) v.push_back(p.text);
        return v;
    }
    static std::vector<std::wstring> logs() { return texts_of(WM_APP_LOG); }
    static std::vector<std::wstring> statuses() { return texts_of(WM_APP_STATUS); }
};

inline std::string utf8(const std::wstring &w)
{
    return ui_utf8(w);
}
