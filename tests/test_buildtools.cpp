// Finding the Build Tools with vswhere, and installing them: the question,
// the download from the loopback server (fixture vs_http), the signature
// check, the elevated start and the re-check. This program's core library
// downloads from TC_VS_URL; the vswhere and bootstrapper stand-ins stand in
// for Microsoft's programs.
#include "main_window_test.h"

#include <shellapi.h>
#include <wininet.h>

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

struct ShellCall {
    std::wstring verb, file, params, dir;
    int show;
    ULONG mask;
};
std::vector<ShellCall> g_shell_calls;
bool g_decline_elevation = false;
BOOL(WINAPI *g_real_shell_execute)(SHELLEXECUTEINFOW *);

BOOL WINAPI spy_shell_execute(SHELLEXECUTEINFOW *sei)
{
    g_shell_calls.push_back({sei->lpVerb ? sei->lpVerb : L"<none>", sei->lpFile ? sei->lpFile : L"",
                             sei->lpParameters ? sei->lpParameters : L"<none>",
                             sei->lpDirectory ? sei->lpDirectory : L"<none>", sei->nShow, sei->fMask});
    if (g_decline_elevation) { // what the shell reports when the user says No
        SetLastError(ERROR_CANCELLED);
        return FALSE;
    }
    return g_real_shell_execute(sei);
}

void **import_slot(const char *dll, const char *function)
{
    BYTE *base = (BYTE *)GetModuleHandleW(NULL);
    IMAGE_NT_HEADERS *nt = (IMAGE_NT_HEADERS *)(base + ((IMAGE_DOS_HEADER *)base)->e_lfanew);
    IMAGE_DATA_DIRECTORY imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (IMAGE_IMPORT_DESCRIPTOR *d = (IMAGE_IMPORT_DESCRIPTOR *)(base + imports.VirtualAddress); d->Name; d++) {
        if (_stricmp((const char *)(base + d->Name), dll) != 0) continue;
        IMAGE_THUNK_DATA *names = (IMAGE_THUNK_DATA *)(base + d->OriginalFirstThunk);
        IMAGE_THUNK_DATA *slots = (IMAGE_THUNK_DATA *)(base + d->FirstThunk);
        for (; names->u1.AddressOfData; names++, slots++) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            IMAGE_IMPORT_BY_NAME *by_name = (IMAGE_IMPORT_BY_NAME *)(base + names->u1.AddressOfData);
            if (strcmp((const char *)by_name->Name, function) == 0) return (void **)&slots->u1.Function;
        }
    }
    return NULL;
}

void install_shell_spy()
{
    static bool done = false;
    if (done) return;
    void **slot = import_slot("shell32.dll", "ShellExecuteExW");
    ASSERT_NE(slot, (void **)NULL);
    DWORD old;
    ASSERT_TRUE(VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old));
    g_real_shell_execute = (BOOL(WINAPI *)(SHELLEXECUTEINFOW *))*slot;
    *slot = (void *)spy_shell_execute;
    VirtualProtect(slot, sizeof *slot, old, &old);
    done = true;
}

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

    // Downloads of this process left in the temporary folder.
    static std::vector<std::wstring> downloads()
    {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        std::wstring pattern = std::wstring(tmp) + L"vs_BuildTools_orvane_" +
                               std::to_wstring(GetCurrentProcessId()) + L"_*.exe";
        std::vector<std::wstring> found;
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do found.push_back(std::wstring(tmp) + fd.cFileName);
            while (FindNextFileW(h, &fd));
            FindClose(h);
        }
        return found;
    }
    static void remove_downloads()
    {
        for (const std::wstring &f : downloads()) DeleteFileW(f.c_str());
    }

    // install_vs as the worker calls it, with the question answered.
    BOOL install(int answer, std::wstring *vs, ui_msgbox *box = NULL)
    {
        wchar_t out[PATH_CAP];
        wmemset(out, L'?', PATH_CAP);
        out[PATH_CAP - 1] = 0;
        BOOL ok = FALSE;
        ui_msgbox seen;
        HANDLE answered;
        ui_answer_later(GetCurrentProcessId(), answer, &seen, &answered);
        EXPECT_TRUE(as_worker([&] { ok = install_vs(out, PATH_CAP); }, 90000));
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

TEST_F(BuildTools, FreshInstallAsksDownloadsChecksRunsElevatedInTheJobAndFindsIt)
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
    EXPECT_EQ(call.mask & (SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC), (ULONG)(SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC));
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    std::wregex name(L"vs_BuildTools_orvane_" + std::to_wstring(GetCurrentProcessId()) + L"_[0-9]+\\.exe");
    EXPECT_EQ(call.file.substr(0, wcslen(tmp)), tmp);
    EXPECT_TRUE(std::regex_match(call.file.substr(wcslen(tmp)), name)) << ui_utf8(call.file);

    // What the bootstrapper saw while it ran: its parameters, the job, and a
    // file that nobody could change, move or delete.
    std::string r = boot();
    EXPECT_NE(r.find("self=" + ui_utf8(call.file) + "\n"), std::string::npos) << r;
    EXPECT_NE(r.find("args=" + ui_utf8(FRESH_PARAMETERS) + "\n"), std::string::npos) << r;
    EXPECT_NE(r.find("in_job=1\n"), std::string::npos) << r;
    for (const char *line : {"self_write=denied", "self_move=denied", "self_delete=denied", "self_read=allowed"})
        EXPECT_NE(r.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << r;
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION acct;
    ASSERT_TRUE(QueryInformationJobObject(g_job, JobObjectBasicAccountingInformation, &acct, sizeof acct, NULL));
    EXPECT_GE(acct.TotalProcesses, 1u);
    EXPECT_FALSE(env_exists(call.file)) << "the download is deleted afterwards";
}

TEST_F(BuildTools, OnlyAnExistingBuildTools2022IsModified)
{
    struct {
        const char *what;
        std::string state;
        std::wstring params;
        std::wstring found;
    } cases[] = {
        {"Build Tools 2022 without the C++ part",
         env_vs_instance("C:\\VS 2022\\Build Tools", "17.9.1", BUILDTOOLS, "Microsoft.VisualStudio.Component.Roslyn"),
         L"modify --installPath \"C:\\VS 2022\\Build Tools\" " FRESH_PARAMETERS, L"C:\\VS 2022\\Build Tools"},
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

TEST_F(BuildTools, ADownloadNotSignedByMicrosoftIsDeletedAndNeverStarted)
{
    for (const wchar_t *variant : {L"microsoft_case.exe", L"other.exe", L"unsigned.exe", L"tampered.exe"}) {
        SetWindowTextW(g_log, L"");
        serve(variant);
        std::wstring vs;
        EXPECT_FALSE(install(IDYES, &vs)) << ui_utf8(variant);
        EXPECT_EQ(log_lines(),
                  std::vector<std::wstring>{L"The downloaded file is not signed by Microsoft; not running it."})
            << ui_utf8(variant) << "\n" << joined(log_lines());
        EXPECT_EQ(downloads(), std::vector<std::wstring>{}) << ui_utf8(variant);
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
    EXPECT_EQ(log_lines(), (std::vector<std::wstring>{
                               L"Microsoft's installer downloaded and signed by Microsoft.",
                               L"Could not start Microsoft's installer (did you decline the administrator prompt?)."}))
        << joined(log_lines());
    ASSERT_EQ(g_shell_calls.size(), 1u);
    EXPECT_EQ(g_shell_calls[0].verb, L"runas");
    // Deleting works only once the lock is closed.
    EXPECT_EQ(downloads(), std::vector<std::wstring>{});
    EXPECT_EQ(boot(), "");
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
