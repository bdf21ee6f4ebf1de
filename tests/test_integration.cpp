// Inside the test process: creating the install folder's levels, the free
// space comparison, the Start-menu and desktop shortcuts and the Installed-apps
// entry. Log lines are read back from an install log opened for the test.
#include "setup_orvane.h"

#include "import_patch.h"
#include "install_expect.h"
#include "test_env.h"

#include <gtest/gtest.h>
#include <strsafe.h>

#include <set>
#include <string>
#include <vector>

namespace {

const wchar_t *const k_menu_name = L"Quelmar Orvane (PC)";

// Drops what say() posted to this thread (there is no window here).
void drop_posted_lines()
{
    MSG m;
    while (PeekMessageW(&m, NULL, WM_APP_LOG, WM_APP_STATUS, PM_REMOVE)) free((void *)m.lParam);
}

// The install log of a call: opened in dir, closed and read back as text.
struct LogCapture {
    std::wstring dir;
    explicit LogCapture(const std::wstring &d) : dir(d) { log_open(dir.c_str()); }
    std::wstring text()
    {
        log_close();
        drop_posted_lines();
        std::string bytes;
        env_read_file(dir + L"\\instalacion.log", &bytes);
        return ui_wide(bytes);
    }
};

std::set<std::wstring> names_in(const std::wstring &dir)
{
    std::set<std::wstring> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        std::wstring n = fd.cFileName;
        if (n != L"." && n != L"..") names.insert(n);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return names;
}

class Shell : public ::testing::Test {
protected:
    std::wstring scratch, dir, menu, desktop_link;

    void SetUp() override
    {
        CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
        g_wnd = NULL;
        g_lang = UI_EN;
        env_reset_shell_state();
        scratch = env_scratch(L"shell-" + ui_wide(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        dir = scratch + L"\\Games\\Quelmar Orvane PC";
        ASSERT_TRUE(env_make_dirs(dir));
        menu = env_programs_dir() + L"\\" + k_menu_name;
        desktop_link = env_desktop_dir() + L"\\" + k_menu_name + L".lnk";
    }

    void TearDown() override
    {
        log_close();
        drop_posted_lines();
        env_reset_shell_state();
        CoUninitialize();
    }

    void expect_game_link(const std::wstring &link, const std::wstring &folder)
    {
        env_link l = env_read_link(link);
        ASSERT_TRUE(l.ok) << ui_utf8(link);
        EXPECT_EQ(l.target, folder + L"\\Orvane.exe");
        EXPECT_EQ(l.workdir, folder);
        EXPECT_EQ(l.args, L"");
    }
};

// ---- install folder levels -------------------------------------------------------------

TEST(MakeDirs, CreatesMissingLevelsAndReportsTheFirstFailure)
{
    std::wstring s = env_scratch(L"make-dirs");
    ASSERT_TRUE(env_write_file(s + L"\\file", "in the way"));
    const struct {
        std::wstring path;
        DWORD result;
        const wchar_t *made; // a folder that must exist afterwards, or NULL
    } cases[] = {
        {s + L"\\a\\b", 0, L"\\a\\b"},
        {s + L"\\a\\b", 0, L"\\a\\b"},                 // everything exists already
        {s + L"\\c\\\\d", 0, L"\\c\\d"},               // a doubled backslash is harmless
        {s + L"\\file\\inner", ERROR_ALREADY_EXISTS, NULL}, // a file where a level must go
        {s + L"\\file", ERROR_ALREADY_EXISTS, NULL},
        {s + L"\\bad<name\\x", ERROR_INVALID_NAME, NULL},
        {L"C:\\", 0, NULL},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(make_dirs(c.path.c_str()), c.result) << ui_utf8(c.path);
        if (c.made) EXPECT_TRUE(env_is_dir(s + c.made)) << ui_utf8(c.path);
    }
    EXPECT_FALSE(env_exists(s + L"\\bad<name"));
}

// ---- the running program and the uninstaller -------------------------------------------------

TEST(SameFile, TwoSpellingsOfOneFileAreOneFile)
{
    std::wstring s = env_scratch(L"same-file");
    std::wstring a = s + L"\\Desinstalar Orvane.exe", b = s + L"\\other copy.exe";
    ASSERT_TRUE(env_write_file(a, "program"));
    ASSERT_TRUE(env_write_file(b, "program"));
    wchar_t short_name[MAX_PATH];
    ASSERT_GT(GetShortPathNameW(a.c_str(), short_name, MAX_PATH), 0u);
    ASSERT_NE(std::wstring(short_name), a);
    EXPECT_TRUE(same_file(a.c_str(), a.c_str()));
    EXPECT_TRUE(same_file(short_name, a.c_str()));
    EXPECT_FALSE(same_file(a.c_str(), b.c_str())); // equal bytes, two files
    EXPECT_FALSE(same_file(a.c_str(), (s + L"\\missing.exe").c_str()));
}

// CopyFileW copies alternate data streams on Windows, so the uninstaller
// would carry the downloaded installer's Zone.Identifier and Installed apps
// would start it with a security warning. This Wine keeps no streams, so the
// calls are watched through the import table: the copy (to a temporary name,
// moved over the uninstaller in one step), then the deletion of the
// uninstaller's stream.
std::vector<std::wstring> g_file_calls;
decltype(&CopyFileW) g_real_copy;
decltype(&DeleteFileW) g_real_delete;

BOOL WINAPI spy_copy(LPCWSTR from, LPCWSTR to, BOOL fail_if_exists)
{
    g_file_calls.push_back(L"copy " + std::wstring(from) + L" to " + to);
    return g_real_copy(from, to, fail_if_exists);
}

BOOL WINAPI spy_delete(LPCWSTR path)
{
    g_file_calls.push_back(L"delete " + std::wstring(path));
    return g_real_delete(path);
}

TEST(UninstallerCopy, TheCopyLosesTheDownloadsMarkOfTheWeb)
{
    std::wstring s = env_scratch(L"uninstaller-copy");
    std::wstring self = s + L"\\Instalar-Orvane.exe", uninst = s + L"\\Desinstalar Orvane.exe";
    ASSERT_TRUE(env_write_file(self, "MZ the installer"));
    ASSERT_TRUE(env_write_file(uninst, "MZ an older uninstaller"));
    DWORD copied, missing;
    {
        import_patch copy("kernel32.dll", "CopyFileW", (void *)spy_copy);
        import_patch del("kernel32.dll", "DeleteFileW", (void *)spy_delete);
        ASSERT_TRUE(copy.slot && del.slot);
        g_real_copy = (decltype(g_real_copy))copy.old;
        g_real_delete = (decltype(g_real_delete))del.old;
        copied = replace_uninstaller(self.c_str(), uninst.c_str());
        EXPECT_EQ(g_file_calls, (std::vector<std::wstring>{L"copy " + self + L" to " + uninst + L".tmp",
                                                            L"delete " + uninst + L":Zone.Identifier"}));
        // A copy that fails leaves no stream to drop, only its temporary file.
        g_file_calls.clear();
        missing = replace_uninstaller((s + L"\\missing.exe").c_str(), uninst.c_str());
        EXPECT_EQ(g_file_calls, (std::vector<std::wstring>{L"copy " + s + L"\\missing.exe to " + uninst + L".tmp",
                                                            L"delete " + uninst + L".tmp"}));
    }
    EXPECT_EQ(copied, 0u);
    std::string bytes;
    ASSERT_TRUE(env_read_file(uninst, &bytes));
    EXPECT_EQ(bytes, "MZ the installer");
    EXPECT_EQ(missing, (DWORD)ERROR_FILE_NOT_FOUND);
}

// ---- free space ------------------------------------------------------------------------------

TEST(FreeSpace, FourGiBPassesOneByteLessFails)
{
    EXPECT_TRUE(space_is_enough(4294967296ULL));
    EXPECT_FALSE(space_is_enough(4294967295ULL));
    EXPECT_FALSE(space_is_enough(0));
    EXPECT_TRUE(space_is_enough(~0ULL));
    // 3.98 GiB fails although the message rounds it to 4.0.
    ULONGLONG almost = 4273492459ULL;
    EXPECT_FALSE(space_is_enough(almost));
    wchar_t text[256];
    StringCchPrintfW(text, 256, tx_no_space(), (double)almost / 1073741824.0);
    EXPECT_STREQ(text, L"Not enough space: about 4 GB free are needed on that drive and there are 4.0 GB.");
}

// ---- shortcuts ---------------------------------------------------------------------------------

TEST_F(Shell, FirstInstallMakesTheGameAndDesktopShortcuts)
{
    LogCapture log(scratch);
    make_shortcuts(dir.c_str(), TRUE);
    EXPECT_EQ(log.text(), L"");
    EXPECT_EQ(names_in(menu), std::set<std::wstring>{L"Orvane.lnk"});
    expect_game_link(menu + L"\\Orvane.lnk", dir);
    expect_game_link(desktop_link, dir);
}

TEST_F(Shell, OlderShortcutsGoOnlyWhenTheyPointDirectlyIntoTheFolder)
{
    // A folder with a non-ASCII letter, to show that only A-Z are folded.
    dir = scratch + L"\\\u00c9diteur\\Quelmar Orvane PC";
    ASSERT_TRUE(env_make_dirs(dir));
    ASSERT_TRUE(env_make_dirs(menu));
    std::wstring upper = dir;
    for (wchar_t &c : upper)
        if (c >= L'a' && c <= L'z') c -= 32;
    std::wstring other_case = scratch + L"\\\u00e9diteur\\Quelmar Orvane PC";
    const struct {
        const wchar_t *name;
        std::wstring target;
        bool removed;
    } links[] = {
        {L"Jugar Orvane", dir + L"\\Jugar Orvane.exe", true},
        {L"Play Orvane", dir + L"\\build\\Jugar Orvane.exe", false},               // in a sub-folder
        {L"Configurar Orvane", dir + L"2\\Configurar Orvane.exe", false},          // a sibling with a longer name
        {L"Orvane settings", upper + L"\\Configurar Orvane.exe", true},            // ASCII case folded
        {L"Desinstalar Orvane", other_case + L"\\Desinstalar Orvane.exe", false},  // other case is not
        {L"Uninstall Orvane", scratch + L"\\Desinstalar Orvane.exe", false},       // in the parent folder
    };
    for (const auto &l : links) {
        std::wstring path = menu + L"\\" + l.name + L".lnk";
        ASSERT_TRUE(make_link(path.c_str(), l.target.c_str(), dir.c_str(), NULL));
        ASSERT_EQ(env_read_link(path).target, l.target) << "the link does not keep its target as given";
    }

    LogCapture log(scratch);
    make_shortcuts(dir.c_str(), FALSE);
    EXPECT_EQ(log.text(), L"");
    for (const auto &l : links)
        EXPECT_EQ(env_exists(menu + L"\\" + l.name + L".lnk"), !l.removed) << ui_utf8(l.name);
    expect_game_link(menu + L"\\Orvane.lnk", dir);
}

TEST_F(Shell, SecondInstallLeavesOneGameShortcut)
{
    make_shortcuts(dir.c_str(), TRUE);
    make_shortcuts(dir.c_str(), TRUE);
    EXPECT_EQ(names_in(menu), std::set<std::wstring>{L"Orvane.lnk"});
    expect_game_link(menu + L"\\Orvane.lnk", dir);

    // Into another folder: the one game shortcut now starts that install.
    std::wstring moved = scratch + L"\\Elsewhere";
    ASSERT_TRUE(env_make_dirs(moved));
    make_shortcuts(moved.c_str(), TRUE);
    EXPECT_EQ(names_in(menu), std::set<std::wstring>{L"Orvane.lnk"});
    expect_game_link(menu + L"\\Orvane.lnk", moved);
    expect_game_link(desktop_link, moved);
}

TEST_F(Shell, DesktopNotChosenMakesNoneAndKeepsAnExistingOne)
{
    make_shortcuts(dir.c_str(), FALSE);
    EXPECT_FALSE(env_exists(desktop_link));
    expect_game_link(menu + L"\\Orvane.lnk", dir);

    std::wstring older = scratch + L"\\Older";
    ASSERT_TRUE(make_link(desktop_link.c_str(), (older + L"\\Orvane.exe").c_str(), older.c_str(), NULL));
    make_shortcuts(dir.c_str(), FALSE);
    expect_game_link(desktop_link, older);
}

TEST_F(Shell, FailedShortcutsAreLoggedAndTheRestGoesOn)
{
    // Folders where the two links must go: neither can be saved.
    ASSERT_TRUE(env_make_dirs(menu + L"\\Orvane.lnk"));
    ASSERT_TRUE(env_make_dirs(desktop_link));
    std::wstring old_link = menu + L"\\Jugar Orvane.lnk";
    ASSERT_TRUE(make_link(old_link.c_str(), (dir + L"\\Jugar Orvane.exe").c_str(), dir.c_str(), NULL));

    LogCapture log(scratch);
    make_shortcuts(dir.c_str(), TRUE);
    EXPECT_EQ(log.text(), L"Could not create the Start menu shortcut.\r\n"
                          L"Could not create the desktop shortcut (is \"Controlled folder access\" on?). The game "
                          L"is in the Start menu.\r\n");
    EXPECT_FALSE(env_exists(old_link)); // the older link went all the same
}

// The Programs folder made unavailable by pointing it at a drive that does not exist.
struct ProgramsFolderGone {
    std::wstring saved;
    DWORD type = 0;
    bool had = false;
    const wchar_t *key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    ProgramsFolderGone()
    {
        had = env_reg_read_string(key, L"Programs", &saved, &type);
        set(L"Q:\\no-such-drive\\Programs", REG_EXPAND_SZ);
    }
    ~ProgramsFolderGone()
    {
        if (had) set(saved, type);
    }
    void set(const std::wstring &v, DWORD t)
    {
        HKEY k;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) return;
        RegSetValueExW(k, L"Programs", 0, t, (const BYTE *)v.c_str(), (DWORD)((v.size() + 1) * 2));
        RegCloseKey(k);
    }
};

TEST_F(Shell, NoProgramsFolderLogsItAndMakesNoShortcutAtAll)
{
    std::wstring programs = env_programs_dir();
    ASSERT_FALSE(programs.empty());
    {
        ProgramsFolderGone gone;
        wchar_t found[MAX_PATH] = L"x";
        known_folder(FOLDERID_Programs, found, MAX_PATH);
        ASSERT_STREQ(found, L"");
        LogCapture log(scratch);
        make_shortcuts(dir.c_str(), TRUE);
        EXPECT_EQ(log.text(), L"Windows could not locate the Start menu folder.\r\n");
    }
    EXPECT_EQ(env_programs_dir(), programs);
    EXPECT_FALSE(env_exists(menu));
    EXPECT_FALSE(env_exists(desktop_link));
}

TEST(KnownFolder, PathCutToTheBuffer)
{
    wchar_t full[MAX_PATH], cut[10];
    known_folder(FOLDERID_Desktop, full, MAX_PATH);
    known_folder(FOLDERID_Desktop, cut, 10);
    ASSERT_GT(wcslen(full), 9u);
    EXPECT_EQ(std::wstring(cut), std::wstring(full).substr(0, 9));
}

// ---- Installed-apps entry ------------------------------------------------------------------

TEST_F(Shell, InstalledAppsEntryHasItsTwelveValues)
{
    // Something of another program's: a later install leaves it alone.
    HKEY k;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, UNINST_KEY, 0, NULL, 0, KEY_WRITE, NULL, &k, NULL), ERROR_SUCCESS);
    RegSetValueExW(k, L"Comments", 0, REG_SZ, reg_sz(L"kept").data(), 10);
    RegSetValueExW(k, L"InstallLocation", 0, REG_SZ, reg_sz(L"C:\\Old").data(), 14);
    RegCloseKey(k);

    register_uninstall(dir.c_str());
    expect_uninstall_entry(dir);
    EXPECT_EQ(reg_read_value(L"Comments").data, reg_sz(L"kept"));
    // "About" in Installed apps is the address of the window's YouTube link.
    EXPECT_EQ(reg_read_value(L"URLInfoAbout").data, reg_sz(L"https://www.youtube.com/@brindlework"));
}

} // namespace
