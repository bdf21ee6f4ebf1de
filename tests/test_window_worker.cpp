// The window's side of the worker's messages: questions, and floods of log
// lines that take many batches.
#include "main_window_test.h"

#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The window made the foreground window, so that key presses and clicks
// reach it.
class Worker : public MainWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowTest::SetUp());
        SetForegroundWindow(g_wnd);
        ui_pump();
    }
};

// What the pane holds when a message box of this thread is being created,
// and the box's owner.
std::wstring g_pane_at_box;
HWND g_box_owner;

LRESULT CALLBACK box_watch(int code, WPARAM wp, LPARAM lp)
{
    if (code == HCBT_CREATEWND && ui_class((HWND)wp) == L"#32770") {
        g_pane_at_box = ui_text(g_log);
        g_box_owner = ((CBT_CREATEWNDW *)lp)->lpcs->hwndParent;
    }
    return CallNextHookEx(NULL, code, wp, lp);
}

using Questions = Worker;

TEST_F(Questions, TheBoxAsksInOrderStoresTheAnswerAndSetsTheEvent)
{
    struct {
        UINT flags;
        int answer;
        std::vector<int> buttons;
        int icon, def;
    } cases[] = {
        {MB_YESNO | MB_ICONQUESTION, IDYES, {IDYES, IDNO}, MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, IDNO, {IDYES, IDNO}, MB_ICONWARNING, IDNO},
        {MB_OKCANCEL | MB_ICONINFORMATION, IDCANCEL, {IDOK, IDCANCEL}, MB_ICONINFORMATION, IDOK},
    };
    HHOOK hook = SetWindowsHookExW(WH_CBT, box_watch, NULL, GetCurrentThreadId());
    ASSERT_NE(hook, (HHOOK)NULL);
    for (auto &c : cases) {
        SCOPED_TRACE(c.flags);
        SetWindowTextW(g_log, L"");
        g_pane_at_box.clear();
        g_box_owner = NULL;
        const wchar_t *text = L"Microsoft's compiler is missing.\nDownload it now (about 2 GB)?";
        ui_msgbox box;
        HANDLE answered;
        ui_answer_later(GetCurrentProcessId(), c.answer, &box, &answered);
        int got = -1;
        // The worker's side: a line, the question, and a line once answered.
        ASSERT_TRUE(as_worker(
            [&] {
                say(L"before");
                got = ask(text, c.flags);
                say(L"after");
            },
            30000));
        EXPECT_EQ(WaitForSingleObject(answered, 20000), (DWORD)WAIT_OBJECT_0);
        CloseHandle(answered);
        ui_pump();
        EXPECT_EQ(got, c.answer);
        EXPECT_EQ(box.caption, L"Quelmar Orvane (PC)");
        EXPECT_EQ(box.text, text);
        EXPECT_EQ(box.buttons, c.buttons);
        EXPECT_EQ(box.icon, c.icon);
        EXPECT_EQ(box.default_button, c.def);
        EXPECT_EQ(g_box_owner, g_wnd);
        EXPECT_EQ(g_pane_at_box, L"before\r\n");
        EXPECT_EQ(pane(), L"before\r\nafter\r\n");
    }
    UnhookWindowsHookEx(hook);
}

// The pane keeps at most 3,000,000 characters (written out, not taken from
// the program, so that a changed limit shows).
const size_t k_pane_limit = 3000000;

// Lines of 40 to 400 characters, numbered, and the pane that appending them
// one by one with the 3,000,000-character rule leaves after each of them.
struct Flood {
    std::vector<std::wstring> lines;
    std::vector<size_t> first; // index of the first line still in the pane after line i

    Flood(size_t n, size_t start_pane)
    {
        size_t pane = start_pane, from = 0;
        bool wiped = false;
        for (size_t i = 0; i < n; i++) {
            std::wstring num = std::to_wstring(i);
            lines.push_back(L"[" + std::wstring(6 - num.size(), L'0') + num + L"] " +
                            std::wstring(40 + (i * 7919) % 361, (wchar_t)(L'a' + i % 26)));
            if (pane > k_pane_limit) {
                pane = 0;
                from = i;
                wiped = true;
            }
            pane += lines.back().size() + 2;
            first.push_back(wiped ? from : SIZE_MAX); // SIZE_MAX: the starting text is still there
        }
    }

    std::wstring pane_after(size_t i, const std::wstring &start) const
    {
        std::wstring p = first[i] == SIZE_MAX ? start : std::wstring();
        for (size_t k = first[i] == SIZE_MAX ? 0 : first[i]; k <= i; k++) p += lines[k] + L"\r\n";
        return p;
    }
};

// Checks the pane against line-by-line appending after every change.
const Flood *g_flood;
const std::wstring *g_start;
WNDPROC g_pane_proc;
int g_updates, g_wrong;

LRESULT CALLBACK pane_check(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    LRESULT r = CallWindowProcW(g_pane_proc, w, m, wp, lp);
    if ((m == EM_REPLACESEL || m == WM_SETTEXT) && lp && *(const wchar_t *)lp) {
        const wchar_t *text = (const wchar_t *)lp;
        const wchar_t *last = text + wcslen(text) - 2; // the CR LF that ends the batch
        while (last > text && last[-1] != L'\n') last--;
        size_t i = wcstoul(last + 1, NULL, 10);
        g_updates++;
        if (ui_text(w) != g_flood->pane_after(i, *g_start)) g_wrong++;
    }
    return r;
}

using Flooding = Worker;

TEST_F(Flooding, ManyBatchesGiveTheLineByLineTextAfterEveryBatchAndKeepTheOrder)
{
    // 6,000 lines of about 230 characters onto a pane near the limit: many
    // batches, one of which crosses the limit, and a status in the middle.
    std::wstring start(k_pane_limit - 400000, L'z');
    Flood flood(6000, start.size());
    SetWindowTextW(g_log, start.c_str());
    g_flood = &flood;
    g_start = &start;
    g_updates = g_wrong = 0;
    g_pane_proc = (WNDPROC)SetWindowLongPtrW(g_log, GWLP_WNDPROC, (LONG_PTR)pane_check);
    std::wstring pane_at_status;
    WNDPROC status_proc = (WNDPROC)GetWindowLongPtrW(g_status, GWLP_WNDPROC);
    static std::wstring *s_at;
    static WNDPROC s_proc;
    s_at = &pane_at_status;
    s_proc = status_proc;
    SetWindowLongPtrW(g_status, GWLP_WNDPROC,
                      (LONG_PTR)(WNDPROC)[](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                          if (m == WM_SETTEXT) *s_at = ui_text(g_log);
                          return CallWindowProcW(s_proc, w, m, wp, lp);
                      });

    for (size_t i = 0; i < flood.lines.size(); i++) {
        ASSERT_TRUE(PostMessageW(g_wnd, WM_APP_LOG, 0, (LPARAM)_wcsdup(flood.lines[i].c_str())));
        if (i == 3999) ASSERT_TRUE(PostMessageW(g_wnd, WM_APP_STATUS, 0, (LPARAM)_wcsdup(L"Compiling…")));
    }
    ui_pump();
    SetWindowLongPtrW(g_log, GWLP_WNDPROC, (LONG_PTR)g_pane_proc);
    SetWindowLongPtrW(g_status, GWLP_WNDPROC, (LONG_PTR)status_proc);

    EXPECT_GT(g_updates, 5); // it did take many batches
    EXPECT_EQ(g_wrong, 0);
    EXPECT_NE(flood.first[5999], SIZE_MAX); // and the limit was crossed
    EXPECT_TRUE(pane() == flood.pane_after(5999, start));
    EXPECT_TRUE(pane_at_status == flood.pane_after(3999, start));
    EXPECT_EQ(ui_text(g_status), L"Compiling…");
}

// A flood must not hold up the rest of the window: a due timer, the pane's
// painting and a key press all come through while lines are still queued.
long long g_pane_at_timer = -1, g_pane_at_paint = -1, g_pane_at_key = -1;
volatile LONG g_key_down;

void CALLBACK on_timer(HWND, UINT, UINT_PTR id, DWORD)
{
    if (g_pane_at_timer < 0) g_pane_at_timer = GetWindowTextLengthW(g_log);
    KillTimer(NULL, id);
}

LRESULT CALLBACK paint_watch(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_PAINT && g_pane_at_paint < 0) g_pane_at_paint = GetWindowTextLengthW(g_log);
    return CallWindowProcW(g_pane_proc, w, m, wp, lp);
}

LRESULT CALLBACK key_watch(int code, WPARAM wp, LPARAM lp)
{
    if (code == HC_ACTION && wp == VK_F24 && !(lp & 0x80000000)) {
        if (g_pane_at_key < 0) g_pane_at_key = GetWindowTextLengthW(g_log);
        InterlockedExchange(&g_key_down, 1);
    }
    return CallNextHookEx(NULL, code, wp, lp);
}

void press_f24()
{
    INPUT in[2];
    ZeroMemory(in, sizeof in);
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = VK_F24;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
}

// Queues 9,000 lines, about 2,000,000 characters (several batches even at the
// largest size), with a timer due and, with key, F24 pressed behind them, and
// lets the window handle it all; the pane's length when the timer, the first
// painting and the key came through lands in g_pane_at_*. Returns what the
// lines add to the pane.
long long flood_behind_a_timer_and_a_key(bool key)
{
    g_pane_at_timer = g_pane_at_paint = g_pane_at_key = -1;
    Flood flood(9000, 0);
    size_t total = 0;
    for (const std::wstring &l : flood.lines) {
        EXPECT_TRUE(PostMessageW(g_wnd, WM_APP_LOG, 0, (LPARAM)_wcsdup(l.c_str())));
        total += l.size() + 2;
    }
    EXPECT_LT(total, k_pane_limit);
    EXPECT_NE(SetTimer(NULL, 0, 1, on_timer), 0u);
    g_pane_proc = (WNDPROC)SetWindowLongPtrW(g_log, GWLP_WNDPROC, (LONG_PTR)paint_watch);
    if (key) press_f24();
    ui_pump();
    SetWindowLongPtrW(g_log, GWLP_WNDPROC, (LONG_PTR)g_pane_proc);
    EXPECT_EQ((size_t)GetWindowTextLengthW(g_log), total);
    return (long long)total;
}

TEST_F(Flooding, TimersAndPaintingComeThroughWhileLinesAreQueued)
{
    long long total = flood_behind_a_timer_and_a_key(false);
    EXPECT_GE(g_pane_at_timer, 0);
    EXPECT_LT(g_pane_at_timer, total);
    EXPECT_GE(g_pane_at_paint, 0);
    EXPECT_LT(g_pane_at_paint, total);
}

TEST_F(Flooding, KeysComeThroughWhileLinesAreQueued)
{
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD, key_watch, NULL, GetCurrentThreadId());
    ASSERT_NE(hook, (HHOOK)NULL);
    // Whether key presses reach this window at all on this display.
    g_key_down = 0;
    press_f24();
    bool keys = ui_wait_until([] { return g_key_down != 0; }, 3000);
    if (!keys) {
        UnhookWindowsHookEx(hook);
        GTEST_SKIP() << "key presses do not reach the window on this display";
    }
    g_key_down = 0;
    long long total = flood_behind_a_timer_and_a_key(true);
    // Another test program's window on the same display may take the
    // keyboard for a moment while the lines go in; the key then never comes
    // here. The window can only hold a key back, and a key held back until
    // the lines are all in fails below.
    bool arrived = ui_wait_until([] { return g_key_down != 0; }, 3000);
    UnhookWindowsHookEx(hook);
    if (!arrived) GTEST_SKIP() << "the key went to another window during the flood";
    EXPECT_GE(g_pane_at_key, 0);
    EXPECT_LT(g_pane_at_key, total);
}

// The pane takes text without drawing it and is drawn once a batch is in:
// when the lines stop, it must be shown again and its last picture must be
// of its whole text, scrolled to the end.
long long g_pane_at_last_paint;

LRESULT CALLBACK last_paint_watch(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_PAINT) g_pane_at_last_paint = GetWindowTextLengthW(w);
    return CallWindowProcW(g_pane_proc, w, m, wp, lp);
}

TEST_F(Flooding, WhenTheLinesStopThePaneIsShownAndDrawnAtItsEnd)
{
    g_pane_at_last_paint = -1;
    g_pane_proc = (WNDPROC)SetWindowLongPtrW(g_log, GWLP_WNDPROC, (LONG_PTR)last_paint_watch);
    Flood flood(9000, 0);
    for (const std::wstring &l : flood.lines)
        ASSERT_TRUE(PostMessageW(g_wnd, WM_APP_LOG, 0, (LPARAM)_wcsdup(l.c_str())));
    ui_pump();
    SetWindowLongPtrW(g_log, GWLP_WNDPROC, (LONG_PTR)g_pane_proc);

    EXPECT_TRUE(IsWindowVisible(g_log));
    RECT r;
    GetClientRect(g_log, &r);
    POINT middle = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    MapWindowPoints(g_log, g_wnd, &middle, 1);
    EXPECT_EQ(ChildWindowFromPointEx(g_wnd, middle, CWP_SKIPINVISIBLE), g_log);
    EXPECT_EQ(g_pane_at_last_paint, (long long)GetWindowTextLengthW(g_log));
    // The last line is on screen: the pane's lines end one below it (the
    // empty line after the last CR LF).
    int lines = (int)SendMessageW(g_log, EM_GETLINECOUNT, 0, 0);
    TEXTMETRICW tm;
    HDC dc = GetDC(g_log);
    HGDIOBJ old = SelectObject(dc, (HGDIOBJ)SendMessageW(g_log, WM_GETFONT, 0, 0));
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(g_log, dc);
    int shown = (r.bottom - r.top) / tm.tmHeight;
    int first = (int)SendMessageW(g_log, EM_GETFIRSTVISIBLELINE, 0, 0);
    EXPECT_GE(first + shown, lines - 1) << "first shown line " << first << " of " << lines;
}

// The window manager's close (Wine posts it as WM_SYSCOMMAND) waits behind
// the queued lines; the window must find it long before they are all in.
long long g_pane_at_close;

LRESULT CALLBACK close_watch(int code, WPARAM wp, LPARAM lp)
{
    const CWPSTRUCT *c = (const CWPSTRUCT *)lp;
    if (code == HC_ACTION && c->message == WM_CLOSE && c->hwnd == g_wnd && g_pane_at_close < 0)
        g_pane_at_close = GetWindowTextLengthW(g_log);
    return CallNextHookEx(NULL, code, wp, lp);
}

TEST_F(Flooding, TheWindowManagersCloseComesThroughWhileLinesAreQueued)
{
    g_pane_at_close = -1;
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, close_watch, NULL, GetCurrentThreadId());
    ASSERT_NE(hook, (HHOOK)NULL);
    Flood flood(9000, 0);
    size_t total = 0;
    for (const std::wstring &l : flood.lines) {
        ASSERT_TRUE(PostMessageW(g_wnd, WM_APP_LOG, 0, (LPARAM)_wcsdup(l.c_str())));
        total += l.size() + 2;
    }
    ASSERT_TRUE(PostMessageW(g_wnd, WM_SYSCOMMAND, SC_CLOSE, 0));
    ui_wait_until([] { return g_pane_at_close >= 0; }, 60000);
    UnhookWindowsHookEx(hook);
    EXPECT_GE(g_pane_at_close, 0);
    EXPECT_LT(g_pane_at_close, (long long)total / 2);
}

// Mouse input in screen pixels, as the user gives it.
void mouse(DWORD flags, POINT at)
{
    INPUT in;
    ZeroMemory(&in, sizeof in);
    in.type = INPUT_MOUSE;
    in.mi.dx = MulDiv(at.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    in.mi.dy = MulDiv(at.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    in.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    SendInput(1, &in, sizeof in);
}

// Ends a drag that nobody else ends, so that a failing test does not hang.
volatile LONG g_rescued;
POINT g_release_at;

DWORD WINAPI rescue_drag(LPVOID)
{
    for (int i = 0; i < 300 && !g_rescued; i++) Sleep(100);
    if (!g_rescued) {
        InterlockedExchange(&g_rescued, 2);
        mouse(MOUSEEVENTF_LEFTUP, g_release_at);
    }
    return 0;
}

// A click on the scroll bar starts a drag that runs its own message loop;
// the flood goes on inside it, and the drag must still see its button go up.
TEST_F(Flooding, DraggingTheScrollBarEndsWithTheButtonDuringAFlood)
{
    std::wstring text;
    for (int i = 0; i < 400; i++) text += L"earlier line\r\n";
    SetWindowTextW(g_log, text.c_str());
    ui_pump();
    SCROLLBARINFO bar;
    ZeroMemory(&bar, sizeof bar);
    bar.cbSize = sizeof bar;
    ASSERT_TRUE(GetScrollBarInfo(g_log, OBJID_VSCROLL, &bar));
    POINT thumb = {(bar.rcScrollBar.left + bar.rcScrollBar.right) / 2,
                   bar.rcScrollBar.top + (bar.xyThumbTop + bar.xyThumbBottom) / 2};
    // Only where clicks reach the bar at all.
    if (WindowFromPoint(thumb) != g_log) GTEST_SKIP() << "the scroll bar is not under the mouse on this display";

    Flood flood(6000, text.size());
    for (const std::wstring &l : flood.lines)
        ASSERT_TRUE(PostMessageW(g_wnd, WM_APP_LOG, 0, (LPARAM)_wcsdup(l.c_str())));
    // Press on the thumb, drag and release, all waiting behind the lines.
    g_release_at = {thumb.x, thumb.y - 30};
    mouse(0, thumb);
    mouse(MOUSEEVENTF_LEFTDOWN, thumb);
    mouse(0, {thumb.x, thumb.y - 15});
    mouse(MOUSEEVENTF_LEFTUP, g_release_at);
    g_rescued = 0;
    HANDLE rescuer = CreateThread(NULL, 0, rescue_drag, NULL, 0, NULL);
    ASSERT_TRUE(ui_wait_until([&] { return pane() == flood.pane_after(5999, text); }, 60000));
    bool rescued = InterlockedCompareExchange(&g_rescued, 1, 0) == 2;
    WaitForSingleObject(rescuer, INFINITE);
    CloseHandle(rescuer);
    ui_pump();
    EXPECT_FALSE(rescued) << "the drag went on after the button was released";
    EXPECT_EQ(GetCapture(), (HWND)NULL);
}

// The file dialog's DLL (and the printing DLLs it brings) is loaded only when
// Browse is pressed: the window comes up without it.
TEST_F(Worker, BrowseLoadsTheFileDialogOnlyWhenPressedAndCancelChangesNothing)
{
    EXPECT_EQ(GetModuleHandleW(L"comdlg32.dll"), (HMODULE)NULL);
    SetWindowTextW(g_iso, L"C:\\before.iso");
    ui_msgbox dialog;
    HANDLE answered;
    ui_answer_later(GetCurrentProcessId(), IDCANCEL, &dialog, &answered);
    ASSERT_TRUE(ui_click(g_isobtn));
    ASSERT_TRUE(ui_wait_until([&] { return WaitForSingleObject(answered, 0) == WAIT_OBJECT_0; }, 30000));
    CloseHandle(answered);
    ui_pump();
    EXPECT_EQ(dialog.caption, L"Pick your Quelmar: Orvane (USA) ISO");
    EXPECT_EQ(ui_text(g_iso), L"C:\\before.iso");
    EXPECT_NE(GetModuleHandleW(L"comdlg32.dll"), (HMODULE)NULL);
}

} // namespace
