// Stand-in for the console programs the installer runs (tar, vswhere, the
// build script). Each argument is one step, done in order:
//   out:HEX        write these bytes to stdout (one write)
//   err:HEX        write these bytes to stderr
//   rep:N:HEX      write the bytes N times to stdout
//   lines:N:LEN    write N numbered lines of LEN bytes each, CR LF included,
//                  in large writes ("L0000001 xxxx...")
//   linewise:N:LEN the same lines, one write each (a program that flushes
//                  every line)
//   sleep:MS       pause
//   stdin          read standard input; print "stdin=eof", "stdin=data" or
//                  "stdin=error <code>"
//   cwd            print "cwd=" and the working folder (UTF-8)
//   injob          print "in_job=0|1" as it was when the program was loaded
//   spawn:PIDFILE|STEPS  start this program again with STEPS (separated by
//                  ',') as its steps, inheriting stdout and stderr; its
//                  process id goes to PIDFILE
//   flood:MS       write short lines in 64 KB blocks from two threads as fast
//                  as the pipe takes them, for MS ms
//   exit:CODE      end now with this code (decimal or 0x...)
// The default exit code is 0.
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include <string>
#include <vector>

// Taken while the C runtime starts, before wmain: the earliest look we have.
static BOOL in_job_at_load = [] {
    BOOL in = FALSE;
    IsProcessInJob(GetCurrentProcess(), NULL, &in);
    return in;
}();

static void put(DWORD which, const std::string &bytes)
{
    HANDLE h = GetStdHandle(which);
    const char *p = bytes.data();
    size_t left = bytes.size();
    while (left) {
        DWORD n = 0;
        if (!WriteFile(h, p, (DWORD)left, &n, NULL) || !n) return;
        p += n;
        left -= n;
    }
}

static std::string unhex(const wchar_t *s)
{
    std::string r;
    for (; s[0] && s[1]; s += 2) {
        wchar_t two[3] = {s[0], s[1], 0};
        r += (char)wcstoul(two, NULL, 16);
    }
    return r;
}

static std::string narrow(const std::wstring &w)
{
    return std::string(w.begin(), w.end());
}

static void spawn(const std::wstring &pidfile, std::wstring steps)
{
    for (wchar_t &c : steps)
        if (c == L',') c = L' ';
    wchar_t self[1024];
    GetModuleFileNameW(NULL, self, 1024);
    std::wstring cmd = L"\"" + std::wstring(self) + L"\" " + steps;
    std::vector<wchar_t> buf(cmd.begin(), cmd.end());
    buf.push_back(0);
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi;
    if (!CreateProcessW(self, buf.data(), NULL, NULL, TRUE, CREATE_NO_WINDOW, NULL, NULL, &si, &pi)) {
        put(STD_OUTPUT_HANDLE, "spawn failed\n");
        return;
    }
    std::string pid = std::to_string(pi.dwProcessId);
    HANDLE f = CreateFileW(pidfile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, 0, NULL);
    if (f != INVALID_HANDLE_VALUE) {
        DWORD w;
        WriteFile(f, pid.data(), (DWORD)pid.size(), &w, NULL);
        CloseHandle(f);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

static void lines(unsigned long count, unsigned long len, size_t flush_at)
{
    if (len < 12) len = 12;
    std::string chunk;
    chunk.reserve(1 << 17);
    char head[16];
    for (unsigned long i = 1; i <= count; i++) {
        snprintf(head, sizeof head, "L%07lu ", i);
        chunk += head;
        chunk.append(len - 2 - 9, (char)('a' + i % 26));
        chunk += "\r\n";
        if (chunk.size() >= flush_at) {
            put(STD_OUTPUT_HANDLE, chunk);
            chunk.clear();
        }
    }
    put(STD_OUTPUT_HANDLE, chunk);
}

static DWORD WINAPI flood_thread(LPVOID p)
{
    DWORD ms = (DWORD)(UINT_PTR)p;
    std::string block;
    while (block.size() < (1 << 16)) block += "grandchild output after the child has ended\r\n";
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        DWORD n;
        if (!WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), block.data(), (DWORD)block.size(), &n, NULL)) Sleep(10);
    }
    return 0;
}

// Several writers, so that the pipe never runs empty between two writes.
static void flood(DWORD ms)
{
    HANDLE t[4];
    for (HANDLE &h : t) h = CreateThread(NULL, 0, flood_thread, (LPVOID)(UINT_PTR)ms, 0, NULL);
    for (HANDLE h : t)
        if (h) {
            WaitForSingleObject(h, INFINITE);
            CloseHandle(h);
        }
}

int wmain(int argc, wchar_t **argv)
{
    for (int i = 1; i < argc; i++) {
        std::wstring a = argv[i];
        size_t colon = a.find(L':');
        std::wstring op = a.substr(0, colon);
        std::wstring arg = colon == std::wstring::npos ? L"" : a.substr(colon + 1);
        if (op == L"out") {
            put(STD_OUTPUT_HANDLE, unhex(arg.c_str()));
        } else if (op == L"err") {
            put(STD_ERROR_HANDLE, unhex(arg.c_str()));
        } else if (op == L"rep") {
            size_t c2 = arg.find(L':');
            unsigned long n = wcstoul(arg.c_str(), NULL, 10);
            std::string one = unhex(arg.c_str() + c2 + 1), all;
            for (unsigned long k = 0; k < n; k++) all += one;
            put(STD_OUTPUT_HANDLE, all);
        } else if (op == L"lines") {
            size_t c2 = arg.find(L':');
            lines(wcstoul(arg.c_str(), NULL, 10), wcstoul(arg.c_str() + c2 + 1, NULL, 10), 1 << 16);
        } else if (op == L"linewise") {
            size_t c2 = arg.find(L':');
            lines(wcstoul(arg.c_str(), NULL, 10), wcstoul(arg.c_str() + c2 + 1, NULL, 10), 1);
        } else if (op == L"sleep") {
            Sleep((DWORD)wcstoul(arg.c_str(), NULL, 10));
        } else if (op == L"stdin") {
            char b[16];
            DWORD n = 0;
            HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
            if (ReadFile(h, b, sizeof b, &n, NULL))
                put(STD_OUTPUT_HANDLE, n ? "stdin=data\n" : "stdin=eof\n");
            else if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF)
                put(STD_OUTPUT_HANDLE, "stdin=eof\n");
            else
                put(STD_OUTPUT_HANDLE, "stdin=error " + std::to_string(GetLastError()) + "\n");
        } else if (op == L"cwd") {
            wchar_t dir[1024];
            GetCurrentDirectoryW(1024, dir);
            char u[4096];
            WideCharToMultiByte(CP_UTF8, 0, dir, -1, u, sizeof u, NULL, NULL);
            put(STD_OUTPUT_HANDLE, std::string("cwd=") + u + "\n");
        } else if (op == L"injob") {
            put(STD_OUTPUT_HANDLE, in_job_at_load ? "in_job=1\n" : "in_job=0\n");
        } else if (op == L"spawn") {
            size_t bar = arg.find(L'|');
            spawn(arg.substr(0, bar), arg.substr(bar + 1));
        } else if (op == L"flood") {
            flood((DWORD)wcstoul(arg.c_str(), NULL, 10));
        } else if (op == L"exit") {
            ExitProcess((UINT)wcstoul(arg.c_str(), NULL, 0));
        } else {
            put(STD_ERROR_HANDLE, "unknown step " + narrow(a) + "\n");
            return 2;
        }
    }
    return 0;
}
