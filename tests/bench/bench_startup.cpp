// Start-up time: from CreateProcess until the program's window exists, is
// visible and answers a message sent to it, for the installer and for a
// minimal window program built the same way, started in turns. Prints the
// median and spread of each and their ratio.
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <stdio.h>
#include <wchar.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

LARGE_INTEGER g_freq;
double now_ms()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart * 1000.0 / (double)g_freq.QuadPart;
}

struct find_ctx {
    DWORD pid;
    HWND found;
};

// The program's visible top-level window.
BOOL CALLBACK find_proc(HWND wnd, LPARAM lp)
{
    find_ctx *c = (find_ctx *)lp;
    DWORD pid = 0;
    GetWindowThreadProcessId(wnd, &pid);
    if (pid != c->pid || !IsWindowVisible(wnd)) return TRUE;
    c->found = wnd;
    return FALSE;
}

// One start; the time in ms, or a negative value when the window never came.
double start_once(const std::wstring &exe)
{
    std::wstring cmd = L"\"" + exe + L"\"";
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    double t0 = now_ms();
    if (!CreateProcessW(exe.c_str(), &cmd[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) return -1;
    WaitForInputIdle(pi.hProcess, 20000);
    find_ctx c = {pi.dwProcessId, NULL};
    double result = -1;
    while (now_ms() - t0 < 20000) {
        EnumWindows(find_proc, (LPARAM)&c);
        if (c.found) {
            DWORD_PTR r;
            if (SendMessageTimeoutW(c.found, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &r)) result = now_ms() - t0;
            break;
        }
        Sleep(1);
    }
    // Ended, not closed: Wine waits up to 2 s for an X server without a
    // window manager to withdraw a closed window.
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return result;
}

double pct(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[(size_t)(p * (double)(v.size() - 1) + 0.5)];
}

void print_row(const char *name, const std::vector<double> &v)
{
    printf("  %-22s median %7.1f ms   min %7.1f   quartiles %7.1f - %7.1f   max %7.1f\n", name, pct(v, 0.5),
           pct(v, 0), pct(v, 0.25), pct(v, 0.75), pct(v, 1));
}

} // namespace

// bench_startup <installer.exe> <minimal.exe> [runs] [controls.exe]
// controls.exe, when given, is a third program started in the same turns: the
// minimal window with as many plain controls as the installer has, which shows
// how much of the gap is the cost of child windows themselves.
int wmain(int argc, wchar_t **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: bench_startup installer.exe minimal.exe [runs] [controls.exe]\n");
        return 2;
    }
    QueryPerformanceFrequency(&g_freq);
    int runs = argc > 3 ? _wtoi(argv[3]) : 21;
    std::vector<std::wstring> progs = {argv[1], argv[2]};
    if (argc > 4) progs.push_back(argv[4]);
    const size_t n = progs.size();

    // Warm the file cache and Wine's own start-up paths first (a fresh prefix
    // makes the first few starts slow).
    for (int i = 0; i < 5; i++)
        for (size_t p = 0; p < n; p++) start_once(progs[p]);
    std::vector<std::vector<double>> times(n);
    std::vector<double> ratios, control_ratios;
    int failed = 0;
    for (int i = 0; i < runs; i++) {
        // Rotate which goes first, so drift in the machine's load hits all.
        std::vector<double> t(n);
        for (size_t k = 0; k < n; k++) {
            size_t p = (k + (size_t)i) % n;
            t[p] = start_once(progs[p]);
        }
        if (*std::min_element(t.begin(), t.end()) < 0) {
            failed++;
            continue;
        }
        for (size_t p = 0; p < n; p++) times[p].push_back(t[p]);
        ratios.push_back(t[0] / t[1]);
        if (n > 2) control_ratios.push_back(t[2] / t[1]);
    }
    if (times[0].empty()) {
        printf("start-up: no window came up\n");
        return 1;
    }
    const std::vector<double> &a = times[0], &b = times[1];
    printf("start-up to a shown, idle window: %zu runs each%s\n", a.size(), failed ? " (some failed)" : "");
    print_row("Instalar-Orvane.exe", a);
    print_row("minimal window", b);
    if (n > 2) print_row("minimal + 19 controls", times[2]);
    printf("  ratio of medians      %.2f   (goal <= 1.2); ratio per pair: median %.2f, quartiles %.2f - %.2f\n",
           pct(a, 0.5) / pct(b, 0.5), pct(ratios, 0.5), pct(ratios, 0.25), pct(ratios, 0.75));
    if (n > 2)
        printf("  minimal + 19 controls against minimal: ratio of medians %.2f, per pair median %.2f\n",
               pct(times[2], 0.5) / pct(b, 0.5), pct(control_ratios, 0.5));
    return failed ? 1 : 0;
}
