// Stand-ins record what they were given in "<own exe>.record", UTF-8, one
// block per run: key=value lines ended by a line "---". Tests parse it.
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

#include <string>

static inline std::string record_utf8(const wchar_t *w)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, NULL, 0, NULL, NULL);
    std::string s(n > 0 ? (size_t)n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, &s[0], n, NULL, NULL);
    return s;
}

static inline std::wstring record_path(void)
{
    wchar_t self[1024];
    GetModuleFileNameW(NULL, self, 1024);
    return std::wstring(self) + L".record";
}

// The usual facts: command line, working folder, job membership and the
// environment variables the installer is expected to set or clear.
static inline std::string record_basics(void)
{
    std::string r;
    r += "cmdline=" + record_utf8(GetCommandLineW()) + "\n";
    wchar_t cwd[1024];
    GetCurrentDirectoryW(1024, cwd);
    r += "cwd=" + record_utf8(cwd) + "\n";
    BOOL in_job = FALSE;
    IsProcessInJob(GetCurrentProcess(), NULL, &in_job);
    r += std::string("in_job=") + (in_job ? "1" : "0") + "\n";
    const wchar_t *vars[] = {L"PYTHONHOME", L"PYTHONPATH", L"PYTHONIOENCODING", L"PYTHONNOUSERSITE"};
    for (const wchar_t *v : vars) {
        wchar_t val[1024];
        DWORD n = GetEnvironmentVariableW(v, val, 1024);
        r += "env." + record_utf8(v) + "=" + (n ? record_utf8(val) : std::string("<unset>")) + "\n";
    }
    return r;
}

static inline void record_append(const std::string &block)
{
    HANDLE f = CreateFileW(record_path().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           OPEN_ALWAYS, 0, NULL);
    if (f == INVALID_HANDLE_VALUE) return;
    std::string all = block + "---\n";
    DWORD w;
    WriteFile(f, all.data(), (DWORD)all.size(), &w, NULL);
    CloseHandle(f);
}
