// The uninstall mode of the real program: "Desinstalar Orvane.exe /desinstalar"
// started in an install folder, its message boxes answered as a player would.
#include "setup_orvane.h"

#include "demo_installer.h"
#include "install_expect.h"
#include "test_env.h"

#include <gtest/gtest.h>
#include <strsafe.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const wchar_t *const k_menu_links[7] = {L"Orvane",          L"Jugar Orvane",       L"Play Orvane",
                                        L"Configurar Orvane", L"Orvane settings", L"Desinstalar Orvane",
                                        L"Uninstall Orvane"};

// What the build leaves that the uninstall deletes.
const wchar_t *const k_built_programs[4] = {L"Orvane.exe", L"Configurar Orvane.exe", L"Jugar Orvane.exe",
                                      L"build\\orvane-velden-completo-9\\orvane_recomp.exe"};

// The player's own files, as the game writes them once played: saves,
// settings and profiles.
const wchar_t *const k_player_files[] = {
    L"saves\\slot1.sav",
    L"saves\\autosave.sav",
    L"orvane.ini",
    L"profiles\\player1\\profile.dat",
};

// What the player keeps besides: the installer's own records, the files
// taken from the ISO and the unpacked payload, as each kind of install below
// leaves them.
const std::vector<std::wstring> k_kept_by_functions = {
    MARKER,
    LOG_NAME,
    UNINST_EXE,
    L"private\\default.xbe",
    L"private\\media\\intro.xmv",
    L"tools\\instalar_orvane.py",
    L"python\\python.exe",
    L"build\\orvane-velden-completo-9\\orvane_recomp.obj",
};
const std::vector<std::wstring> k_kept_through_the_window = {
    MARKER,
    LOG_NAME,
    UNINST_EXE,
    L"private\\iso\\default.xbe",
    L"private\\iso\\media\\title.txt",
    L"private\\iso\\media\\strings\\en.txt",
    L"tools\\instalar_orvane.py",
    L"python\\python.exe",
};

std::wstring menu_dir()
{
    return env_programs_dir() + L"\\" APP_NAME;
}

std::wstring desktop_link()
{
    return env_desktop_dir() + L"\\" APP_NAME L".lnk";
}

std::wstring parent_of(const std::wstring &path)
{
    return path.substr(0, path.rfind(L'\\'));
}

bool put_file(const std::wstring &path, const std::string &bytes)
{
    env_make_dirs(parent_of(path));
    return env_write_file(path, bytes);
}

std::wstring ascii_upper(std::wstring s)
{
    for (wchar_t &c : s)
        if (c >= L'a' && c <= L'z') c = (wchar_t)(c - 32);
    return s;
}

std::wstring test_name()
{
    std::string n = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(n.begin(), n.end(), '/', '_');
    return ui_wide(n);
}

bool key_exists()
{
    HKEY k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, UNINST_KEY, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

void set_install_location(const std::wstring &value, DWORD type)
{
    HKEY k;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, UNINST_KEY, 0, KEY_SET_VALUE, &k), ERROR_SUCCESS);
    RegSetValueExW(k, L"InstallLocation", 0, type, (const BYTE *)value.c_str(),
                   (DWORD)((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
}

// ---- the traces of an install -------------------------------------------------------

// Writes the player's files, as playing the game would.
void make_player_files(const std::wstring &dir)
{
    for (const wchar_t *f : k_player_files) put_file(dir + L"\\" + f, "kept: " + ui_utf8(f));
}

// A finished install as the installer's own functions leave it: the files of
// the payload and the build, the player's files, the uninstaller copy, the
// marker, the shortcuts and the Installed-apps entry. The Start-menu links
// of earlier versions are added afterwards, as an older install left them.
void install_by_functions(const std::wstring &dir)
{
    for (const wchar_t *p : k_built_programs) put_file(dir + L"\\" + p, "MZ program");
    for (const std::wstring &k : k_kept_by_functions) put_file(dir + L"\\" + k, "kept: " + ui_utf8(k));
    make_player_files(dir);
    env_copy_file(env_setup_exe(), dir + L"\\" UNINST_EXE);
    write_marker(dir.c_str(), APP_VERSION);
    make_shortcuts(dir.c_str(), TRUE);
    register_uninstall(dir.c_str());
    const wchar_t *old_targets[6] = {L"Jugar Orvane.exe",      L"Jugar Orvane.exe", L"Configurar Orvane.exe",
                                     L"Configurar Orvane.exe", UNINST_EXE,          UNINST_EXE};
    for (int i = 0; i < 6; i++)
        make_link((menu_dir() + L"\\" + k_menu_links[i + 1] + L".lnk").c_str(),
                  (dir + L"\\" + old_targets[i]).c_str(), dir.c_str(), NULL);
}

// A finished install made through the real window of the demo installer
// (tests/demo), with the Build Tools found; then the game writes the
// player's files, as playing it would.
void install_through_the_window(const std::wstring &dir)
{
    demo_standins standins;
    ASSERT_TRUE(standins.placed);
    demo_installer setup;
    setup.exe = DEMO_SETUP_EXE;
    ASSERT_NO_FATAL_FAILURE(setup.start());
    setup.fill(DEMO_ISO, dir);
    ASSERT_TRUE(setup.press_and_wait()) << ui_utf8(setup.pane());
    setup.close_window();
    make_player_files(dir);
}

// How the traces of a finished install are made, and what of them the
// player keeps besides the player's own files.
struct InstallKind {
    const char *name;
    void (*make)(const std::wstring &dir);
    const std::vector<std::wstring> *kept;
};

void PrintTo(const InstallKind &c, std::ostream *os)
{
    *os << c.name;
}

const InstallKind k_install_kinds[] = {
    {"by_functions", install_by_functions, &k_kept_by_functions},
    {"through_the_window", install_through_the_window, &k_kept_through_the_window},
};

// Every trace an uninstall could touch, for "nothing changed" checks: the
// files of the folder with their sizes, the Start-menu folder, the desktop
// link and the entry.
std::vector<std::wstring> snapshot(const std::wstring &dir)
{
    std::vector<std::wstring> out;
    std::vector<std::wstring> todo = {dir, menu_dir()};
    while (!todo.empty()) {
        std::wstring d = todo.back();
        todo.pop_back();
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((d + L"\\*").c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE) continue;
        do {
            std::wstring n = fd.cFileName;
            if (n == L"." || n == L"..") continue;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                out.push_back(d + L"\\" + n + L"\\");
                if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) todo.push_back(d + L"\\" + n);
            } else {
                out.push_back(d + L"\\" + n + L" " + std::to_wstring(fd.nFileSizeLow));
            }
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    if (env_exists(desktop_link())) out.push_back(desktop_link());
    std::wstring location;
    if (env_reg_read_string(UNINST_KEY, L"InstallLocation", &location, NULL)) out.push_back(L"key " + location);
    std::sort(out.begin(), out.end());
    return out;
}

// ---- running the uninstaller --------------------------------------------------------

struct Outcome {
    bool exited = false;
    DWORD code = 99;
    std::vector<ui_msgbox> boxes;
};

// Starts a command line as Windows does (the program taken from the line
// itself) and answers the boxes, one answer per box in turn. A box beyond the
// answers leaves the program waiting: it is then ended and that box is
// reported.
Outcome run_command_line(const std::wstring &cmdline, const std::vector<int> &answers,
                         const wchar_t *preserve = NULL, const wchar_t *menu = NULL)
{
    Outcome o;
    std::wstring env =
        env_block_with({{L"RECOMP_FIX_SETUP_PRESERVE", preserve}, {L"RECOMP_FIX_SETUP_MENU_DIR", menu}});
    std::vector<wchar_t> line(cmdline.begin(), cmdline.end());
    line.push_back(0);
    STARTUPINFOW si = {sizeof si};
    PROCESS_INFORMATION pi;
    if (!ui_create_process(NULL, line.data(), FALSE, CREATE_UNICODE_ENVIRONMENT, (LPVOID)env.c_str(), NULL, &si,
                           &pi)) {
        ADD_FAILURE() << "cannot start " << ui_utf8(cmdline) << " (error " << GetLastError() << ")";
        return o;
    }
    for (int answer : answers) {
        ui_msgbox box;
        if (!ui_wait_msgbox(pi.dwProcessId, 30000, &box)) {
            ADD_FAILURE() << "no message box; expected " << answers.size() << ", saw " << o.boxes.size();
            break;
        }
        o.boxes.push_back(box);
        EXPECT_TRUE(ui_answer(box, answer)) << "no button " << answer << " in " << ui_utf8(box.text);
        EXPECT_TRUE(ui_wait_until([&] { return !IsWindow(box.hwnd); }, 20000));
    }
    o.exited = ui_wait_exit(pi.hProcess, 30000, &o.code);
    if (!o.exited) {
        ui_msgbox extra;
        if (ui_find_msgbox(pi.dwProcessId, &extra)) ADD_FAILURE() << "unexpected box: " << ui_utf8(extra.text);
        ui_kill(&pi);
        return o;
    }
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return o;
}

// The program with /desinstalar, as the entry's uninstall string starts it.
Outcome run_uninstaller(const std::wstring &exe, const std::vector<int> &answers, const wchar_t *preserve = NULL,
                        const wchar_t *menu = NULL)
{
    return run_command_line(L"\"" + exe + L"\" /desinstalar", answers, preserve, menu);
}

void expect_box(const ui_msgbox &box, const std::wstring &text, int icon, std::vector<int> buttons, int def)
{
    EXPECT_EQ(box.caption, L"Quelmar Orvane (PC)");
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.icon, icon) << ui_utf8(box.text);
    EXPECT_EQ(box.buttons, buttons) << ui_utf8(box.text);
    EXPECT_EQ(box.default_button, def) << ui_utf8(box.text);
}

std::wstring question_for(const std::wstring &dir)
{
    wchar_t q[2048];
    StringCchPrintfW(q, 2048, tx_uninstall_question(), dir.c_str());
    return q;
}

// ---- fixture ------------------------------------------------------------------------

class Uninstall : public ::testing::Test {
protected:
    std::wstring root, dir, uninstaller;

    void SetUp() override
    {
        CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
        g_lang = (UiLanguage)env_expected_lang();
        env_reset_shell_state();
        root = env_scratch(L"uninstall-" + test_name());
        dir = root + L"\\Quelmar Orvane PC";
        uninstaller = dir + L"\\" UNINST_EXE;
    }

    void TearDown() override
    {
        env_reset_shell_state();
        CoUninitialize();
    }

    void make_install()
    {
        install_by_functions(dir);
        ASSERT_TRUE(env_exists(dir + L"\\" MARKER));
        ASSERT_TRUE(env_exists(desktop_link()));
        for (const wchar_t *l : k_menu_links) ASSERT_TRUE(env_exists(menu_dir() + L"\\" + l + L".lnk")) << ui_utf8(l);
        ASSERT_TRUE(key_exists());
    }

    void expect_shell_traces_gone()
    {
        EXPECT_FALSE(env_exists(desktop_link()));
        for (const wchar_t *l : k_menu_links) EXPECT_FALSE(env_exists(menu_dir() + L"\\" + l + L".lnk")) << ui_utf8(l);
        EXPECT_FALSE(key_exists());
    }

    // A run while the game holds its file, as a running game does (open,
    // without delete sharing): the in-use warning, Orvane.exe kept, every
    // other program still tried and gone.
    void expect_refused_while_the_game_runs()
    {
        HANDLE held = CreateFileW((dir + L"\\Orvane.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, NULL,
                                  OPEN_EXISTING, 0, NULL);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        Outcome o = run_uninstaller(uninstaller, {IDYES, IDOK});
        CloseHandle(held);
        ASSERT_TRUE(o.exited);
        EXPECT_EQ(o.code, 1u);
        ASSERT_EQ(o.boxes.size(), 2u);
        expect_box(o.boxes[1], tx_in_use(), MB_ICONWARNING, {IDOK}, IDOK);
        EXPECT_TRUE(env_exists(dir + L"\\Orvane.exe"));
        for (int i = 1; i < 4; i++)
            EXPECT_FALSE(env_exists(dir + L"\\" + k_built_programs[i])) << ui_utf8(k_built_programs[i]);
    }

    // The run after the game was closed: done, every program gone.
    void expect_second_run_finishes()
    {
        Outcome o = run_uninstaller(uninstaller, {IDYES, IDOK});
        ASSERT_TRUE(o.exited);
        EXPECT_EQ(o.code, 0u);
        ASSERT_EQ(o.boxes.size(), 2u);
        EXPECT_EQ(o.boxes[1].text, tx_uninstalled());
        for (const wchar_t *p : k_built_programs) EXPECT_FALSE(env_exists(dir + L"\\" + p)) << ui_utf8(p);
    }

    void expect_kept(const std::vector<std::wstring> &kept = k_kept_by_functions)
    {
        for (const std::wstring &k : kept) EXPECT_TRUE(env_exists(dir + L"\\" + k)) << ui_utf8(k);
        for (const wchar_t *f : k_player_files) EXPECT_TRUE(env_exists(dir + L"\\" + f)) << ui_utf8(f);
        std::string bytes;
        ASSERT_TRUE(env_read_file(dir + L"\\saves\\slot1.sav", &bytes));
        EXPECT_EQ(bytes, "kept: saves\\slot1.sav");
        wchar_t version[64];
        read_marker(dir.c_str(), version, 64);
        EXPECT_STREQ(version, APP_VERSION); // the folder still counts as an install
    }
};

// ---- the guard: only a folder with the marker ------------------------------------------

struct GuardCase {
    const char *name;
    // Spoils the install; returns the program to start with /desinstalar.
    std::wstring (*spoil)(const std::wstring &root, const std::wstring &dir);
};

void PrintTo(const GuardCase &c, std::ostream *os)
{
    *os << c.name;
}

const GuardCase k_guard_cases[] = {
    {"no_marker",
     [](const std::wstring &, const std::wstring &dir) {
         DeleteFileW((dir + L"\\" MARKER).c_str());
         return dir + L"\\" UNINST_EXE;
     }},
    {"marker_is_a_directory",
     [](const std::wstring &, const std::wstring &dir) {
         DeleteFileW((dir + L"\\" MARKER).c_str());
         CreateDirectoryW((dir + L"\\" MARKER).c_str(), NULL);
         return dir + L"\\" UNINST_EXE;
     }},
    {"installer_in_a_download_folder",
     [](const std::wstring &root, const std::wstring &) {
         std::wstring downloads = root + L"\\Descargas";
         env_make_dirs(downloads);
         env_copy_file(env_setup_exe(), downloads + L"\\Instalar-Orvane.exe");
         return downloads + L"\\Instalar-Orvane.exe";
     }},
};

class UninstallGuard : public Uninstall, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(UninstallGuard, RefusesWithoutMarkerAndChangesNothing)
{
    make_install();
    std::wstring exe = GetParam().spoil(root, dir);
    std::vector<std::wstring> before = snapshot(dir);

    Outcome o = run_uninstaller(exe, {IDOK});
    ASSERT_TRUE(o.exited);
    EXPECT_EQ(o.code, 1u);
    ASSERT_EQ(o.boxes.size(), 1u);
    expect_box(o.boxes[0], tx_not_install(), MB_ICONERROR, {IDOK}, IDOK);
    EXPECT_EQ(snapshot(dir), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, UninstallGuard, ::testing::ValuesIn(k_guard_cases),
                         [](const ::testing::TestParamInfo<GuardCase> &i) { return std::string(i.param.name); });

// ---- confirmation -------------------------------------------------------------------

TEST_F(Uninstall, AnsweringNoChangesNothing)
{
    make_install();
    std::vector<std::wstring> before = snapshot(dir);

    Outcome o = run_uninstaller(uninstaller, {IDNO});
    ASSERT_TRUE(o.exited);
    EXPECT_EQ(o.code, 0u);
    ASSERT_EQ(o.boxes.size(), 1u);
    expect_box(o.boxes[0], question_for(dir), MB_ICONQUESTION, {IDYES, IDNO}, IDNO);
    EXPECT_EQ(snapshot(dir), before);
}

// ---- a complete uninstall -----------------------------------------------------------

class UninstallFull : public Uninstall, public ::testing::WithParamInterface<InstallKind> {};

TEST_P(UninstallFull, RemovesLinksFolderEntryAndProgramsKeepsThePlayersFiles)
{
    ASSERT_NO_FATAL_FAILURE(GetParam().make(dir));
    ASSERT_TRUE(env_exists(desktop_link()));
    ASSERT_TRUE(env_exists(menu_dir() + L"\\Orvane.lnk"));
    ASSERT_TRUE(key_exists());
    for (const wchar_t *p : k_built_programs) ASSERT_TRUE(env_exists(dir + L"\\" + p)) << ui_utf8(p);

    Outcome o = run_uninstaller(uninstaller, {IDYES, IDOK});
    ASSERT_TRUE(o.exited);
    EXPECT_EQ(o.code, 0u);
    ASSERT_EQ(o.boxes.size(), 2u);
    expect_box(o.boxes[0], question_for(dir), MB_ICONQUESTION, {IDYES, IDNO}, IDNO);
    expect_box(o.boxes[1], tx_uninstalled(), MB_ICONINFORMATION, {IDOK}, IDOK);

    expect_shell_traces_gone();
    EXPECT_FALSE(env_exists(menu_dir()));
    for (const wchar_t *p : k_built_programs) EXPECT_FALSE(env_exists(dir + L"\\" + p)) << ui_utf8(p);
    expect_kept(*GetParam().kept);

    // The marker survives, so running the uninstaller again is fine.
    o = run_uninstaller(uninstaller, {IDYES, IDOK});
    ASSERT_TRUE(o.exited);
    EXPECT_EQ(o.code, 0u);
    expect_kept(*GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Installs, UninstallFull, ::testing::ValuesIn(k_install_kinds),
                         [](const ::testing::TestParamInfo<InstallKind> &i) { return std::string(i.param.name); });

// ---- what belongs to someone else stays ---------------------------------------------

TEST_F(Uninstall, StartMenuFolderWithTheUsersThingsStays)
{
    make_install();
    std::wstring other = root + L"\\Otra instalacion";
    ASSERT_TRUE(put_file(menu_dir() + L"\\notas.txt", "mis notas"));
    // Links of the same names that lead into another install.
    ASSERT_TRUE(make_link((menu_dir() + L"\\Play Orvane.lnk").c_str(), (other + L"\\Jugar Orvane.exe").c_str(),
                          other.c_str(), NULL));
    ASSERT_TRUE(make_link(desktop_link().c_str(), (other + L"\\Orvane.exe").c_str(), other.c_str(), NULL));

    Outcome o = run_uninstaller(uninstaller, {IDYES, IDOK});
    ASSERT_TRUE(o.exited);
    EXPECT_EQ(o.code, 0u);
    EXPECT_TRUE(env_exists(menu_dir() + L"\\notas.txt"));
    EXPECT_TRUE(env_exists(menu_dir() + L"\\Play Orvane.lnk"));
    EXPECT_TRUE(env_exists(desktop_link()));
    for (const wchar_t *l : k_menu_links)
        if (std::wstring(l) != L"Play Orvane") EXPECT_FALSE(env_exists(menu_dir() + L"\\" + l + L".lnk")) << ui_utf8(l);
    EXPECT_FALSE(key_exists());
}

// The entry goes only when its InstallLocation names this folder.
struct EntryCase {
    const char *name;
    std::wstring (*location)(const std::wstring &dir);
    DWORD type;
    bool removed;
};

void PrintTo(const EntryCase &c, std::ostream *os)
{
    *os << c.name;
}

const EntryCase k_entry_cases[] = {
    {"same_folder", [](const std::wstring &d) { return d; }, REG_SZ, true},
    {"other_folder", [](const std::wstring &) { return std::wstring(L"C:\\Juegos\\Quelmar Orvane PC"); }, REG_SZ,
     false},
    {"ascii_case_differs", [](const std::wstring &d) { return ascii_upper(d); }, REG_SZ, true},
    {"non_ascii_case_differs",
     [](const std::wstring &d) {
         std::wstring s = d;
         std::replace(s.begin(), s.end(), L'\u00f1', L'\u00d1');
         return s;
     },
     REG_SZ, false},
    {"longer_name", [](const std::wstring &d) { return d + L"2"; }, REG_SZ, false},
    {"shorter_name", [](const std::wstring &d) { return d.substr(0, d.size() - 1); }, REG_SZ, false},
    {"not_a_plain_string", [](const std::wstring &d) { return d; }, REG_EXPAND_SZ, false},
};

class UninstallEntry : public Uninstall, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(UninstallEntry, RemovedOnlyWhenItNamesThisFolder)
{
    // A folder with a letter beyond ASCII, so that only A-Z folding shows.
    dir = root + L"\\Espa\u00f1a\\Quelmar Orvane PC";
    uninstaller = dir + L"\\" UNINST_EXE;
    make_install();
    set_install_location(GetParam().location(dir), GetParam().type);

    Outcome o = run_uninstaller(uninstaller, {IDYES, IDOK});
    ASSERT_TRUE(o.exited);
    EXPECT_EQ(o.code, 0u);
    EXPECT_EQ(key_exists(), !GetParam().removed);
    EXPECT_FALSE(env_exists(desktop_link())); // the links are this folder's in every case
}

INSTANTIATE_TEST_SUITE_P(Cases, UninstallEntry, ::testing::ValuesIn(k_entry_cases),
                         [](const ::testing::TestParamInfo<EntryCase> &i) { return std::string(i.param.name); });

// ---- the two environment options ----------------------------------------------------

struct OptionCase {
    const char *name;
    const wchar_t *preserve; // NULL: unset
    const wchar_t *menu;
    bool programs_kept;
    bool menu_kept;
};

void PrintTo(const OptionCase &c, std::ostream *os)
{
    *os << c.name;
}

const OptionCase k_option_cases[] = {
    {"preserve_0", L"0", NULL, true, false},
    {"preserve_1", L"1", NULL, false, false},
    {"preserve_empty", L"", NULL, false, false},
    {"preserve_00", L"00", NULL, false, false},
    {"preserve_0_blank", L"0 ", NULL, false, false},
    {"menu_dir_0", NULL, L"0", false, true},
    {"menu_dir_00", NULL, L"00", false, false},
    {"menu_dir_empty", NULL, L"", false, false},
};

class UninstallOption : public Uninstall, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(UninstallOption, OnlyAnExactZeroCounts)
{
    const OptionCase &c = GetParam();
    make_install();
    // With the programs kept there is no in-use check: a game still open
    // brings no warning.
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.programs_kept)
        held = CreateFileW((dir + L"\\Orvane.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0,
                           NULL);

    Outcome o = run_uninstaller(uninstaller, {IDYES, IDOK}, c.preserve, c.menu);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    ASSERT_TRUE(o.exited);
    EXPECT_EQ(o.code, 0u);
    ASSERT_EQ(o.boxes.size(), 2u);
    EXPECT_EQ(o.boxes[1].text, tx_uninstalled());
    for (const wchar_t *p : k_built_programs) EXPECT_EQ(env_exists(dir + L"\\" + p), c.programs_kept) << ui_utf8(p);
    EXPECT_EQ(env_is_dir(menu_dir()), c.menu_kept);
    expect_shell_traces_gone(); // the links go in every case
    expect_kept();
}

INSTANTIATE_TEST_SUITE_P(Cases, UninstallOption, ::testing::ValuesIn(k_option_cases),
                         [](const ::testing::TestParamInfo<OptionCase> &i) { return std::string(i.param.name); });

// ---- links in the build folder ---------------------------------------------------------

// ---- which folders are gone into -------------------------------------------------------
// OneDrive keeps a synced folder as a reparse point with a cloud tag: taking
// every reparse point for a link would leave the built program behind in a
// OneDrive-synced install. Wine cannot make such a folder; the decision is
// a function of the folder's attributes and reparse tag.
TEST(RealFolder, OnlyJunctionsAndSymbolicLinksAreNotGoneInto)
{
    const DWORD dir = FILE_ATTRIBUTE_DIRECTORY, reparse = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    const DWORD pinned = 0x00080000; // FILE_ATTRIBUTE_PINNED
    struct Case {
        std::string what;
        DWORD attributes, tag;
        BOOL real;
    };
    std::vector<Case> cases = {
        {"plain folder", dir, 0, TRUE},
        {"plain folder, tag field not zero", dir, (DWORD)IO_REPARSE_TAG_SYMLINK, TRUE}, // no reparse point: no tag
        {"read-only system folder", dir | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM, 0, TRUE},
        {"junction", reparse, (DWORD)IO_REPARSE_TAG_MOUNT_POINT, FALSE},
        {"symbolic link", reparse, (DWORD)IO_REPARSE_TAG_SYMLINK, FALSE},
        {"reparse point without a tag, as Wine shows a Unix link", reparse, 0, FALSE},
        {"OneDrive folder, online only", reparse | FILE_ATTRIBUTE_OFFLINE, (DWORD)IO_REPARSE_TAG_CLOUD, TRUE},
        {"OneDrive folder, kept on this PC", reparse | pinned, (DWORD)IO_REPARSE_TAG_CLOUD_3, TRUE},
        {"deduplicated folder", reparse, (DWORD)IO_REPARSE_TAG_DEDUP, TRUE},
        {"file", FILE_ATTRIBUTE_ARCHIVE, 0, FALSE},
        {"symbolic link to a file", FILE_ATTRIBUTE_REPARSE_POINT, (DWORD)IO_REPARSE_TAG_SYMLINK, FALSE},
        {"OneDrive file", FILE_ATTRIBUTE_REPARSE_POINT, (DWORD)IO_REPARSE_TAG_CLOUD, FALSE},
        {"nothing there", INVALID_FILE_ATTRIBUTES, 0, FALSE}, // every bit set, the folder bit too
    };
    // Every cloud tag OneDrive uses: IO_REPARSE_TAG_CLOUD and _CLOUD_1 to _CLOUD_F.
    for (DWORD n = 0; n < 16; n++)
        cases.push_back({"cloud tag " + std::to_string(n), reparse, (DWORD)IO_REPARSE_TAG_CLOUD | (n << 12), TRUE});
    for (const Case &c : cases) EXPECT_EQ(is_real_folder(c.attributes, c.tag), c.real) << c.what;
}

struct LinkCase {
    const char *name;
    const wchar_t *link; // relative to the install folder
};

void PrintTo(const LinkCase &c, std::ostream *os)
{
    *os << c.name;
}

const LinkCase k_link_cases[] = {
    {"build_is_a_link", L"build"},
    {"output_folder_is_a_link", L"build\\orvane-velden-completo-9"},
};

class UninstallBuildLink : public Uninstall, public ::testing::WithParamInterface<LinkCase> {
protected:
    std::wstring link;
    void SetUp() override
    {
        // A link left by an aborted run would stop the scratch folder from going.
        link = L"C:\\orvane-tests\\uninstall-" + test_name() + L"\\Quelmar Orvane PC\\" + GetParam().link;
        env_remove_unix_link(link);
        Uninstall::SetUp();
    }
    void TearDown() override
    {
        env_remove_unix_link(link);
        Uninstall::TearDown();
    }
};

TEST_P(UninstallBuildLink, ProgramBehindALinkStaysWithoutWarning)
{
    make_install();
    // The same layout somewhere else, reached through the link.
    std::wstring elsewhere = root + L"\\elsewhere";
    std::wstring target_tree = elsewhere + L"\\" + GetParam().link;
    std::wstring behind = elsewhere + L"\\build\\orvane-velden-completo-9\\orvane_recomp.exe";
    ASSERT_TRUE(put_file(behind, "MZ program behind a link"));
    env_remove_tree(dir + L"\\" + GetParam().link);
    ASSERT_FALSE(env_exists(dir + L"\\" + GetParam().link));
    ASSERT_TRUE(env_make_unix_link(link, target_tree));
    ASSERT_TRUE(env_exists(dir + L"\\build\\orvane-velden-completo-9\\orvane_recomp.exe"));
    // Wine 8 shows the Unix symbolic link as a reparse point without a tag
    // (dwReserved0 0; Windows gives every reparse point one): not a folder
    // to go into either way.
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(link.c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FindClose(h);
    EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_FALSE(is_real_folder(fd.dwFileAttributes, fd.dwReserved0)) << std::hex << fd.dwReserved0;

    Outcome o = run_uninstaller(uninstaller, {IDYES, IDOK});
    ASSERT_TRUE(o.exited);
    EXPECT_EQ(o.code, 0u);
    ASSERT_EQ(o.boxes.size(), 2u);
    EXPECT_EQ(o.boxes[1].text, tx_uninstalled());
    EXPECT_TRUE(env_exists(behind));
    for (int i = 0; i < 3; i++) EXPECT_FALSE(env_exists(dir + L"\\" + k_built_programs[i])) << ui_utf8(k_built_programs[i]);
}

INSTANTIATE_TEST_SUITE_P(Cases, UninstallBuildLink, ::testing::ValuesIn(k_link_cases),
                         [](const ::testing::TestParamInfo<LinkCase> &i) { return std::string(i.param.name); });

// ---- a program still in use ---------------------------------------------------------

TEST_F(Uninstall, GameInUseWarnsThenASecondRunFinishes)
{
    make_install();
    ASSERT_NO_FATAL_FAILURE(expect_refused_while_the_game_runs());
    expect_shell_traces_gone(); // links and entry went first
    ASSERT_NO_FATAL_FAILURE(expect_second_run_finishes());
    expect_kept();
}

// ---- read-only programs ---------------------------------------------------------------

// A read-only mark on a built program (copied from a CD, set by a backup tool)
// does not keep it: only the built programs lose the mark, and one that is
// in use keeps it along with the file.
TEST_F(Uninstall, ReadOnlyProgramsGoAndOtherReadOnlyFilesStay)
{
    make_install();
    for (const wchar_t *p : k_built_programs)
        ASSERT_TRUE(SetFileAttributesW((dir + L"\\" + p).c_str(), FILE_ATTRIBUTE_READONLY)) << ui_utf8(p);
    const std::wstring save = dir + L"\\saves\\slot1.sav";
    ASSERT_TRUE(SetFileAttributesW(save.c_str(), FILE_ATTRIBUTE_READONLY));

    ASSERT_NO_FATAL_FAILURE(expect_refused_while_the_game_runs());
    EXPECT_TRUE(GetFileAttributesW((dir + L"\\Orvane.exe").c_str()) & FILE_ATTRIBUTE_READONLY);
    ASSERT_NO_FATAL_FAILURE(expect_second_run_finishes());
    EXPECT_EQ(GetFileAttributesW(save.c_str()) & FILE_ATTRIBUTE_READONLY, (DWORD)FILE_ATTRIBUTE_READONLY);
    expect_kept();
}

// ---- a folder typed loosely ------------------------------------------------------------

std::wstring with_slashes(std::wstring s)
{
    std::replace(s.begin(), s.end(), L'\\', L'/');
    return s;
}

// Typed with forward slashes and a doubled separator, the folder is stored as
// Windows names it everywhere: so the uninstaller that the entry starts
// finds its own folder in the entry, and removes it.
TEST_F(Uninstall, AFolderTypedLooselyIsStoredResolvedAndTheEntryRemovesIt)
{
    const std::wstring typed = with_slashes(root) + L"//Quelmar Orvane PC/";
    {
        demo_standins standins;
        ASSERT_TRUE(standins.placed);
        demo_installer setup;
        setup.exe = DEMO_SETUP_EXE;
        ASSERT_NO_FATAL_FAILURE(setup.start());
        setup.fill(DEMO_ISO, typed);
        ASSERT_TRUE(setup.press_and_wait()) << ui_utf8(setup.pane());
        EXPECT_EQ(setup.text_of(ID_DIR), typed);
        setup.close_window();
    }
    expect_uninstall_entry(dir);
    wchar_t version[64];
    read_marker(dir.c_str(), version, 64);
    EXPECT_STREQ(version, APP_VERSION);
    std::string log;
    ASSERT_TRUE(env_read_file(dir + L"\\" LOG_NAME, &log));
    EXPECT_EQ(log.rfind("Instalar-Orvane 0.4.0 -> " + ui_utf8(dir) + "\r\n", 0), 0u) << log.substr(0, 200);
    for (const std::wstring &l : {menu_dir() + L"\\Orvane.lnk", desktop_link()}) {
        env_link li = env_read_link(l);
        EXPECT_TRUE(li.ok) << ui_utf8(l);
        EXPECT_EQ(li.target, dir + L"\\" GAME_EXE);
        EXPECT_EQ(li.workdir, dir);
    }

    // "Installed apps" runs the uninstall string as it is stored.
    std::wstring command;
    ASSERT_TRUE(env_reg_read_string(UNINST_KEY, L"UninstallString", &command, NULL));
    Outcome o = run_command_line(command, {IDYES, IDOK});
    ASSERT_TRUE(o.exited);
    EXPECT_EQ(o.code, 0u);
    ASSERT_EQ(o.boxes.size(), 2u);
    expect_box(o.boxes[0], question_for(dir), MB_ICONQUESTION, {IDYES, IDNO}, IDNO);
    expect_box(o.boxes[1], tx_uninstalled(), MB_ICONINFORMATION, {IDOK}, IDOK);
    expect_shell_traces_gone();
    for (const wchar_t *p : k_built_programs) EXPECT_FALSE(env_exists(dir + L"\\" + p)) << ui_utf8(p);
}

// ---- unattended: no question and no box --------------------------------------------------

// Each outcome of "/desinstalar /desatendido": the code, and the text the box
// would have shown, on standard output.
struct QuietCase {
    const char *name;
    bool (*spoil)(const std::wstring &dir, HANDLE *held);
    DWORD code;
    const wchar_t *(*message)(void);
    bool removed;
};

void PrintTo(const QuietCase &c, std::ostream *os)
{
    *os << c.name;
}

const QuietCase k_quiet_cases[] = {
    {"done", [](const std::wstring &, HANDLE *) { return true; }, 0, tx_uninstalled, true},
    {"no_marker", [](const std::wstring &dir, HANDLE *) { return DeleteFileW((dir + L"\\" MARKER).c_str()) != 0; },
     1, tx_not_install, false},
    {"game_in_use",
     [](const std::wstring &dir, HANDLE *held) {
         *held = CreateFileW((dir + L"\\Orvane.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0,
                             NULL);
         return *held != INVALID_HANDLE_VALUE;
     },
     1, tx_in_use, true},
};

class UninstallQuiet : public Uninstall, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(UninstallQuiet, NoBoxTheMessageOnStandardOutput)
{
    const QuietCase &c = GetParam();
    make_install();
    HANDLE held = INVALID_HANDLE_VALUE;
    ASSERT_TRUE(c.spoil(dir, &held));
    std::vector<std::wstring> before = snapshot(dir);

    ui_captured run;
    ASSERT_TRUE(ui_start_captured(L"\"" + uninstaller + L"\" /desinstalar /desatendido", &run));
    ui_box_watch *watch = ui_watch_boxes(run.pi.dwProcessId);
    DWORD code = 99;
    bool ended = ui_wait_captured(&run, 30000, &code);
    std::vector<ui_msgbox> boxes = ui_stop_watching(watch);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    ASSERT_TRUE(ended);
    EXPECT_EQ(code, c.code);
    for (const ui_msgbox &b : boxes) ADD_FAILURE() << "a box appeared: " << ui_utf8(b.text);
    EXPECT_EQ(ui_wide(run.out), std::wstring(c.message()) + L"\r\n");
    if (c.removed) {
        expect_shell_traces_gone();
        for (int i = 1; i < 4; i++) EXPECT_FALSE(env_exists(dir + L"\\" + k_built_programs[i])) << ui_utf8(k_built_programs[i]);
        expect_kept();
    } else {
        EXPECT_EQ(snapshot(dir), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UninstallQuiet, ::testing::ValuesIn(k_quiet_cases),
                         [](const ::testing::TestParamInfo<QuietCase> &i) { return std::string(i.param.name); });

// ---- every box in the Windows language ------------------------------------------------

// Run by CTest once per language (LC_ALL); the catalogue gives the English
// and Spanish texts word for word.
struct BoxTexts {
    const wchar_t *not_install, *question, *in_use, *done;
};

const BoxTexts k_box_en = {
    L"This folder does not look like an Orvane install.",
    L"This removes the game from Installed apps and removes its shortcuts for\n%s\n\nThe folder will retain saves, "
    L"settings, profiles and files extracted from your ISO.\n\nUninstall?",
    L"Some executables are still in use. Close Orvane and uninstall again.",
    L"Orvane has been uninstalled.",
};
const BoxTexts k_box_es = {
    L"Esta carpeta no parece una instalaci\u00f3n de Orvane.",
    L"Se retirar\u00e1 el juego de \u00abAplicaciones instaladas\u00bb y se quitar\u00e1n sus accesos directos "
    L"de\n%s\n\nLa carpeta conservar\u00e1 partidas, ajustes, perfiles y datos extra\u00eddos de tu ISO.\n\n"
    L"\u00bfDesinstalar?",
    L"Quedan ejecutables en uso. Cierra Orvane y vuelve a desinstalar.",
    L"Orvane se ha desinstalado.",
};

TEST_F(Uninstall, EveryBoxInTheWindowsLanguage)
{
    BoxTexts t = {tx_not_install(), tx_uninstall_question(), tx_in_use(), tx_uninstalled()};
    if (g_lang == UI_EN) t = k_box_en;
    if (g_lang == UI_ES) t = k_box_es;
    wchar_t question[2048];
    StringCchPrintfW(question, 2048, t.question, dir.c_str());

    make_install();
    std::wstring stray = root + L"\\Copia";
    env_make_dirs(stray);
    ASSERT_TRUE(env_copy_file(env_setup_exe(), stray + L"\\" UNINST_EXE));
    Outcome o = run_uninstaller(stray + L"\\" UNINST_EXE, {IDOK});
    ASSERT_EQ(o.boxes.size(), 1u);
    expect_box(o.boxes[0], t.not_install, MB_ICONERROR, {IDOK}, IDOK);

    o = run_uninstaller(uninstaller, {IDNO});
    ASSERT_EQ(o.boxes.size(), 1u);
    expect_box(o.boxes[0], question, MB_ICONQUESTION, {IDYES, IDNO}, IDNO);

    HANDLE held = CreateFileW((dir + L"\\Orvane.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              0, NULL);
    o = run_uninstaller(uninstaller, {IDYES, IDOK});
    CloseHandle(held);
    ASSERT_EQ(o.boxes.size(), 2u);
    expect_box(o.boxes[1], t.in_use, MB_ICONWARNING, {IDOK}, IDOK);

    o = run_uninstaller(uninstaller, {IDYES, IDOK});
    ASSERT_EQ(o.boxes.size(), 2u);
    expect_box(o.boxes[1], t.done, MB_ICONINFORMATION, {IDOK}, IDOK);
}

} // namespace
