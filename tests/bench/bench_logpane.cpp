// The log pane under a flood of build output: a thread posts N lines of about
// 90 characters through say(), as the worker does, while a second thread
// keeps sending the window a message and pressing a key, and times each
// answer. Prints the total time, the answer times, how often the pane and the
// marquee moved, and whether every line reached the pane as line-by-line
// appending with the 3,000,000-character rule would have put it there.
//   bench_logpane [lines]
#include "in_process_window.h"
#include "ui_driver.h"

#include <commctrl.h>
#include <stdio.h>
#include <strsafe.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const UINT WM_BENCH_END = WM_APP + 100; // a thread message behind the last line
const WORD KEY = VK_F24;                // a key that nothing in the window reacts to

LARGE_INTEGER g_freq;
double now_ms()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart * 1000.0 / (double)g_freq.QuadPart;
}

std::vector<std::wstring> g_lines;
std::vector<size_t> g_pane_after; // pane length after line i, line by line
DWORD g_main_thread;
double g_post_start, g_post_end;

// Compiler-like lines of 82 to 96 characters, each starting with its number.
void make_lines(int n)
{
    g_lines.reserve(n);
    for (int i = 0; i < n; i++) {
        wchar_t buf[160];
        StringCchPrintfW(buf, 160, L"[%06d] src\\recomp\\funcs_%04d.c(%d): warning C4101: 'ctx_%d': unreferenced local%.*s",
                         i, i % 997, 100 + i % 900, i % 64, i % 13, L"~~~~~~~~~~~~~~~");
        g_lines.push_back(buf);
    }
    size_t pane = 0;
    for (const std::wstring &l : g_lines) {
        if (pane > LOG_PANE_MAX) pane = 0;
        pane += l.size() + 2;
        g_pane_after.push_back(pane);
    }
}

DWORD WINAPI producer(LPVOID)
{
    g_post_start = now_ms();
    for (const std::wstring &l : g_lines) say(L"%s", l.c_str());
    g_post_end = now_ms();
    PostThreadMessageW(g_main_thread, WM_BENCH_END, 0, 0);
    return 0;
}

volatile LONG g_stop;
volatile LONG g_key_seen;
bool g_input_works;
std::vector<double> g_answers, g_keys;
double g_key_waiting; // how long the last press had waited when the flood was over

// A key press reaches the window's thread through its input queue, which
// Windows serves only after every posted message.
LRESULT CALLBACK key_hook(int code, WPARAM wp, LPARAM lp)
{
    if (code == HC_ACTION && wp == KEY && !(lp & 0x80000000)) InterlockedExchange(&g_key_seen, 1);
    return CallNextHookEx(NULL, code, wp, lp);
}

double press_key(DWORD timeout_ms)
{
    INPUT in[2];
    ZeroMemory(in, sizeof in);
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = KEY;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    InterlockedExchange(&g_key_seen, 0);
    double t0 = now_ms();
    SendInput(2, in, sizeof(INPUT));
    while (!g_key_seen && now_ms() - t0 < timeout_ms && !(g_stop && timeout_ms == INFINITE)) Sleep(1);
    return g_key_seen ? now_ms() - t0 : -1;
}

DWORD WINAPI prober(LPVOID)
{
    while (!g_stop) {
        double t0 = now_ms();
        DWORD_PTR r;
        SendMessageTimeoutW(g_wnd, WM_NULL, 0, 0, SMTO_NORMAL, 120000, &r);
        g_answers.push_back(now_ms() - t0);
        Sleep(10);
    }
    return 0;
}

// A key press every 200 ms or, when the window is slower, whenever it has
// taken the last one.
DWORD WINAPI presser(LPVOID)
{
    while (!g_stop) {
        double t0 = now_ms();
        if (press_key(INFINITE) >= 0)
            g_keys.push_back(now_ms() - t0);
        else
            g_key_waiting = now_ms() - t0;
        Sleep(200);
    }
    return 0;
}

// What entered the pane, checked against line-by-line appending after every
// change; and when the pane was painted and the marquee stepped.
WNDPROC g_pane_proc, g_bar_proc;
bool g_counting;
long long g_seen = -1;    // number of the last line that entered the pane
long long g_shown, g_skipped, g_mismatches, g_updates;
double g_longest_update, g_longest_fresh, g_updating, g_painting;
std::vector<double> g_paints, g_steps;

long long line_number(const wchar_t *line)
{
    return line[0] == L'[' ? wcstoll(line + 1, NULL, 10) : -1;
}

LRESULT CALLBACK pane_spy(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (!g_counting || !((m == EM_REPLACESEL || m == WM_SETTEXT) && lp && *(const wchar_t *)lp)) {
        if (!g_counting || m != WM_PAINT) return CallWindowProcW(g_pane_proc, w, m, wp, lp);
        double t0 = now_ms();
        g_paints.push_back(t0);
        LRESULT r = CallWindowProcW(g_pane_proc, w, m, wp, lp);
        g_painting += now_ms() - t0;
        return r;
    }
    const wchar_t *text = (const wchar_t *)lp;
    long long first = -1, last = -1, lines = 0;
    size_t tl = wcslen(text);
    bool whole = text[tl - 1] == L'\n'; // ends with a complete line
    for (const wchar_t *p = text; *p;) {
        long long k = line_number(p);
        if (first < 0) first = k;
        if (k >= 0) last = k;
        const wchar_t *nl = wcschr(p, L'\n');
        if (!nl) break;
        lines++;
        p = nl + 1;
    }
    // A batch that starts a fresh pane leaves out the lines that the rule
    // would have shown and wiped again right away.
    if (m == WM_SETTEXT && first > g_seen + 1) g_skipped += first - g_seen - 1;
    else if (first != g_seen + 1 && first >= 0) g_mismatches++;
    double t0 = now_ms();
    LRESULT r = CallWindowProcW(g_pane_proc, w, m, wp, lp);
    g_longest_update = std::max(g_longest_update, now_ms() - t0);
    if (m == WM_SETTEXT) g_longest_fresh = std::max(g_longest_fresh, now_ms() - t0);
    g_updating += now_ms() - t0;
    g_updates++;
    g_shown += lines;
    if (last >= 0 && whole) {
        g_seen = last;
        if ((size_t)CallWindowProcW(g_pane_proc, w, WM_GETTEXTLENGTH, 0, 0) != g_pane_after[(size_t)last])
            g_mismatches++;
    }
    return r;
}

LRESULT CALLBACK bar_spy(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (g_counting && m == WM_TIMER) g_steps.push_back(now_ms());
    return CallWindowProcW(g_bar_proc, w, m, wp, lp);
}

double pct(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[(size_t)(p * (double)(v.size() - 1) + 0.5)];
}

double longest_gap(const std::vector<double> &times, double from, double to)
{
    double gap = 0, last = from;
    for (double t : times) {
        if (t > to) break;
        gap = std::max(gap, t - last);
        last = t;
    }
    return std::max(gap, to - last);
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    int n = argc > 1 ? _wtoi(argv[1]) : 200000;
    QueryPerformanceFrequency(&g_freq);
    g_main_thread = GetCurrentThreadId();
    make_lines(n);
    size_t chars = 0;
    for (const std::wstring &l : g_lines) chars += l.size();

    // The window as wWinMain brings it up, busy as during an install.
    if (!window_open_in_process()) {
        fprintf(stderr, "no window\n");
        return 2;
    }
    SetForegroundWindow(g_wnd);
    set_enabled(FALSE);
    SendMessageW(g_progress, PBM_SETMARQUEE, TRUE, 30);
    InterlockedExchange(&g_busy, 1);
    g_pane_proc = (WNDPROC)SetWindowLongPtrW(g_log, GWLP_WNDPROC, (LONG_PTR)pane_spy);
    g_bar_proc = (WNDPROC)SetWindowLongPtrW(g_progress, GWLP_WNDPROC, (LONG_PTR)bar_spy);
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD, key_hook, NULL, g_main_thread);
    ui_pump();

    // Whether key presses reach the window at all here (they need a display
    // that gives the window the keyboard).
    HANDLE t = CreateThread(
        NULL, 0, [](LPVOID) -> DWORD { return press_key(3000) >= 0; }, NULL, 0, NULL);
    while (MsgWaitForMultipleObjects(1, &t, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) ui_pump();
    DWORD works = 0;
    GetExitCodeThread(t, &works);
    CloseHandle(t);
    g_input_works = works != 0;

    g_counting = true;
    HANDLE probe = CreateThread(NULL, 0, prober, NULL, 0, NULL);
    HANDLE press = g_input_works ? CreateThread(NULL, 0, presser, NULL, 0, NULL) : NULL;
    HANDLE prod = CreateThread(NULL, 0, producer, NULL, 0, NULL);
    double end = 0;
    MSG m;
    while (GetMessageW(&m, NULL, 0, 0) > 0) {
        if (!m.hwnd && m.message == WM_BENCH_END) {
            end = now_ms();
            break;
        }
        if (IsDialogMessageW(g_wnd, &m)) continue;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    g_counting = false;
    InterlockedExchange(&g_stop, 1);
    // The prober may be waiting for an answer: keep answering until it ends.
    while (MsgWaitForMultipleObjects(1, &probe, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) ui_pump();
    if (press) {
        while (MsgWaitForMultipleObjects(1, &press, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) ui_pump();
        CloseHandle(press);
    }
    WaitForSingleObject(prod, INFINITE);
    CloseHandle(probe);
    CloseHandle(prod);
    if (hook) UnhookWindowsHookEx(hook);

    // The pane as line-by-line appending leaves it.
    size_t first = 0, pane = 0;
    for (size_t i = 0; i < g_lines.size(); i++) {
        if (pane > LOG_PANE_MAX) {
            pane = 0;
            first = i;
        }
        pane += g_lines[i].size() + 2;
    }
    std::wstring expected;
    expected.reserve(pane);
    for (size_t i = first; i < g_lines.size(); i++) expected += g_lines[i] + L"\r\n";
    int len = GetWindowTextLengthW(g_log);
    std::wstring got((size_t)len + 1, L'\0');
    GetWindowTextW(g_log, &got[0], len + 1);
    got.resize((size_t)len);
    long long lost = (long long)n - g_shown - g_skipped;
    bool same = got == expected;

    double total = end - g_post_start;
    printf("log pane: %d lines of %.1f characters on average, posted from a thread\n", n, (double)chars / n);
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    double cpu = ((double)(((ULONGLONG)kernel.dwHighDateTime << 32) | kernel.dwLowDateTime) +
                  (double)(((ULONGLONG)user.dwHighDateTime << 32) | user.dwLowDateTime)) / 10000.0;
    printf("  total time                     %8.0f ms  (%.0f lines/s; the posting thread was done after %.0f ms)\n",
           total, n / (total / 1000.0), g_post_end - g_post_start);
    printf("  processor time of the process  %8.0f ms  (all threads, the whole run)\n", cpu);
    printf("  answer to a sent message       longest %.0f ms (goal <= 250), p99 %.0f ms, median %.1f ms, %zu sent\n",
           pct(g_answers, 1.0), pct(g_answers, 0.99), pct(g_answers, 0.5), g_answers.size());
    if (g_input_works)
        printf("  answer to a key press          longest %.0f ms, median %.0f ms, %zu answered; the last one had waited "
               "%.0f ms when the flood was over\n",
               pct(g_keys, 1.0), pct(g_keys, 0.5), g_keys.size(), g_key_waiting);
    else
        printf("  answer to a key press          not measured: key presses do not reach the window here\n");
    printf("  pane updates                   %lld, longest %.0f ms (emptying the pane first: %.0f ms), %.0f ms in all\n",
           g_updates, g_longest_update, g_longest_fresh, g_updating);
    printf("  pane painted                   %zu times, longest gap %.0f ms, %.0f ms in all\n", g_paints.size(),
           longest_gap(g_paints, g_post_start, end), g_painting);
    printf("  marquee steps                  %zu, longest gap %.0f ms\n", g_steps.size(),
           longest_gap(g_steps, g_post_start, end));
    printf("  lines lost                     %lld (must be 0); %lld shown, %lld wiped by the rule before showing\n",
           lost, g_shown, g_skipped);
    printf("  pane as line by line           %s after every update, %s at the end (%d characters)\n",
           g_mismatches ? "NOT" : "yes", same ? "yes" : "NO", len);
    window_close_in_process();
    return same && lost == 0 && !g_mismatches ? 0 : 1;
}
