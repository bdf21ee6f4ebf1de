// Finding the Build Tools with vswhere, and installing them: the question,
// the download from the loopback server (fixture vs_http), the signature
// check, the elevated start and the re-check. This program's core library
// downloads from TC_VS_URL; the vswhere and bootstrapper stand-ins stand in
// for Microsoft's programs.
#include "import_patch.h"
#include "main_window_test.h"

#include <objbase.h>

#include <shellapi.h>
#include <wininet.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

#define TOOLS "Microsoft.VisualStudio.Component.VC.Tools.x86.x64"
#define CMAKE "Microsoft.VisualStudio.Component.VC.CMake.Project"
#define BOTH TOOLS "," CMAKE
#define BUILDTOOLS "Microsoft.VisualStudio.Product.BuildTools"
#define COMMUNITY "Microsoft.VisualStudio.Product.Community"
#define FRESH_PARAMETERS                                                                                          \
    L"--add Microsoft.VisualStudio.Workload.VCTools --add Microsoft.VisualStudio.Component.VC.CMake.Project "      \
    L"--includeRecommended --passive --wait --norestart"
#define NEW_BUILDTOOLS L"C:\\Program Files (x86)\\Microsoft Visual Studio\\2022\\BuildTools"

std::string text_of(const std::wstring &path)
{
    std::string s;
    return env_read_file(path, &s) ? s : std::string();
}

// ---- ShellExecuteExW as the installer calls it ------------------------------------------
// This Wine starts a program the same way for "runas" as for any other verb
// (same token, nothing the program could see), so the call itself is watched:
// the entry in this program's import table is pointed at a spy.

// The calling thread's COM apartment: "sta", "mta" or "none".
std::string apartment()
{
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    if (FAILED(CoGetApartmentType(&type, &qualifier))) return "none";
    return type == APTTYPE_STA || type == APTTYPE_MAINSTA ? "sta" : "mta";
}

struct ShellCall {
    std::wstring verb, file, params, dir;
    int show;
    ULONG mask;
    HWND owner;
    std::string apartment; // of the calling thread, during the call
};
std::vector<ShellCall> g_shell_calls;
bool g_decline_elevation = false;
BOOL(WINAPI *g_real_shell_execute)(SHELLEXECUTEINFOW *);

BOOL WINAPI spy_shell_execute(SHELLEXECUTEINFOW *sei)
{
    g_shell_calls.push_back({sei->lpVerb ? sei->lpVerb : L"<none>", sei->lpFile ? sei->lpFile : L"",
                             sei->lpParameters ? sei->lpParameters : L"<none>",
                             sei->lpDirectory ? sei->lpDirectory : L"<none>", sei->nShow, sei->fMask, sei->hwnd,
                             apartment()});
    if (g_decline_elevation) { // what the shell reports when the user says No
        SetLastError(ERROR_CANCELLED);
        return FALSE;
    }
    return g_real_shell_execute(sei);
}

void install_shell_spy()
{
    // For the whole program: every test of it watches the shell.
    static import_patch spy("shell32.dll", "ShellExecuteExW", (void *)spy_shell_execute);
    ASSERT_NE(spy.slot, (void **)NULL);
    g_real_shell_execute = (BOOL(WINAPI *)(SHELLEXECUTEINFOW *))spy.old;
}

// ---- COM on the worker ----------------------------------------------------------------------
// What Windows' URL monikers and shell need cannot be seen under Wine, which
// downloads and starts programs as well without an apartment; so the steps
// of one worker thread are recorded with the apartment it was in: the
// CoInitializeEx calls (import table), the download (URLDownloadToFileW is
// looked up with GetProcAddress, whose import-table entry hands out a spy),
// the elevated start and the job assignment that comes right before the wait.

DWORD g_watched_thread;
std::vector<std::string> g_com_steps;
decltype(&CoInitializeEx) g_real_coinit;
decltype(&GetProcAddress) g_real_get_proc;
decltype(&AssignProcessToJobObject) g_real_assign;
HRESULT(WINAPI *g_real_download)(LPUNKNOWN, LPCWSTR, LPCWSTR, DWORD, LPVOID);

bool watched()
{
    return GetCurrentThreadId() == g_watched_thread;
}

HRESULT WINAPI spy_coinit(LPVOID reserved, DWORD flags)
{
    if (watched()) g_com_steps.push_back("CoInitializeEx(" + std::to_string(flags) + ")");
    return g_real_coinit(reserved, flags);
}

HRESULT WINAPI spy_download(LPUNKNOWN caller, LPCWSTR url, LPCWSTR file, DWORD reserved, LPVOID status)
{
    if (watched()) g_com_steps.push_back("download in " + apartment());
    return g_real_download(caller, url, file, reserved, status);
}

FARPROC WINAPI spy_get_proc(HMODULE module, LPCSTR name)
{
    FARPROC real = g_real_get_proc(module, name);
    if (real && (ULONG_PTR)name > 0xFFFF && strcmp(name, "URLDownloadToFileW") == 0) {
        g_real_download = (decltype(g_real_download))real;
        return (FARPROC)spy_download;
    }
    return real;
}

BOOL WINAPI spy_assign(HANDLE job, HANDLE process)
{
    if (watched()) g_com_steps.push_back("job assignment in " + apartment());
    return g_real_assign(job, process);
}

struct ComSpies {
    import_patch coinit{"ole32.dll", "CoInitializeEx", (void *)spy_coinit};
    import_patch get_proc{"kernel32.dll", "GetProcAddress", (void *)spy_get_proc};
    import_patch assign{"kernel32.dll", "AssignProcessToJobObject", (void *)spy_assign};
    ComSpies()
    {
        g_real_coinit = (decltype(g_real_coinit))coinit.old;
        g_real_get_proc = (decltype(g_real_get_proc))get_proc.old;
        g_real_assign = (decltype(g_real_assign))assign.old;
        g_com_steps.clear();
    }
    bool ready() const { return coinit.slot && get_proc.slot && assign.slot; }
};

// ---- GetDiskFreeSpaceExW as the installer calls it --------------------------------------
// The free space of the system drive is whatever the spy reports.

ULONGLONG g_reported_free;
std::vector<std::wstring> g_space_roots; // the roots asked about, in order

BOOL WINAPI spy_free_space(LPCWSTR root, PULARGE_INTEGER avail, PULARGE_INTEGER total, PULARGE_INTEGER free)
{
    g_space_roots.push_back(root ? root : L"<none>");
    for (PULARGE_INTEGER p : {avail, total, free})
        if (p) p->QuadPart = g_reported_free;
    return TRUE;
}

void install_space_spy()
{
    static bool done = false;
    if (done) return;
    void **slot = import_slot("kernel32.dll", "GetDiskFreeSpaceExW");
    ASSERT_NE(slot, (void **)NULL);
    DWORD old;
    ASSERT_TRUE(VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old));
    *slot = (void *)spy_free_space;
    VirtualProtect(slot, sizeof *slot, old, &old);
    done = true;
}

#define GIB (1024ULL * 1024 * 1024)

// ---- fixture ------------------------------------------------------------------------------

class BuildTools : public MainWindowTest {
protected:
    std::wstring scratch, boot_record;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowTest::SetUp());
        install_shell_spy();
        install_space_spy();
        g_reported_free = 1024 * GIB; // plenty, unless a test says otherwise
        g_space_roots.clear();
        g_shell_calls.clear();
        g_decline_elevation = false;
        env_remove_vswhere();
        serve(NULL);
        DeleteUrlCacheEntryW(TC_VS_URL);
        DeleteFileW(http(L"requests.log").c_str());
        remove_downloads();
        scratch = env_scratch(L"buildtools");
        boot_record = scratch + L"\\bootstrapper.record";
        SetEnvironmentVariableW(L"ORVANE_BOOT_RECORD", boot_record.c_str());
        SetEnvironmentVariableW(L"ORVANE_STANDIN_VSWHERE", (env_bin_dir() + L"\\standin_vswhere.exe").c_str());
        SetEnvironmentVariableW(L"ORVANE_BOOT_INSTALL", L"1");
        SetEnvironmentVariableW(L"ORVANE_BOOT_EXIT", NULL);
        g_job = create_job();
    }

    void TearDown() override
    {
        env_remove_vswhere();
        serve(NULL);
        remove_downloads();
        DeleteUrlCacheEntryW(TC_VS_URL); // the download's copy in the Internet cache
        for (const wchar_t *v : {L"ORVANE_BOOT_RECORD", L"ORVANE_STANDIN_VSWHERE", L"ORVANE_BOOT_INSTALL",
                                 L"ORVANE_BOOT_EXIT"})
            SetEnvironmentVariableW(v, NULL);
        MainWindowTest::TearDown();
    }

    static std::wstring http(const wchar_t *name) { return std::wstring(TC_HTTP_DIR) + L"\\" + name; }

    // The file the server hands out as the bootstrapper; none: the download fails.
    static void serve(const wchar_t *variant)
    {
        DeleteFileW(http(L"vs_BuildTools.exe").c_str());
        if (variant)
            ASSERT_TRUE(env_copy_file(std::wstring(TC_SIGNED_DIR) + L"\\" + variant, http(L"vs_BuildTools.exe")));
    }

    static std::wstring temp_folder()
    {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        return tmp;
    }

    static std::vector<std::wstring> matching(const std::wstring &folder, const std::wstring &pattern)
    {
        std::vector<std::wstring> found;
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((folder + pattern).c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do found.push_back(folder + fd.cFileName);
            while (FindNextFileW(h, &fd));
            FindClose(h);
        }
        return found;
    }

    // Downloads left in the temporary folder: download folders with what is
    // in them, and downloads of this process beside them.
    static std::vector<std::wstring> downloads()
    {
        std::wstring tmp = temp_folder();
        std::vector<std::wstring> found =
            matching(tmp, L"vs_BuildTools_orvane_" + std::to_wstring(GetCurrentProcessId()) + L"_*.exe");
        for (const std::wstring &d : matching(tmp, L"orvane-vs-*")) {
            found.push_back(d);
            for (const std::wstring &f : matching(d + L"\\", L"*.*"))
                if (f.back() != L'.') found.push_back(f);
        }
        return found;
    }
    static void remove_downloads()
    {
        std::vector<std::wstring> found = downloads();
        for (auto f = found.rbegin(); f != found.rend(); ++f)
            if (!DeleteFileW(f->c_str())) RemoveDirectoryW(f->c_str());
    }

    // install_vs as the worker calls it, with the question answered. The
    // worker's steps are watched (g_watched_thread); in_mta: the thread is in
    // the multithreaded apartment before; after: the one it is left in.
    BOOL install(int answer, std::wstring *vs, ui_msgbox *box = NULL, bool in_mta = false, std::string *after = NULL)
    {
        wchar_t out[PATH_CAP];
        wmemset(out, L'?', PATH_CAP);
        out[PATH_CAP - 1] = 0;
        BOOL ok = FALSE;
        ui_msgbox seen;
        HANDLE answered;
        ui_answer_later(GetCurrentProcessId(), answer, &seen, &answered);
        EXPECT_TRUE(as_worker(
            [&] {
                HRESULT pre = in_mta ? CoInitializeEx(NULL, COINIT_MULTITHREADED) : E_FAIL;
                g_watched_thread = GetCurrentThreadId();
                ok = install_vs(out, PATH_CAP);
                g_watched_thread = 0;
                if (after) *after = apartment();
                if (SUCCEEDED(pre)) CoUninitialize();
            },
            90000));
        EXPECT_EQ(WaitForSingleObject(answered, 30000), WAIT_OBJECT_0) << "no question was asked";
        CloseHandle(answered);
        if (box) *box = seen;
        *vs = out;
        return ok;
    }

    std::string boot() const { return text_of(boot_record); }
};

// ---- finding an instance ----------------------------------------------------------------

TEST(VswherePath, FollowsProgramFilesX86)
{
    wchar_t saved[MAX_PATH];
    DWORD had = GetEnvironmentVariableW(L"ProgramFiles(x86)", saved, MAX_PATH);
    struct {
        const wchar_t *value;
        const wchar_t *path;
    } cases[] = {
        {L"D:\\PF86", L"D:\\PF86\\Microsoft Visual Studio\\Installer\\vswhere.exe"},
        {L"E:\\Program Files (x86)", L"E:\\Program Files (x86)\\Microsoft Visual Studio\\Installer\\vswhere.exe"},
        {NULL, L"C:\\Program Files (x86)\\Microsoft Visual Studio\\Installer\\vswhere.exe"},
    };
    for (const auto &c : cases) {
        SetEnvironmentVariableW(L"ProgramFiles(x86)", c.value);
        wchar_t out[MAX_PATH];
        vswhere_path(out, MAX_PATH);
        EXPECT_EQ(std::wstring(out), c.path);
    }
    // Longer than any folder could be: the standard place, not a cut-off path.
    std::wstring huge = L"D:\\" + std::wstring(300, L'x');
    SetEnvironmentVariableW(L"ProgramFiles(x86)", huge.c_str());
    wchar_t out[MAX_PATH];
    vswhere_path(out, MAX_PATH);
    EXPECT_EQ(std::wstring(out), L"C:\\Program Files (x86)\\Microsoft Visual Studio\\Installer\\vswhere.exe");
    SetEnvironmentVariableW(L"ProgramFiles(x86)", had ? saved : NULL);
}

TEST_F(BuildTools, FindVsTakesTheFirstVisualStudio2022WithBothComponents)
{
    struct {
        const char *what;
        std::string state;
        const wchar_t *found; // NULL: none
    } cases[] = {
        {"Build Tools 2022 with both", env_vs_instance("C:\\BT", "17.9.34607.119", BUILDTOOLS, BOTH), L"C:\\BT"},
        {"Community 2022 with both", env_vs_instance("C:\\VS\\Community", "17.14.2", COMMUNITY, BOTH),
         L"C:\\VS\\Community"},
        {"Build Tools without the CMake part", env_vs_instance("C:\\BT", "17.9.1", BUILDTOOLS, TOOLS), NULL},
        {"Build Tools without components", env_vs_instance("C:\\BT", "17.9.1", BUILDTOOLS, ""), NULL},
        {"version 16", env_vs_instance("C:\\VS2019", "16.11.5", BUILDTOOLS, BOTH), NULL},
        {"version 18", env_vs_instance("C:\\VS2026", "18.0.1", COMMUNITY, BOTH), NULL},
        {"exactly 17.0", env_vs_instance("C:\\VS17", "17.0", BUILDTOOLS, BOTH), L"C:\\VS17"},
        {"two instances", env_vs_instance("C:\\First", "17.4.0", COMMUNITY, BOTH) +
                              env_vs_instance("C:\\Second", "17.9.0", BUILDTOOLS, BOTH),
         L"C:\\First"},
        {"only the second usable", env_vs_instance("C:\\Old", "16.0", COMMUNITY, BOTH) +
                                       env_vs_instance("C:\\New Tools", "17.9.0", BUILDTOOLS, BOTH),
         L"C:\\New Tools"},
        {"vswhere fails", "exit=1\n" + env_vs_instance("C:\\BT", "17.9.1", BUILDTOOLS, BOTH), NULL},
        {"no instance at all", "", NULL},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(env_place_vswhere(c.state));
        SetWindowTextW(g_log, L"");
        wchar_t out[PATH_CAP] = L"junk";
        BOOL found = find_vs(out, PATH_CAP);
        ui_pump();
        EXPECT_EQ(found != FALSE, c.found != NULL) << c.what;
        EXPECT_EQ(std::wstring(out), c.found ? c.found : L"") << c.what;
        if (c.found) EXPECT_EQ(log_lines().at(0), c.found) << c.what; // the log shows what vswhere said
    }
    std::string r = text_of(env_vs_installer_dir() + L"\\vswhere.exe.record");
    EXPECT_NE(r.find("cmdline=\"" + ui_utf8(env_vs_installer_dir()) +
                     "\\vswhere.exe\" -nologo -version [17.0,18.0) -products * -requires " TOOLS " " CMAKE
                     " -property installationPath\n"),
              std::string::npos)
        << r;
}

TEST_F(BuildTools, FindVsWithoutVswhereFindsNothingAndLogsNothing)
{
    wchar_t out[PATH_CAP] = L"junk";
    EXPECT_FALSE(find_vs(out, PATH_CAP));
    ui_pump();
    EXPECT_EQ(std::wstring(out), L"");
    EXPECT_EQ(log_lines(), std::vector<std::wstring>{});
}

// A vswhere.exe that is there but cannot start (damaged, blocked) is named in
// the log with the Windows error, and counts as finding nothing.
TEST_F(BuildTools, FindVsWithAVswhereThatCannotStartSaysWhyAndFindsNothing)
{
    ASSERT_TRUE(env_place_vswhere(env_vs_instance("C:\\BT", "17.9.1", BUILDTOOLS, BOTH)));
    std::wstring exe = env_vs_installer_dir() + L"\\vswhere.exe";
    ASSERT_TRUE(env_write_file(exe, "This is no program.\n"));
    wchar_t out[PATH_CAP] = L"junk";
    EXPECT_FALSE(find_vs(out, PATH_CAP));
    ui_pump();
    EXPECT_EQ(std::wstring(out), L"");
    std::vector<std::wstring> lines = log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], L"Could not start " + exe + L" (Windows error 193)."); // ERROR_BAD_EXE_FORMAT
}

TEST_F(BuildTools, FindVsLooksUnderProgramFilesX86OrTheStandardFolder)
{
    std::wstring other = env_scratch(L"buildtools-pf86");
    ASSERT_TRUE(env_place_vswhere(env_vs_instance("C:\\Standard", "17.9.0", BUILDTOOLS, BOTH)));
    ASSERT_TRUE(env_place_vswhere(env_vs_instance("C:\\Elsewhere", "17.9.0", BUILDTOOLS, BOTH), other));
    wchar_t saved[MAX_PATH];
    DWORD had = GetEnvironmentVariableW(L"ProgramFiles(x86)", saved, MAX_PATH);
    wchar_t out[PATH_CAP];

    SetEnvironmentVariableW(L"ProgramFiles(x86)", other.c_str());
    EXPECT_TRUE(find_vs(out, PATH_CAP));
    EXPECT_EQ(std::wstring(out), L"C:\\Elsewhere");
    SetEnvironmentVariableW(L"ProgramFiles(x86)", NULL);
    EXPECT_TRUE(find_vs(out, PATH_CAP));
    EXPECT_EQ(std::wstring(out), L"C:\\Standard");

    SetEnvironmentVariableW(L"ProgramFiles(x86)", had ? saved : NULL);
    env_remove_vswhere(other);
}

// ---- installing ---------------------------------------------------------------------------

// The bootstrapper is put into the window's job (the call stays), but that
// holds only under Wine, where "runas" starts an ordinary process. On Windows
// our medium-integrity process may not put an elevated process into its job
// (access denied), so closing the window does not end Microsoft's installer:
// the safer outcome for a half-done Visual Studio install. Nothing here claims
// that the bootstrapper ends with the window.
TEST_F(BuildTools, FreshInstallAsksDownloadsChecksRunsElevatedAndFindsIt)
{
    BOOL in_job = TRUE;
    ASSERT_TRUE(IsProcessInJob(GetCurrentProcess(), NULL, &in_job));
    ASSERT_FALSE(in_job) << "the test program itself must not be in a job";
    serve(L"microsoft.exe");

    std::wstring vs;
    ui_msgbox box;
    EXPECT_TRUE(install(IDYES, &vs, &box));
    EXPECT_EQ(vs, NEW_BUILDTOOLS);

    EXPECT_EQ(box.caption, APP_NAME);
    EXPECT_EQ(box.text, L"Microsoft's compiler is missing (Visual Studio 2022 Build Tools, the C++ part).\n\nThe "
                        L"installer will download it from Microsoft (several GB) and install it. Windows will ask "
                        L"for administrator permission once. It can take a while.\n\nBy continuing you accept "
                        L"Microsoft's license:\nhttps://visualstudio.microsoft.com/license-terms/\n\nContinue?");
    EXPECT_EQ(box.icon, MB_ICONQUESTION);
    EXPECT_EQ(box.buttons, (std::vector<int>{IDYES, IDNO}));

    EXPECT_EQ(log_lines(), (std::vector<std::wstring>{L"Microsoft's installer downloaded and signed by Microsoft.",
                                                       L"Microsoft's installer finished (code 0).", NEW_BUILDTOOLS}))
        << joined(log_lines());
    EXPECT_EQ(ui_text(g_status), L"Installing Microsoft's compiler (it shows its own window; this can take a while)…");
    EXPECT_EQ(text_of(http(L"requests.log")), "/vs_BuildTools.exe\n");

    // Started once, elevated, with the fresh-install parameters.
    ASSERT_EQ(g_shell_calls.size(), 1u);
    const ShellCall &call = g_shell_calls[0];
    EXPECT_EQ(call.verb, L"runas");
    EXPECT_EQ(call.params, FRESH_PARAMETERS);
    EXPECT_EQ(call.dir, L"<none>");
    EXPECT_EQ(call.show, SW_SHOWNORMAL);
    // Owned by the window, so that Windows brings the administrator prompt to
    // the front instead of flashing it in the taskbar (Wine shows no prompt);
    // no error box of the shell's own.
    EXPECT_EQ(call.owner, g_wnd);
    EXPECT_NE(call.owner, (HWND)NULL);
    const ULONG mask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    EXPECT_EQ(call.mask & mask, mask);
    // In a new folder of its own under the temporary folder, named by 128
    // random bits.
    std::wstring tmp = temp_folder();
    std::wregex name(L"orvane-vs-[0-9a-f]{32}\\\\vs_BuildTools_orvane_" + std::to_wstring(GetCurrentProcessId()) +
                     L"_[0-9]+\\.exe");
    EXPECT_EQ(call.file.substr(0, tmp.size()), tmp);
    EXPECT_TRUE(std::regex_match(call.file.substr(tmp.size()), name)) << ui_utf8(call.file);

    // What the bootstrapper saw while it ran: its parameters, and a file that
    // nobody could change, move or delete; and, under Wine only, the job.
    std::string r = boot();
    EXPECT_NE(r.find("self=" + ui_utf8(call.file) + "\n"), std::string::npos) << r;
    EXPECT_NE(r.find("args=" + ui_utf8(FRESH_PARAMETERS) + "\n"), std::string::npos) << r;
    EXPECT_NE(r.find("in_job=1\n"), std::string::npos) << r; // Wine; Windows refuses the assignment
    for (const char *line : {"self_write=denied", "self_move=denied", "self_delete=denied", "self_read=allowed"})
        EXPECT_NE(r.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << r;
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION acct;
    ASSERT_TRUE(QueryInformationJobObject(g_job, JobObjectBasicAccountingInformation, &acct, sizeof acct, NULL));
    EXPECT_GE(acct.TotalProcesses, 1u);
    EXPECT_FALSE(env_exists(call.file)) << "the download is deleted afterwards";
    EXPECT_FALSE(env_exists(call.file.substr(0, call.file.rfind(L'\\')))) << "and its folder";
}

// A DLL that another program left in the temporary folder is not beside the
// bootstrapper: it runs from a folder of its own, which goes afterwards.
TEST_F(BuildTools, ADllPlantedInTheTemporaryFolderIsNotLoaded)
{
    std::wstring tmp = temp_folder(), planted = tmp + L"orvane_planted.dll";
    ASSERT_TRUE(env_copy_file(env_bin_dir() + L"\\libstandin_library.dll", planted));
    std::vector<std::wstring> folders;
    for (int round = 0; round < 2; round++) {
        env_remove_vswhere();
        DeleteFileW(boot_record.c_str());
        g_shell_calls.clear();
        serve(L"microsoft.exe");
        std::wstring vs;
        EXPECT_TRUE(install(IDYES, &vs));
        ASSERT_EQ(g_shell_calls.size(), 1u);
        std::wstring file = g_shell_calls[0].file, folder = file.substr(0, file.rfind(L'\\'));
        folders.push_back(folder);

        std::string r = boot();
        EXPECT_NE(r.find("self_dir=" + ui_utf8(folder) + "\n"), std::string::npos) << r;
        EXPECT_EQ(folder.substr(0, tmp.size()), tmp);
        EXPECT_EQ(folder.find(L'\\', tmp.size()), std::wstring::npos) << "directly under the temporary folder";
        EXPECT_NE(r.find("planted=absent\n"), std::string::npos) << r;
        EXPECT_EQ(r.find("orvane_planted"), std::string::npos) << "loaded from the temporary folder\n" << r;
        EXPECT_NE(r.find("module="), std::string::npos) << "the stand-in lists its modules\n" << r;
        EXPECT_FALSE(env_exists(folder)) << "the folder goes afterwards";
    }
    EXPECT_NE(folders[0], folders[1]) << "a new name every time";
    EXPECT_TRUE(DeleteFileW(planted.c_str()));
}

// The download's path in a temporary folder too long for it: refused with
// the download-failed message, nothing downloaded, nothing made.
TEST_F(BuildTools, ATemporaryFolderTooLongForTheDownloadGivesTheDownloadFailedMessage)
{
    serve(L"microsoft.exe");
    std::wstring base = env_scratch(L"buildtools-long-temp");
    wchar_t saved_tmp[MAX_PATH], saved_temp[MAX_PATH];
    DWORD had_tmp = GetEnvironmentVariableW(L"TMP", saved_tmp, MAX_PATH);
    DWORD had_temp = GetEnvironmentVariableW(L"TEMP", saved_temp, MAX_PATH);
    struct {
        const char *what;
        size_t length; // of the temporary folder, without its trailing backslash
    } cases[] = {
        {"no room for the folder", 230},
        {"room for the folder, not for the file", 205},
    };
    for (const auto &c : cases) {
        SetWindowTextW(g_log, L"");
        std::wstring long_tmp = base + L"\\" + std::wstring(c.length - base.size() - 1, L't');
        ASSERT_EQ(long_tmp.size(), c.length);
        ASSERT_TRUE(env_make_dirs(long_tmp)) << c.what;
        SetEnvironmentVariableW(L"TMP", long_tmp.c_str());
        SetEnvironmentVariableW(L"TEMP", long_tmp.c_str());
        std::wstring vs;
        EXPECT_FALSE(install(IDYES, &vs)) << c.what;
        SetEnvironmentVariableW(L"TMP", had_tmp ? saved_tmp : NULL);
        SetEnvironmentVariableW(L"TEMP", had_temp ? saved_temp : NULL);
        std::vector<std::wstring> lines = log_lines();
        ASSERT_EQ(lines.size(), 1u) << c.what << "\n" << joined(lines);
        std::wregex message(L"Could not download " + std::wstring(TC_VS_URL) +
                            L" \\(error 0x[0-9A-F]{8}\\)\\. Is there Internet\\?");
        EXPECT_TRUE(std::regex_match(lines[0], message)) << ui_utf8(lines[0]);
        EXPECT_EQ(lines[0].find(L"0x00000000"), std::wstring::npos);
        EXPECT_TRUE(matching(long_tmp + L"\\", L"*.*").size() == 2) << c.what << ": something was made"; // . and ..
        env_remove_tree(long_tmp);
    }
    EXPECT_EQ(text_of(http(L"requests.log")), "");
    EXPECT_TRUE(g_shell_calls.empty());
}

TEST_F(BuildTools, OnlyAnExistingBuildTools2022IsModified)
{
    std::wstring existing = env_scratch(L"buildtools-existing") + L"\\VS 2022\\Build Tools";
    ASSERT_TRUE(env_make_dirs(existing));
    struct {
        const char *what;
        std::string state;
        std::wstring params;
        std::wstring found;
    } cases[] = {
        {"Build Tools 2022 without the C++ part",
         env_vs_instance(ui_utf8(existing), "17.9.1", BUILDTOOLS, "Microsoft.VisualStudio.Component.Roslyn"),
         L"modify --installPath \"" + existing + L"\" " FRESH_PARAMETERS, existing},
        {"Community 2022 without the C++ part", env_vs_instance("C:\\VS\\Community", "17.9.1", COMMUNITY, ""),
         FRESH_PARAMETERS, NEW_BUILDTOOLS},
        {"Build Tools 2019 only", env_vs_instance("C:\\VS2019\\BT", "16.11.5", BUILDTOOLS, BOTH), FRESH_PARAMETERS,
         NEW_BUILDTOOLS},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(env_place_vswhere(c.state));
        DeleteFileW(boot_record.c_str());
        g_shell_calls.clear();
        serve(L"microsoft.exe");
        std::wstring vs;
        EXPECT_TRUE(install(IDYES, &vs)) << c.what;
        EXPECT_EQ(vs, c.found) << c.what;
        ASSERT_EQ(g_shell_calls.size(), 1u) << c.what;
        EXPECT_EQ(g_shell_calls[0].params, c.params) << c.what;
        EXPECT_NE(boot().find("args=" + ui_utf8(c.params) + "\n"), std::string::npos) << c.what << "\n" << boot();
    }
}

TEST_F(BuildTools, TheExitCodeIsReportedAndTheRecheckDecides)
{
    struct {
        const wchar_t *exit;
        const wchar_t *install;
        BOOL result;
        std::vector<std::wstring> lines;
    } cases[] = {
        {L"3010", L"1", TRUE,
         {L"Microsoft's installer downloaded and signed by Microsoft.", L"Microsoft's installer finished (code 3010).",
          L"Microsoft recommends restarting the PC later; continuing.", NEW_BUILDTOOLS}},
        {L"1", L"1", TRUE,
         {L"Microsoft's installer downloaded and signed by Microsoft.", L"Microsoft's installer finished (code 1).",
          NEW_BUILDTOOLS}},
        {L"0", L"0", FALSE,
         {L"Microsoft's installer downloaded and signed by Microsoft.", L"Microsoft's installer finished (code 0).",
          L"Visual Studio 2022's C++ compiler still not found."}},
    };
    for (const auto &c : cases) {
        env_remove_vswhere();
        SetWindowTextW(g_log, L"");
        SetEnvironmentVariableW(L"ORVANE_BOOT_EXIT", c.exit);
        SetEnvironmentVariableW(L"ORVANE_BOOT_INSTALL", c.install);
        serve(L"microsoft.exe");
        std::wstring vs;
        EXPECT_EQ(install(IDYES, &vs), c.result) << ui_utf8(c.exit);
        EXPECT_EQ(log_lines(), c.lines) << joined(log_lines());
        EXPECT_EQ(vs, c.result ? NEW_BUILDTOOLS : L"") << ui_utf8(c.exit);
        EXPECT_EQ(downloads(), std::vector<std::wstring>{});
    }
}

TEST_F(BuildTools, AnswerNoDownloadsNothingAndSaysNothing)
{
    serve(L"microsoft.exe");
    struct {
        UiLanguage lang;
        const wchar_t *question;
    } cases[] = {
        {UI_EN, L"Microsoft's compiler is missing (Visual Studio 2022 Build Tools, the C++ part).\n\nThe installer "
                L"will download it from Microsoft (several GB) and install it. Windows will ask for administrator "
                L"permission once. It can take a while.\n\nBy continuing you accept Microsoft's license:\n"
                L"https://visualstudio.microsoft.com/license-terms/\n\nContinue?"},
        {UI_ES, L"Falta el compilador de Microsoft (Visual Studio 2022 Build Tools, la parte de C++).\n\nEl "
                L"instalador lo descargará de Microsoft (varios GB) y lo instalará. Windows te pedirá permiso de "
                L"administrador una vez. Puede tardar bastante.\n\nAl continuar aceptas la licencia de Microsoft:\n"
                L"https://visualstudio.microsoft.com/license-terms/\n\n¿Continuar?"},
    };
    for (const auto &c : cases) {
        g_lang = c.lang;
        std::wstring vs;
        ui_msgbox box;
        EXPECT_FALSE(install(IDNO, &vs, &box));
        EXPECT_EQ(box.text, c.question);
        EXPECT_EQ(box.caption, APP_NAME);
    }
    EXPECT_EQ(log_lines(), std::vector<std::wstring>{});
    EXPECT_EQ(text_of(http(L"requests.log")), "");
    EXPECT_EQ(downloads(), std::vector<std::wstring>{});
    EXPECT_TRUE(g_shell_calls.empty());
}

TEST_F(BuildTools, AFailedDownloadGivesTheAddressAndTheErrorCode)
{
    serve(NULL); // the server sends the request where nothing answers
    std::wstring vs;
    EXPECT_FALSE(install(IDYES, &vs));
    std::vector<std::wstring> lines = log_lines();
    ASSERT_EQ(lines.size(), 1u) << joined(lines);
    std::wregex message(L"Could not download " + std::wstring(TC_VS_URL) +
                        L" \\(error 0x[0-9A-F]{8}\\)\\. Is there Internet\\?");
    EXPECT_TRUE(std::regex_match(lines[0], message)) << ui_utf8(lines[0]);
    EXPECT_EQ(lines[0].find(L"0x00000000"), std::wstring::npos) << "a failure reported as code 0";
    EXPECT_EQ(ui_text(g_status), L"Downloading Microsoft's installer…");
    EXPECT_TRUE(g_shell_calls.empty());
    EXPECT_EQ(downloads(), std::vector<std::wstring>{});
}

// Refused, deleted, never started; the line after the refusal says why, so a
// broken download can be told from one that was replaced.
TEST_F(BuildTools, ADownloadNotSignedByMicrosoftIsDeletedAndNeverStarted)
{
    struct {
        const wchar_t *variant;
        UiLanguage lang;
        const wchar_t *refusal, *why;
    } cases[] = {
        {L"microsoft_case.exe", UI_EN, L"The downloaded file is not signed by Microsoft; not running it.",
         L"Reason: it is signed by \"Microsoft corporation\", not by Microsoft Corporation."},
        {L"microsoft_nul.exe", UI_EN, L"The downloaded file is not signed by Microsoft; not running it.",
         L"Reason: it is signed by \"Microsoft Corporation\uFFFDEvil Inc\", not by Microsoft Corporation."},
        {L"other.exe", UI_EN, L"The downloaded file is not signed by Microsoft; not running it.",
         L"Reason: it is signed by \"Other Corp\", not by Microsoft Corporation."},
        {L"other.exe", UI_DE, L"Die heruntergeladene Datei ist nicht von Microsoft signiert; sie wird nicht ausgeführt.",
         L"Grund: Sie ist von „Other Corp“ signiert, nicht von Microsoft Corporation."},
        {L"unsigned.exe", UI_EN, L"The downloaded file is not signed by Microsoft; not running it.",
         L"Reason: the file has no signature."},
        {L"unsigned.exe", UI_ES, L"El archivo descargado no tiene la firma de Microsoft; no lo ejecuto.",
         L"Motivo: el archivo no tiene firma."},
        {L"tampered.exe", UI_EN, L"The downloaded file is not signed by Microsoft; not running it.",
         L"Reason: the signature does not verify (WinVerifyTrust 0x80096010)."}, // TRUST_E_BAD_DIGEST
    };
    for (const auto &c : cases) {
        g_lang = c.lang;
        SetWindowTextW(g_log, L"");
        serve(c.variant);
        std::wstring vs;
        EXPECT_FALSE(install(IDYES, &vs)) << ui_utf8(c.variant);
        EXPECT_EQ(log_lines(), (std::vector<std::wstring>{c.refusal, c.why}))
            << ui_utf8(c.variant) << "\n" << joined(log_lines());
        EXPECT_EQ(downloads(), std::vector<std::wstring>{}) << ui_utf8(c.variant);
    }
    EXPECT_TRUE(g_shell_calls.empty());
    EXPECT_EQ(boot(), "");
}

TEST_F(BuildTools, ADeclinedAdministratorPromptReleasesAndDeletesTheDownload)
{
    serve(L"microsoft.exe");
    g_decline_elevation = true;
    std::wstring vs;
    EXPECT_FALSE(install(IDYES, &vs));
    // The Windows error follows the message: 1223 is a declined prompt.
    EXPECT_EQ(log_lines(), (std::vector<std::wstring>{
                               L"Microsoft's installer downloaded and signed by Microsoft.",
                               L"Could not start Microsoft's installer (did you decline the administrator prompt?).",
                               L"Windows error 1223."}))
        << joined(log_lines());
    ASSERT_EQ(g_shell_calls.size(), 1u);
    EXPECT_EQ(g_shell_calls[0].verb, L"runas");
    EXPECT_EQ(g_shell_calls[0].owner, g_wnd);
    // Deleting works only once the lock is closed.
    EXPECT_EQ(downloads(), std::vector<std::wstring>{});
    EXPECT_EQ(boot(), "");
}

// ---- COM on the worker ----------------------------------------------------------------------

TEST_F(BuildTools, TheWorkerIsInAnApartmentForTheDownloadAndTheStartButNotForTheWait)
{
    ComSpies spies;
    ASSERT_TRUE(spies.ready());
    const std::string init =
        "CoInitializeEx(" + std::to_string(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE) + ")";
    struct {
        const char *what;
        bool in_mta; // the worker's own apartment before
        std::vector<std::string> steps;
        std::string start_in, after;
    } cases[] = {
        // Made for the download and again for the start; gone before the wait
        // (the job assignment comes right before it) and at the end. The last
        // assignment is vswhere's re-check.
        {"a worker without COM", false,
         {init, "download in sta", init, "job assignment in none", "job assignment in none"}, "sta", "none"},
        // A thread in another apartment keeps it: nothing is ended that this
        // code did not begin.
        {"a worker in the multithreaded apartment", true,
         {init, "download in mta", init, "job assignment in mta", "job assignment in mta"}, "mta", "mta"},
    };
    for (const auto &c : cases) {
        env_remove_vswhere();
        serve(L"microsoft.exe");
        g_shell_calls.clear();
        g_com_steps.clear();
        std::wstring vs;
        std::string after;
        EXPECT_TRUE(install(IDYES, &vs, NULL, c.in_mta, &after)) << c.what;
        EXPECT_EQ(g_com_steps, c.steps) << c.what;
        ASSERT_EQ(g_shell_calls.size(), 1u) << c.what;
        EXPECT_EQ(g_shell_calls[0].apartment, c.start_in) << c.what;
        EXPECT_EQ(after, c.after) << c.what;
    }
}

// The signature test-and-open mode runs on a thread of its own with no COM;
// it makes an apartment for the start and ends it before the wait.
TEST_F(BuildTools, TheSignatureModeStartsTheProgramInAnApartment)
{
    std::wstring file = scratch + L"\\signed program.exe";
    ASSERT_TRUE(env_copy_file(std::wstring(TC_SIGNED_DIR) + L"\\microsoft.exe", file));
    SetEnvironmentVariableW(L"ORVANE_BOOT_INSTALL", NULL);
    SetEnvironmentVariableW(L"ORVANE_BOOT_EXIT", L"5");
    int code = -1;
    std::string after;
    EXPECT_TRUE(as_worker(
        [&] {
            code = signature_mode(file.c_str(), TRUE);
            after = apartment();
        },
        60000));
    EXPECT_EQ(code, 5);
    ASSERT_EQ(g_shell_calls.size(), 1u);
    EXPECT_EQ(g_shell_calls[0].apartment, "sta");
    EXPECT_EQ(g_shell_calls[0].mask & SEE_MASK_FLAG_NO_UI, (ULONG)SEE_MASK_FLAG_NO_UI);
    EXPECT_EQ(after, "none");
    EXPECT_NE(boot().find("args=\n"), std::string::npos) << boot();
    EXPECT_TRUE(DeleteFileW(file.c_str()));
}

// ---- vswhere's answer on its way into the elevated command line ------------------------------

TEST(VswhereAnswer, OnlyAFullPathOfARealFolderWithoutQuotesPasses)
{
    std::wstring real = env_scratch(L"vswhere-answer") + L"\\Build Tools";
    ASSERT_TRUE(env_make_dirs(real));
    std::wstring file = real + L"\\file.txt";
    ASSERT_TRUE(env_write_file(file, "not a folder"));
    struct {
        const char *what;
        std::wstring answer;
        const wchar_t *path; // NULL: no usable answer
        bool logged;         // refused with a log line (an empty answer is just "none")
    } cases[] = {
        {"a real folder", real + L"\n", real.c_str(), false},
        {"the first of two", real + L"\nC:\\Other\n", real.c_str(), false},
        {"a real folder, trailing backslash", real + L"\\\n", real.c_str(), false},
        {"without a line end", real, real.c_str(), false},
        {"nothing", L"", NULL, false},
        {"an empty first line", L"\n" + real, NULL, false},
        {"a quote", real + L"\" --add evil \"\n", NULL, true},
        {"a quote only", L"\"\n", NULL, true},
        {"two trailing backslashes", real + L"\\\\\n", NULL, true},
        {"trailing backslash, no folder", L"C:\\nowhere\\Build Tools\\\n", NULL, true},
        {"no folder", L"C:\\nowhere\\Build Tools\n", NULL, true},
        {"a file", file + L"\n", NULL, true},
        {"a relative folder", L".\n", NULL, true},
        {"a drive without its root", L"C:\n", NULL, true},
        {"a lone backslash", L"\\\n", NULL, true},
        {"longer than the buffer", L"C:\\" + std::wstring(PATH_CAP, L'x') + L"\n", NULL, false},
    };
    HWND owner = CreateWindowW(L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
    for (const auto &c : cases) {
        wchar_t out[PATH_CAP];
        wmemset(out, L'?', PATH_CAP);
        g_wnd = owner;
        BOOL ok = vswhere_install_path(c.answer.c_str(), out, PATH_CAP);
        g_wnd = NULL;
        EXPECT_EQ(ok != FALSE, c.path != NULL) << c.what;
        EXPECT_EQ(std::wstring(out), c.path ? c.path : L"") << c.what;
        std::vector<std::wstring> said;
        MSG m;
        while (PeekMessageW(&m, owner, WM_APP_LOG, WM_APP_LOG, PM_REMOVE)) {
            said.push_back((wchar_t *)m.lParam);
            free((void *)m.lParam);
        }
        std::wstring first = c.answer.substr(0, c.answer.find(L'\n'));
        EXPECT_EQ(said, c.logged ? std::vector<std::wstring>{L"Ignoring vswhere's answer, which is not a usable folder: " + first}
                                 : std::vector<std::wstring>{})
            << c.what;
    }
    DestroyWindow(owner);
}

// An answer that would break out of the quotes is never pasted into the
// elevated command line: a fresh install instead.
TEST_F(BuildTools, AVswhereAnswerThatIsNoFolderNeverReachesTheElevatedCommandLine)
{
    std::wstring real = env_scratch(L"buildtools-answers") + L"\\Build Tools";
    ASSERT_TRUE(env_make_dirs(real));
    struct {
        const char *what;
        std::wstring instance;
        std::wstring params;
    } cases[] = {
        {"a quote", real + L"\" --add Evil.Component \"", FRESH_PARAMETERS},
        {"no folder", L"C:\\nowhere\\Build Tools", FRESH_PARAMETERS},
        {"a real folder, trailing backslash", real + L"\\", L"modify --installPath \"" + real + L"\" " FRESH_PARAMETERS},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(env_place_vswhere(env_vs_instance(ui_utf8(c.instance), "17.9.1", BUILDTOOLS, "")));
        SetWindowTextW(g_log, L"");
        g_shell_calls.clear();
        serve(L"microsoft.exe");
        std::wstring vs;
        install(IDYES, &vs);
        ASSERT_EQ(g_shell_calls.size(), 1u) << c.what;
        EXPECT_EQ(g_shell_calls[0].params, c.params) << c.what;
        std::vector<std::wstring> lines = log_lines();
        bool refused = c.params == FRESH_PARAMETERS;
        std::wstring note = L"Ignoring vswhere's answer, which is not a usable folder: " + c.instance;
        EXPECT_EQ(std::find(lines.begin(), lines.end(), note) != lines.end(), refused) << c.what << "\n" << joined(lines);
    }
}

// ---- the system drive's free space -------------------------------------------------------

// Answers the boxes that come, one answer each, in turn; their contents in *seen.
struct box_answerer {
    std::vector<int> answers;
    std::vector<ui_msgbox> seen;
    HANDLE thread;
    explicit box_answerer(std::vector<int> a) : answers(std::move(a))
    {
        thread = CreateThread(
            NULL, 0,
            [](LPVOID p) -> DWORD {
                box_answerer *b = (box_answerer *)p;
                for (int answer : b->answers) {
                    ui_msgbox box;
                    if (!ui_wait_msgbox(GetCurrentProcessId(), 30000, &box)) break;
                    b->seen.push_back(box);
                    ui_answer(box, answer);
                    ui_wait_until([&] { return !IsWindow(box.hwnd); }, 10000);
                }
                return 0;
            },
            this, 0, NULL);
    }
    void wait()
    {
        WaitForSingleObject(thread, 60000);
        CloseHandle(thread);
    }
};

TEST_F(BuildTools, ASystemDriveShortOfSpaceIsSaidAndAskedBeforeTheConsent)
{
    wchar_t saved[MAX_PATH];
    DWORD had = GetEnvironmentVariableW(L"SystemDrive", saved, MAX_PATH);
    SetEnvironmentVariableW(L"SystemDrive", L"D:");
    serve(L"microsoft.exe");
    const std::wstring low = L"The system drive (D:) has 6.9 GB free; Microsoft's C++ Build Tools need about 7.0 GB there.";
    const std::wstring question =
        low + L"\n\nMicrosoft's installer may then fail in its own window after a long download. Continue anyway?";
    const struct {
        const char *what;
        ULONGLONG free;
        std::vector<int> answers;
        size_t space_questions; // 1: the first box is the space question
        std::vector<std::wstring> lines;
    } cases[] = {
        {"one byte short, No", 7 * GIB - 1, {IDNO}, 1, {low}},
        {"one byte short, Yes, then the consent declined", 7 * GIB - 1, {IDYES, IDNO}, 1, {low}},
        {"exactly enough", 7 * GIB, {IDNO}, 0, {}},
        {"far more", 300 * GIB, {IDNO}, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SetWindowTextW(g_log, L"");
        g_reported_free = c.free;
        g_space_roots.clear();
        box_answerer boxes(c.answers);
        wchar_t out[PATH_CAP];
        BOOL ok = TRUE;
        EXPECT_TRUE(as_worker([&] { ok = install_vs(out, PATH_CAP); }, 90000));
        boxes.wait();
        EXPECT_FALSE(ok);
        ASSERT_EQ(boxes.seen.size(), c.answers.size());
        if (c.space_questions) {
            const ui_msgbox &box = boxes.seen[0];
            EXPECT_EQ(box.text, question);
            EXPECT_EQ(box.caption, APP_NAME);
            EXPECT_EQ(box.icon, MB_ICONWARNING);
            EXPECT_EQ(box.buttons, (std::vector<int>{IDYES, IDNO}));
            EXPECT_EQ(box.default_button, IDNO);
        }
        // After the space question (answered Yes) or without it: the consent.
        if (boxes.seen.size() > c.space_questions)
            EXPECT_EQ(boxes.seen[c.space_questions].text.rfind(L"Microsoft's compiler is missing", 0), 0u);
        EXPECT_EQ(log_lines(), c.lines) << joined(log_lines());
        EXPECT_EQ(g_space_roots, std::vector<std::wstring>{L"D:\\"});
        EXPECT_TRUE(g_shell_calls.empty());
        EXPECT_EQ(text_of(http(L"requests.log")), "");
    }
    SetEnvironmentVariableW(L"SystemDrive", had ? saved : NULL);
}

} // namespace
