// Throughput of the child-process runner into the real window: a child
// writes many lines of about 90 bytes, the worker runs it through `run`, the
// window shows every line and the install log keeps them. Prints figures
// against a bare pipe reader measured in the same run, the window's longest
// answer time to another thread, peak memory, and lines missing from the log
// file and the pane. Exit code 1 when a line is missing.
//
//   bench_engine [lines]     (default 200000; scripts/run-benchmarks runner runs it)
#include "setup_orvane.h"

#include "test_env.h"

#include <commctrl.h>
#include <psapi.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace {

const unsigned k_line_bytes = 90; // CR LF included

unsigned long g_lines;
std::wstring g_child_cmd;
volatile LONG g_worker_done;
volatile LONG g_probe_stop;
double g_run_seconds;
double g_max_answer_ms;

double now_s()
{
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return (double)c.QuadPart / (double)f.QuadPart;
}

DWORD WINAPI worker_thread(LPVOID)
{
    double t0 = now_s();
    DWORD code = run(g_child_cmd.c_str(), NULL, NULL, 0);
    g_run_seconds = now_s() - t0;
    log_close();
    if (code != 0) fprintf(stderr, "child exit code %lu\n", code);
    InterlockedExchange(&g_worker_done, 1);
    PostMessageW(g_wnd, WM_NULL, 0, 0); // wake the loop
    return 0;
}

// Another thread sends to the window every 20 ms and keeps the longest wait.
DWORD WINAPI probe_thread(LPVOID)
{
    while (!g_probe_stop) {
        double t0 = now_s();
        DWORD_PTR r;
        SendMessageTimeoutW(g_wnd, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &r);
        double ms = (now_s() - t0) * 1000.0;
        if (ms > g_max_answer_ms) g_max_answer_ms = ms;
        Sleep(20);
    }
    return 0;
}

// The same child into a plain blocking reader: the pipe's own speed.
double bare_pipe_seconds(unsigned long *lines_seen)
{
    SECURITY_ATTRIBUTES sa = {sizeof sa, NULL, TRUE};
    HANDLE rd, wr;
    if (!CreatePipe(&rd, &wr, &sa, 0)) return -1;
    SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = wr;
    si.hStdError = wr;
    PROCESS_INFORMATION pi;
    std::vector<wchar_t> cmd(g_child_cmd.begin(), g_child_cmd.end());
    cmd.push_back(0);
    double t0 = now_s();
    if (!CreateProcessW(NULL, cmd.data(), NULL, NULL, TRUE, CREATE_NO_WINDOW, NULL, NULL, &si, &pi)) return -1;
    CloseHandle(wr);
    static char buf[65536];
    DWORD got;
    *lines_seen = 0;
    while (ReadFile(rd, buf, sizeof buf, &got, NULL) && got)
        for (DWORD i = 0; i < got; i++) *lines_seen += buf[i] == '\n';
    WaitForSingleObject(pi.hProcess, INFINITE);
    double s = now_s() - t0;
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    CloseHandle(rd);
    return s;
}

// Line numbers of "L0000001 ..." lines, in order of appearance.
std::vector<unsigned long> numbers_in(const std::string &text)
{
    std::vector<unsigned long> v;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text[at] == 'L') v.push_back(strtoul(text.c_str() + at + 1, NULL, 10));
        at = end + 1;
    }
    return v;
}

// Lines missing from a text that must hold lines first..g_lines in order.
unsigned long missing_from(const std::vector<unsigned long> &seen, unsigned long first)
{
    unsigned long expect = first, found = 0;
    for (unsigned long n : seen)
        if (n == expect) {
            expect++;
            found++;
        }
    return (g_lines - first + 1) - found;
}

// One measurement: the child in the given mode through `run` into the window.
// Returns the number of lines missing from the log file and the pane.
unsigned long measure(const wchar_t *mode, const std::wstring &dir)
{
    g_child_cmd = L"\"" + env_bin_dir() + L"\\standin_child.exe\" " + mode + L":" + std::to_wstring(g_lines) + L":" +
                  std::to_wstring(k_line_bytes);
    unsigned long bare_lines = 0;
    double bare = bare_pipe_seconds(&bare_lines);

    SetWindowTextW(g_log, L"");
    log_open(dir.c_str());
    g_worker_done = 0;
    g_probe_stop = 0;
    g_max_answer_ms = 0;
    HANDLE probe = CreateThread(NULL, 0, probe_thread, NULL, 0, NULL);
    HANDLE work = CreateThread(NULL, 0, worker_thread, NULL, 0, NULL);
    MSG m;
    while (!g_worker_done && GetMessageW(&m, NULL, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    WaitForSingleObject(work, INFINITE);
    CloseHandle(work);
    // Everything the worker posted is queued by now.
    while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    double end_to_end = g_run_seconds;
    InterlockedExchange(&g_probe_stop, 1);
    while (WaitForSingleObject(probe, 10) == WAIT_TIMEOUT)
        while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    CloseHandle(probe);

    std::string file;
    env_read_file(dir + L"\\instalacion.log", &file);
    unsigned long missing_file = missing_from(numbers_in(file), 1);
    std::string pane = ui_utf8(ui_text(g_log));
    std::vector<unsigned long> in_pane = numbers_in(pane);
    unsigned long missing_pane = in_pane.empty() ? g_lines : missing_from(in_pane, in_pane[0]);
    if (!in_pane.empty() && in_pane.back() != g_lines) missing_pane += g_lines - in_pane.back();

    double mb = (double)g_lines * k_line_bytes / 1e6;
    printf("-- child writes %s: %lu lines of %u bytes (%.1f MB)\n",
           wcscmp(mode, L"lines") ? "every line on its own" : "in 64 KB blocks", g_lines, k_line_bytes, mb);
    printf("run into the window    %.2f s  %.0f lines/s  %.2f MB/s\n", end_to_end, g_lines / end_to_end,
           mb / end_to_end);
    printf("bare pipe reader       %.2f s  %.0f lines/s  %.2f MB/s  (%lu lines)\n", bare, g_lines / bare, mb / bare,
           bare_lines);
    printf("ratio run / bare       %.1fx the time\n", end_to_end / bare);
    printf("longest window answer  %.0f ms (goal <= 250)\n", g_max_answer_ms);
    printf("missing from log file  %lu\n", missing_file);
    printf("missing from the pane  %lu (pane holds the last %zu lines)\n", missing_pane, in_pane.size());
    fflush(stdout);
    return missing_file + missing_pane;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    g_lines = 200000;
    if (argc > 1) g_lines = wcstoul(argv[1], NULL, 10);

    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    HDC dc = GetDC(NULL);
    g_dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(NULL, dc);
    create_fonts();
    g_lang = UI_EN;
    if (!register_window_class(GetModuleHandleW(NULL)) || !create_main_window(GetModuleHandleW(NULL), SW_SHOW)) {
        fprintf(stderr, "no window\n");
        return 2;
    }
    std::wstring dir = env_scratch(L"bench-engine");
    PROCESS_MEMORY_COUNTERS idle;
    ZeroMemory(&idle, sizeof idle);
    GetProcessMemoryInfo(GetCurrentProcess(), &idle, sizeof idle);

    unsigned long missing = measure(L"linewise", dir) + measure(L"lines", dir);

    PROCESS_MEMORY_COUNTERS pmc;
    ZeroMemory(&pmc, sizeof pmc);
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    printf("-- memory (goal <= 64 MB): peak working set %.1f MB (%.1f MB with the window idle), "
           "peak private %.1f MB (%.1f MB idle)\n",
           pmc.PeakWorkingSetSize / 1048576.0, idle.WorkingSetSize / 1048576.0, pmc.PeakPagefileUsage / 1048576.0,
           idle.PagefileUsage / 1048576.0);
    DestroyWindow(g_wnd);
    return missing ? 1 : 0;
}
