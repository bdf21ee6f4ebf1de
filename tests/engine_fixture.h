// A window that stands in for the main window in the engine's tests: it
// keeps every worker message it receives, in order, and frees the strings as
// the real window does. Code runs "on the worker" through as_worker while the
// test thread handles the window's messages.
#pragma once

#include "setup_orvane.h"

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

inline void pump_messages()
{
    MSG m;
    while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// Runs fn on a thread of its own, as the worker would, while this thread
// handles the window's messages; false when it has not ended in time.
inline bool as_worker(const std::function<void()> &fn, DWORD timeout_ms = 60000)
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
        pump_messages();
        DWORD r = MsgWaitForMultipleObjects(1, &t, FALSE, 50, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) {
            ended = true;
            break;
        }
        if (GetTickCount() - start > timeout_ms) break;
    }
    if (!ended) {
        // Never leave a thread behind that uses the test's stack.
        WaitForSingleObject(t, INFINITE);
    }
    CloseHandle(t);
    pump_messages();
    return ended;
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
        log_close();
        g_wnd = CreateWindowExW(0, L"EngineTestCollector", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                                GetModuleHandleW(NULL), NULL);
        ASSERT_TRUE(g_wnd != NULL);
    }

    void TearDown() override
    {
        log_close();
        pump_messages();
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
