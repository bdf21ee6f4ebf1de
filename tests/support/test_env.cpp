/*
 * Gives tests that run under Wine the build's paths, scratch folders, file, registry and shortcut
 * helpers, and ways to swap the system tar.exe and a test vswhere.exe in and out of the prefix.
 * Most helpers are thin wrappers over Win32 and shell calls on real paths and HKEY_CURRENT_USER,
 * and they report failure as false or an empty string rather than stopping the test. The tar
 * helpers share one convention: the real tar.exe waits beside itself under the .orvane-saved
 * suffix, so env_hide_tar or env_place_scripted_tar is undone by env_restore_tar. The Unix link
 * helpers convert paths with env_unix_name and run /bin/sh through run_unix, which waits on a
 * marker file.
 */
#include "test_env.h"

#include "test_paths.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <vector>

// Each of these four returns a path compiled in from test_paths.h, so it reflects the build that
// produced the test binary, not the environment of the run.
std::wstring env_setup_exe()
{
    return TEST_SETUP_EXE;
}

std::wstring env_bin_dir()
{
    return TEST_BIN_DIR;
}

std::wstring env_source_dir()
{
    return TEST_SOURCE_DIR;
}

std::wstring env_output_dir()
{
    return TEST_OUTPUT_DIR;
}

// Matches the variable exactly and case-sensitively against codes and returns its index, so "fr"
// gives 2. An unset variable gives 1 with *named false. An unknown value records a non-fatal gtest
// failure and also gives 1.
int env_expected_lang(bool *named)
{
    const char *l = getenv("ORVANE_EXPECT_LANG");
    if (named) *named = l != NULL;
    if (!l) return 1;
    const char *codes[5] = {"es", "en", "fr", "de", "it"};
    for (int i = 0; i < 5; i++)
        if (!strcmp(l, codes[i])) return i;
    ADD_FAILURE() << "ORVANE_EXPECT_LANG=" << l << " is not a language of the installer";
    return 1;
}

// Deletes depth-first. A file first loses its read-only attribute so DeleteFileW can remove it, a
// missing path returns quietly, and the results of the individual deletes are not checked.
void env_remove_tree(const std::wstring &path)
{
    DWORD a = GetFileAttributesW(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return;
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
        return;
    }
    if (!(a & FILE_ATTRIBUTE_REPARSE_POINT)) { // never walk into a link's target
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::wstring n = fd.cFileName;
                if (n != L"." && n != L"..") env_remove_tree(path + L"\\" + n);
            } while (FindNextFileW(h, &fd));
            FindClose(h);
        }
    }
    // Reached both for real folders, emptied above, and for directory reparse points, which are
    // removed as links without their targets being touched.
    RemoveDirectoryW(path.c_str());
}

// SHCreateDirectoryExW creates every missing parent but reports an error when the folder already
// exists, so the env_is_dir check turns that case into success.
bool env_make_dirs(const std::wstring &path)
{
    return SHCreateDirectoryExW(NULL, path.c_str(), NULL) == ERROR_SUCCESS || env_is_dir(path);
}

// Leftovers from an earlier run are deleted before the folder is made again. The result of
// env_make_dirs is not checked, so the path is returned either way.
std::wstring env_scratch(const std::wstring &name)
{
    std::wstring dir = L"C:\\orvane-tests\\" + name;
    env_remove_tree(dir);
    env_make_dirs(dir);
    return dir;
}

// Gives an empty string when the known folder cannot be resolved. CoTaskMemFree runs on both paths
// and accepts the NULL left by a failure.
static std::wstring known(REFKNOWNFOLDERID id)
{
    wchar_t *p = NULL;
    std::wstring s;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, NULL, &p))) s = p;
    CoTaskMemFree(p);
    return s;
}

std::wstring env_programs_dir()
{
    return known(FOLDERID_Programs);
}

std::wstring env_desktop_dir()
{
    return known(FOLDERID_Desktop);
}

// Both results are ignored, so a key that is already gone counts as deleted. The second call
// removes the key itself should it remain after its tree is cleared.
void env_reg_delete_tree(const wchar_t *key)
{
    RegDeleteTreeW(HKEY_CURRENT_USER, key);
    RegDeleteKeyW(HKEY_CURRENT_USER, key);
}

// Clears the three traces an install leaves for the current user: the uninstall entry, the
// Start-menu folder and the desktop shortcut. env_remove_tree treats the .lnk as a plain file.
void env_reset_shell_state()
{
    env_reg_delete_tree(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OrvanePCPort");
    env_remove_tree(env_programs_dir() + L"\\Quelmar Orvane (PC)");
    env_remove_tree(env_desktop_dir() + L"\\Quelmar Orvane (PC).lnk");
}

// CREATE_ALWAYS truncates an existing file. An empty string skips WriteFile and succeeds with w
// still 0, and a short write returns false.
bool env_write_file(const std::wstring &path, const std::string &bytes)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD w = 0;
    BOOL ok = bytes.empty() || WriteFile(f, bytes.data(), (DWORD)bytes.size(), &w, NULL);
    CloseHandle(f);
    return ok && w == bytes.size();
}

// Sharing read, write and delete lets files still held open by the process under test be read.
// Data arrives in 64 KiB pieces until a read returns zero bytes.
bool env_read_file(const std::wstring &path, std::string *bytes)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                           OPEN_EXISTING, 0, NULL);
    if (f == INVALID_HANDLE_VALUE) return false;
    bytes->clear();
    char buf[65536];
    DWORD got;
    while (ReadFile(f, buf, sizeof buf, &got, NULL) && got) bytes->append(buf, got);
    CloseHandle(f);
    return true;
}

// FALSE lets the copy overwrite an existing destination.
bool env_copy_file(const std::wstring &from, const std::wstring &to)
{
    return CopyFileW(from.c_str(), to.c_str(), FALSE) != 0;
}

bool env_exists(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Directory reparse points count as folders too, since only the directory bit is tested.
bool env_is_dir(const std::wstring &path)
{
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Loads the .lnk through IShellLinkW and IPersistFile. Each buffer is reset to empty before its
// getter, so a field the getter leaves unwritten reads as empty. SLGP_RAWPATH returns the target
// as stored, with environment variables unexpanded.
env_link env_read_link(const std::wstring &path)
{
    env_link r;
    IShellLinkW *sl = NULL;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkW, (void **)&sl)))
        return r;
    IPersistFile *pf = NULL;
    if (SUCCEEDED(sl->QueryInterface(IID_IPersistFile, (void **)&pf)) && SUCCEEDED(pf->Load(path.c_str(), STGM_READ))) {
        wchar_t buf[1024];
        buf[0] = 0;
        sl->GetPath(buf, 1024, NULL, SLGP_RAWPATH);
        r.target = buf;
        buf[0] = 0;
        sl->GetWorkingDirectory(buf, 1024);
        r.workdir = buf;
        buf[0] = 0;
        sl->GetArguments(buf, 1024);
        r.args = buf;
        r.ok = true;
    }
    if (pf) pf->Release();
    sl->Release();
    return r;
}

// Queries twice: first for the size, then into a zero-filled buffer two bytes longer, so a string
// stored without its terminating NUL still ends in zeros. A four-byte REG_DWORD comes back as
// decimal text, for example 1 as L"1". Every other type is read as UTF-16 with one trailing NUL
// dropped.
bool env_reg_read_string(const wchar_t *key, const wchar_t *name, std::wstring *value, DWORD *type)
{
    HKEY k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return false;
    DWORD size = 0, t = 0;
    LONG r = RegQueryValueExW(k, name, NULL, &t, NULL, &size);
    std::vector<BYTE> buf(size + 2, 0);
    if (r == ERROR_SUCCESS) r = RegQueryValueExW(k, name, NULL, &t, buf.data(), &size);
    RegCloseKey(k);
    if (r != ERROR_SUCCESS) return false;
    if (type) *type = t;
    if (t == REG_DWORD && size == 4) {
        *value = std::to_wstring(*(DWORD *)buf.data());
    } else {
        value->assign((const wchar_t *)buf.data(), size / sizeof(wchar_t));
        if (!value->empty() && value->back() == 0) value->pop_back();
    }
    return true;
}

// Copies the live block into a map keyed by the upper-cased name. A change to "path" therefore
// replaces PATH and keeps its own spelling, and the output follows the upper-cased key order. Each
// NAME=value entry ends in a NUL, and a final NUL closes the block.
std::wstring env_block_with(const std::vector<std::pair<std::wstring, const wchar_t *>> &changes)
{
    // Windows keeps the block sorted without regard to case; so do we.
    std::map<std::wstring, std::pair<std::wstring, std::wstring>> vars; // upper name -> (name, value)
    wchar_t *env = GetEnvironmentStringsW();
    for (const wchar_t *p = env; *p; p += wcslen(p) + 1) {
        std::wstring entry = p;
        size_t eq = entry.find(L'=', 1);
        if (eq == std::wstring::npos) continue;
        std::wstring name = entry.substr(0, eq), up = name;
        std::transform(up.begin(), up.end(), up.begin(), ::towupper);
        vars[up] = {name, entry.substr(eq + 1)};
    }
    FreeEnvironmentStringsW(env);
    for (const auto &c : changes) {
        std::wstring up = c.first;
        std::transform(up.begin(), up.end(), up.begin(), ::towupper);
        if (c.second)
            vars[up] = {c.first, c.second};
        else
            vars.erase(up);
    }
    std::wstring block;
    for (const auto &v : vars) {
        block += v.second.first + L"=" + v.second.second;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

// ---- Windows' tar, and stand-ins for Microsoft's programs ---------------------------

std::wstring env_system_tar()
{
    // Built from the prefix's system folder, whatever drive or name it has.
    wchar_t sys[MAX_PATH];
    GetSystemDirectoryW(sys, MAX_PATH);
    return std::wstring(sys) + L"\\tar.exe";
}

// Suffix under which the real tar.exe is kept while another file, or nothing, occupies its name.
static const wchar_t *k_saved_suffix = L".orvane-saved";

bool env_real_tar_ready()
{
    // The stand-in never names libarchive; bsdtar's version text does.
    std::string bytes;
    // Reads the whole executable and searches its bytes for the version text.
    return env_read_file(env_system_tar(), &bytes) && bytes.find("libarchive 3.") != std::string::npos;
}

bool env_hide_tar()
{
    std::wstring tar = env_system_tar();
    // Drops any run record left by the scripted tar, so a later test reads only its own.
    DeleteFileW((tar + L".record").c_str());
    // A saved copy already there means the current tar.exe is not the real one, so it is only
    // deleted. MoveFileW would fail onto the existing saved name.
    if (env_exists(tar + k_saved_suffix)) return DeleteFileW(tar.c_str()) || !env_exists(tar);
    // With no tar present there is nothing to hide; otherwise the real one is renamed to the saved
    // name.
    return !env_exists(tar) || MoveFileW(tar.c_str(), (tar + k_saved_suffix).c_str());
}

bool env_place_scripted_tar()
{
    // The copy goes to the name env_hide_tar just freed. A failed hide skips the copy.
    return env_hide_tar() && env_copy_file(env_bin_dir() + L"\\standin_tar_scripted.exe", env_system_tar());
}

void env_restore_tar()
{
    std::wstring tar = env_system_tar();
    DeleteFileW((tar + L".record").c_str());
    // The saved original goes back over whatever now occupies tar.exe.
    if (env_exists(tar + k_saved_suffix)) {
        DeleteFileW(tar.c_str());
        MoveFileW((tar + k_saved_suffix).c_str(), tar.c_str());
    } else if (!env_real_tar_ready()) {
        DeleteFileW(tar.c_str()); // a stand-in placed where there was no tar
    }
}

static std::wstring program_files_x86()
{
    return known(FOLDERID_ProgramFilesX86);
}

std::wstring env_vs_installer_dir()
{
    return program_files_x86() + L"\\Microsoft Visual Studio\\Installer";
}

// An empty base means the real Program Files (x86) folder, so the header's default arguments land
// in the same place as env_vs_installer_dir.
static std::wstring installer_dir_below(const std::wstring &base)
{
    return (base.empty() ? program_files_x86() : base) + L"\\Microsoft Visual Studio\\Installer";
}

bool env_write_vswhere_state(const std::string &state, const std::wstring &base)
{
    return env_write_file(installer_dir_below(base) + L"\\vswhere.state", state);
}

// Creates the folder chain, copies the test vswhere.exe and then writes its state beside it. Each
// step runs only when the one before it succeeded.
bool env_place_vswhere(const std::string &state, const std::wstring &base)
{
    std::wstring dir = installer_dir_below(base);
    return env_make_dirs(dir) && env_copy_file(env_bin_dir() + L"\\standin_vswhere.exe", dir + L"\\vswhere.exe") &&
           env_write_vswhere_state(state, base);
}

// Only the stand-in's files go; the folders too when nothing else is in them
// (the bootstrapper stand-in may have made them).
void env_remove_vswhere(const std::wstring &base)
{
    std::wstring dir = installer_dir_below(base);
    for (const wchar_t *f : {L"vswhere.exe", L"vswhere.state", L"vswhere.exe.record"})
        DeleteFileW((dir + L"\\" + f).c_str());
    // RemoveDirectoryW fails on a non-empty folder, so the Installer folder and then its parent,
    // Microsoft Visual Studio, go only when empty.
    RemoveDirectoryW(dir.c_str());
    RemoveDirectoryW(dir.substr(0, dir.rfind(L'\\')).c_str());
}

// Joins the fields with '|' after "instance=" and ends the line with a newline. For example,
// ("C:\VS", "17.0", "p", "c") gives "instance=C:\VS|17.0|p|c\n".
std::string env_vs_instance(const std::string &path, const std::string &version, const std::string &product,
                            const std::string &components)
{
    return "instance=" + path + "|" + version + "|" + product + "|" + components + "\n";
}

// ---- text and processes ----------------------------------------------------------------

std::vector<std::wstring> env_split_lines(const std::wstring &text)
{
    // Splits on CR LF only, so a lone LF stays inside its line. Text ending in CR LF yields no
    // empty last line: L"a\r\nb\r\n" gives a and b, while an empty text gives no lines.
    std::vector<std::wstring> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(L"\r\n", pos);
        if (end == std::wstring::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

std::wstring env_read_text(const std::wstring &path)
{
    std::string bytes;
    // A missing or unreadable file gives the same empty string as an empty one.
    if (!env_read_file(path, &bytes)) return L"";
    return ui_wide(bytes);
}

bool env_contains(const std::wstring &text, const std::wstring &part)
{
    return text.find(part) != std::wstring::npos;
}

bool env_process_ended(DWORD pid, DWORD timeout_ms)
{
    // Only SYNCHRONIZE access is asked for. An unknown id fails to open and returns true at once.
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h) return true; // gone already
    bool ended = WaitForSingleObject(h, timeout_ms) == WAIT_OBJECT_0;
    CloseHandle(h);
    return ended;
}

// ---- Unix symbolic links ------------------------------------------------------------------

typedef char *(CDECL *unix_name_fn)(const wchar_t *);

// Looks up the Wine export in kernel32 at run time, so on Windows itself the result is empty. The
// returned string is freed from the process heap.
std::string env_unix_name(const std::wstring &path)
{
    unix_name_fn fn = (unix_name_fn)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    if (!fn) return "";
    char *n = fn(path.c_str());
    std::string s = n ? n : "";
    HeapFree(GetProcessHeap(), 0, n);
    return s;
}

// Runs a Unix command line through /bin/sh (this Wine starts Unix programs
// from a Windows process) and waits for the mark it leaves when done: a
// dangling link cannot be seen from the Windows side.
static bool run_unix(const std::string &command)
{
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    // The marker name carries this process id, so test processes running at the same time do not
    // share one.
    std::wstring mark = std::wstring(tmp) + L"orvane-unix-" + std::to_wstring(GetCurrentProcessId()) + L".done";
    // A stale marker from an earlier call is deleted first, so only this command's touch can end
    // the wait.
    DeleteFileW(mark.c_str());
    std::string m = env_unix_name(mark);
    if (m.empty()) return false;
    // One argument for Wine's Windows-style split; the paths go in single quotes inside.
    std::wstring cmd = ui_wide("/bin/sh -c \"" + command + "; touch '" + m + "'\"");
    STARTUPINFOW si = {sizeof si};
    PROCESS_INFORMATION pi;
    // No handles are inherited and the process is not waited on; its handles close at once.
    // Completion is seen only through the marker, and the wait gives up after 10 seconds.
    if (!CreateProcessW(NULL, &cmd[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) return false;
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    bool done = ui_wait_until([&] { return env_exists(mark); }, 10000);
    DeleteFileW(mark.c_str());
    return done;
}

bool env_make_unix_link(const std::wstring &link, const std::wstring &target)
{
    std::string l = env_unix_name(link), t = env_unix_name(target);
    if (l.empty() || t.empty()) return false;
    // ln -s makes a symbolic link whose target need not exist. Both names come from env_unix_name
    // and are single-quoted for the shell.
    return run_unix("/bin/ln -s '" + t + "' '" + l + "'");
}

void env_remove_unix_link(const std::wstring &link)
{
    std::string l = env_unix_name(link);
    // rm -f keeps a missing link from being an error. Nothing runs when the path has no Unix name.
    if (!l.empty()) run_unix("/bin/rm -f '" + l + "'");
}
