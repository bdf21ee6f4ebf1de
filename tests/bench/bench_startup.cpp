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

// bench_startup <installer.exe> <minimal.exe> [runs] (or any two window programs)
int wmain(int argc, wchar_t **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: bench_startup installer.exe minimal.exe [runs]\n");
        return 2;
    }
    QueryPerformanceFrequency(&g_freq);
    int runs = argc > 3 ? _wtoi(argv[3]) : 21;
    std::wstring setup = argv[1], minimal = argv[2];

    // Warm the file cache and Wine's own start-up paths first (a fresh prefix
    // makes the first few starts slow).
    for (int i = 0; i < 5; i++) {
        start_once(setup);
        start_once(minimal);
    }
    std::vector<double> a, b, ratios;
    int failed = 0;
    for (int i = 0; i < runs; i++) {
        // Alternate which goes first, so drift in the machine's load hits both.
        double x, y;
        if (i % 2) {
            y = start_once(minimal);
            x = start_once(setup);
        } else {
            x = start_once(setup);
            y = start_once(minimal);
        }
        if (x < 0 || y < 0) {
            failed++;
            continue;
        }
        a.push_back(x);
        b.push_back(y);
        ratios.push_back(x / y);
    }
    if (a.empty()) {
        printf("start-up: no window came up\n");
        return 1;
    }
    printf("start-up to a shown, idle window: %zu runs each%s\n", a.size(), failed ? " (some failed)" : "");
    print_row("Instalar-Orvane.exe", a);
    print_row("minimal window", b);
    printf("  ratio of medians      %.2f   (goal <= 1.2); ratio per pair: median %.2f, quartiles %.2f - %.2f\n",
           pct(a, 0.5) / pct(b, 0.5), pct(ratios, 0.5), pct(ratios, 0.25), pct(ratios, 0.75));
    return failed ? 1 : 0;
}
