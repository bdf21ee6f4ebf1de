// Stand-in for Microsoft's Build Tools bootstrapper (vs_BuildTools.exe).
// Tests sign copies of it. Controlled by the environment it inherits:
//   ORVANE_BOOT_RECORD   where to record (default "<own exe>.record")
//   ORVANE_BOOT_EXIT     exit code (default 0)
//   ORVANE_BOOT_INSTALL  "1": install as the parameters ask, by updating the
//                        vswhere stand-in's state (and placing vswhere.exe,
//                        copied from ORVANE_STANDIN_VSWHERE, when missing)
// It records its parameters, whether its own file could be written, moved,
// deleted or read while it ran, its own folder and the modules it loaded.
// Like a program that loads a DLL by plain name before it can restrict its
// search path, it asks for orvane_planted.dll, which Windows looks for in the
// program's own folder first.
#include "record.h"

#include <psapi.h>
#include <shellapi.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

#define TOOLS_COMPONENT "Microsoft.VisualStudio.Component.VC.Tools.x86.x64"
#define CMAKE_COMPONENT "Microsoft.VisualStudio.Component.VC.CMake.Project"

std::wstring env(const wchar_t *name)
{
    wchar_t buf[1024];
    DWORD n = GetEnvironmentVariableW(name, buf, 1024);
    return (n && n < 1024) ? std::wstring(buf) : std::wstring();
}

// The command line after the program's own name and the blank behind it.
std::wstring parameters(void)
{
    const wchar_t *p = GetCommandLineW();
    if (*p == L'"') {
        p = wcschr(p + 1, L'"');
        p = p ? p + 1 : L"";
    } else {
        while (*p && *p != L' ') p++;
    }
    if (*p == L' ') p++;
    return p;
}

const char *allowed(bool ok)
{
    return ok ? "allowed" : "denied";
}

std::string lock_checks(const std::wstring &self)
{
    std::string r;
    HANDLE w = CreateFileW(self.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                           OPEN_EXISTING, 0, NULL);
    r += std::string("self_write=") + allowed(w != INVALID_HANDLE_VALUE) + "\n";
    if (w != INVALID_HANDLE_VALUE) CloseHandle(w);

    HANDLE rd = CreateFileW(self.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    r += std::string("self_read=") + allowed(rd != INVALID_HANDLE_VALUE) + "\n";
    if (rd != INVALID_HANDLE_VALUE) CloseHandle(rd);

    std::wstring moved = self + L".moved";
    bool mv = MoveFileW(self.c_str(), moved.c_str()) != 0;
    r += std::string("self_move=") + allowed(mv) + "\n";
    if (mv) MoveFileW(moved.c_str(), self.c_str());

    r += std::string("self_delete=") + allowed(DeleteFileW(self.c_str()) != 0) + "\n";
    return r;
}

std::wstring installer_dir(void)
{
    std::wstring base = env(L"ProgramFiles(x86)");
    if (base.empty()) base = L"C:\\Program Files (x86)";
    return base + L"\\Microsoft Visual Studio\\Installer";
}

std::string read_text(const std::wstring &path)
{
    std::string s;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (f == INVALID_HANDLE_VALUE) return s;
    char buf[4096];
    DWORD got;
    while (ReadFile(f, buf, sizeof buf, &got, NULL) && got) s.append(buf, got);
    CloseHandle(f);
    return s;
}

void write_text(const std::wstring &path, const std::string &s)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD w;
    WriteFile(f, s.data(), (DWORD)s.size(), &w, NULL);
    CloseHandle(f);
}

// Adds what "--add" asks for to the instance at path, or creates a Build
// Tools instance there. Returns what it did, for the record.
std::string install(const std::vector<std::wstring> &args)
{
    std::wstring path;
    bool modify = !args.empty() && args[0] == L"modify";
    std::vector<std::string> add;
    for (size_t i = 0; i + 1 < args.size(); i++) {
        if (args[i] == L"--installPath") path = args[i + 1];
        if (args[i] == L"--add" && args[i + 1] == L"Microsoft.VisualStudio.Workload.VCTools") add.push_back(TOOLS_COMPONENT);
        if (args[i] == L"--add" && args[i + 1] == L"" CMAKE_COMPONENT) add.push_back(CMAKE_COMPONENT);
    }
    if (modify && path.empty()) return "nothing";
    std::wstring dir = installer_dir();
    if (path.empty()) path = dir.substr(0, dir.rfind(L'\\')) + L"\\2022\\BuildTools";

    std::wstring vswhere = dir + L"\\vswhere.exe";
    if (GetFileAttributesW(vswhere.c_str()) == INVALID_FILE_ATTRIBUTES) {
        for (size_t i = 3; i <= dir.size(); i++)
            if (i == dir.size() || dir[i] == L'\\') CreateDirectoryW(dir.substr(0, i).c_str(), NULL);
        CopyFileW(env(L"ORVANE_STANDIN_VSWHERE").c_str(), vswhere.c_str(), FALSE);
    }

    std::wstring state_path = dir + L"\\vswhere.state";
    std::string state = read_text(state_path), out, upath = record_utf8(path.c_str());
    bool found = false;
    size_t start = 0;
    while (start < state.size()) {
        size_t end = state.find('\n', start);
        std::string line = state.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? state.size() : end + 1;
        if (line.rfind("instance=" + upath + "|", 0) == 0) {
            found = true;
            for (const std::string &c : add)
                if (line.find(c) == std::string::npos) line += (line.back() == '|' ? "" : ",") + c;
        }
        out += line + "\n";
    }
    if (!found) {
        std::string comps;
        for (const std::string &c : add) comps += (comps.empty() ? "" : ",") + c;
        out += "instance=" + upath + "|17.14.36301.6|Microsoft.VisualStudio.Product.BuildTools|" + comps + "\n";
    }
    write_text(state_path, out);
    return found ? "modified" : "created";
}

// The folder the program runs from, whether the planted DLL came in, and
// every module of the process.
std::string own_folder_and_modules(const std::wstring &self)
{
    std::string r = "self_dir=" + record_utf8(self.substr(0, self.rfind(L'\\')).c_str()) + "\n";
    HMODULE planted = LoadLibraryW(L"orvane_planted.dll");
    r += std::string("planted=") + (planted ? "loaded" : "absent") + "\n";
    HMODULE mods[512];
    DWORD need = 0;
    if (K32EnumProcessModules(GetCurrentProcess(), mods, sizeof mods, &need))
        for (DWORD i = 0; i < need / sizeof mods[0] && i < 512; i++) {
            wchar_t name[1024];
            if (GetModuleFileNameW(mods[i], name, 1024)) r += "module=" + record_utf8(name) + "\n";
        }
    if (planted) FreeLibrary(planted);
    return r;
}

} // namespace

int wmain(void)
{
    wchar_t self[1024];
    GetModuleFileNameW(NULL, self, 1024);
    std::string r = record_basics();
    r += "self=" + record_utf8(self) + "\n";
    r += "args=" + record_utf8(parameters().c_str()) + "\n";
    r += lock_checks(self);
    r += own_folder_and_modules(self);

    if (env(L"ORVANE_BOOT_INSTALL") == L"1") {
        int argc = 0;
        std::wstring params = parameters();
        std::vector<std::wstring> args;
        if (!params.empty()) {
            wchar_t **argv = CommandLineToArgvW((L"x " + params).c_str(), &argc);
            for (int i = 1; argv && i < argc; i++) args.push_back(argv[i]);
            LocalFree(argv);
        }
        r += "install=" + install(args) + "\n";
    }

    std::wstring record = env(L"ORVANE_BOOT_RECORD");
    if (record.empty()) record = record_path();
    HANDLE f = CreateFileW(record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS, 0,
                           NULL);
    if (f != INVALID_HANDLE_VALUE) {
        std::string all = r + "---\n";
        DWORD w;
        WriteFile(f, all.data(), (DWORD)all.size(), &w, NULL);
        CloseHandle(f);
    }
    std::wstring code = env(L"ORVANE_BOOT_EXIT");
    return code.empty() ? 0 : _wtoi(code.c_str());
}
