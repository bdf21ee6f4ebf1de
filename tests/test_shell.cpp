// Application shell: run modes, interface language, scaling, process set-up.
#include "setup_orvane.h"

#include "test_env.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One run_mode case: the command line, the mode expected, and the file expected, which is compared
// only for the two signature modes.
struct ModeCase {
    const wchar_t *cmdline;
    RunMode mode;
    const wchar_t *file;
};

// Together the rows expect: /desinstalar anywhere in the line, matched case-sensitively, wins over
// every other switch; a signature switch counts only with a blank after it, even glued to other
// text; and the file is the rest of the line with one leading quote skipped and only a final quote
// dropped.
const ModeCase k_mode_cases[] = {
    {L"", MODE_INSTALL, L""},
    {L"/desinstalar", MODE_UNINSTALL, L""},
    {L"/desinstalarX", MODE_UNINSTALL, L""},                   // inside a longer word
    {L"foo/desinstalar", MODE_UNINSTALL, L""},
    {L"/DESINSTALAR", MODE_INSTALL, L""},                      // case-sensitive
    {L"/comprobar-firma-y-abrir a.exe /desinstalar", MODE_UNINSTALL, L""},
    {L"/comprobar-firma a.exe /desinstalar", MODE_UNINSTALL, L""},
    {L"/comprobar-firma", MODE_INSTALL, L""},                  // no blank after the switch
    {L"/comprobar-firma-y-abrir", MODE_INSTALL, L""},
    {L"x /comprobar-firma", MODE_INSTALL, L""},
    {L"/comprobar-firma a.exe", MODE_SIGCHECK, L"a.exe"},
    {L"/comprobar-firma \"C:\\a b\\f.exe\"", MODE_SIGCHECK, L"C:\\a b\\f.exe"},
    {L"/comprobar-firma C:\\a b\\f.exe", MODE_SIGCHECK, L"C:\\a b\\f.exe"},
    {L"/comprobar-firma \"a.exe\" /x", MODE_SIGCHECK, L"a.exe\" /x"}, // only a quote at the very end goes
    {L"/comprobar-firma \"\"", MODE_SIGCHECK, L""},
    {L"/comprobar-firma \"", MODE_SIGCHECK, L""},
    {L"/comprobar-firma ", MODE_SIGCHECK, L""},
    {L"/comprobar-firma  two blanks", MODE_SIGCHECK, L" two blanks"},
    {L"/comprobar-firma-y-abrir b.exe", MODE_SIGCHECK_OPEN, L"b.exe"},
    {L"/comprobar-firma-y-abrir \"C:\\x y\\b.exe\"", MODE_SIGCHECK_OPEN, L"C:\\x y\\b.exe"},
    // Both switches: the open mode wins, its file follows its first occurrence.
    {L"/comprobar-firma a.exe /comprobar-firma-y-abrir b.exe", MODE_SIGCHECK_OPEN, L"b.exe"},
    {L"/comprobar-firma-y-abrir b.exe /comprobar-firma a.exe", MODE_SIGCHECK_OPEN, L"b.exe /comprobar-firma a.exe"},
    {L"/comprobar-firma-y-abrir b /comprobar-firma-y-abrir c", MODE_SIGCHECK_OPEN, L"b /comprobar-firma-y-abrir c"},
    {L"prefix/comprobar-firma z", MODE_SIGCHECK, L"z"},
};

TEST(RunMode, CommandLineTable)
{
    for (const ModeCase &c : k_mode_cases) {
        wchar_t file[PATH_CAP];
        // Prefilling with '?' makes any character run_mode leaves unwritten or unterminated show
        // up in the comparison instead of matching by chance.
        wmemset(file, L'?', PATH_CAP);
        RunMode m = run_mode(c.cmdline, file, PATH_CAP);
        EXPECT_EQ(m, c.mode) << "command line: " << ::testing::PrintToString(std::wstring(c.cmdline));
        // The install and uninstall rows list an empty file only as filler; it is never compared.
        if (c.mode == MODE_SIGCHECK || c.mode == MODE_SIGCHECK_OPEN) {
            EXPECT_EQ(std::wstring(file), c.file) << ::testing::PrintToString(std::wstring(c.cmdline));
        }
    }
}

TEST(RunMode, FileArgumentCutAt1023Characters)
{
    std::wstring path(1500, L'p');
    std::wstring cmd = L"/comprobar-firma \"" + path + L"\"";
    wchar_t file[PATH_CAP];
    ASSERT_EQ(run_mode(cmd.c_str(), file, PATH_CAP), MODE_SIGCHECK);
    // The cut comes first, so the closing quote is gone with it and the
    // remaining 1022 characters follow the skipped opening quote.
    EXPECT_EQ(std::wstring(file), std::wstring(1022, L'p'));

    // Without quotes nothing is skipped, so all 1023 characters that fit in PATH_CAP are p.
    std::wstring bare = L"/comprobar-firma " + path;
    ASSERT_EQ(run_mode(bare.c_str(), file, PATH_CAP), MODE_SIGCHECK);
    EXPECT_EQ(std::wstring(file), std::wstring(1023, L'p'));
}

// ---- install-mode switches ------------------------------------------------------

struct SwitchCase {
    // iso, folder and both flags are compared only for SWITCHES_UNATTENDED rows; message is
    // compared for every row and is expected empty except for SWITCHES_BAD.
    const wchar_t *cmdline;
    SwitchResult result;
    const wchar_t *iso;     // as read, for an unattended install
    const wchar_t *folder;
    BOOL no_desktop, tools;
    const wchar_t *message; // for a bad one
};

// The rows expect switch names matched as whole words in any case, /? to win over everything, a
// quoted "/desatendido x" to stay one argument, and an empty or switch-like word after /iso or
// /carpeta to count as missing. In the first backslash row, two backslashes before the closing
// quote halve to one, giving D:\x y\; in the next, a single backslash makes the quote literal, so
// the folder runs on to the line's end and /sin-escritorio is never read as a switch.
const SwitchCase k_switch_cases[] = {
    // Without /desatendido or /? the window opens as always, whatever follows.
    {L"", SWITCHES_NONE, L"", L"", FALSE, FALSE, L""},
    {L"/iso C:\\o.iso /rapido", SWITCHES_NONE, L"", L"", FALSE, FALSE, L""},
    {L"/desatendidos /iso C:\\o.iso", SWITCHES_NONE, L"", L"", FALSE, FALSE, L""},
    {L"\"/desatendido x\"", SWITCHES_NONE, L"", L"", FALSE, FALSE, L""},
    {L"/?", SWITCHES_HELP, L"", L"", FALSE, FALSE, L""},
    {L"/desatendido /rapido /?", SWITCHES_HELP, L"", L"", FALSE, FALSE, L""},
    {L"/desatendido /iso C:\\o.iso", SWITCHES_UNATTENDED, L"C:\\o.iso", L"", FALSE, FALSE, L""},
    {L"/iso \"C:\\My Games\\o (USA).iso\" /carpeta \"D:\\Juegos\\Quelmar Orvane PC\" /sin-escritorio "
     L"/herramientas /desatendido",
     SWITCHES_UNATTENDED, L"C:\\My Games\\o (USA).iso", L"D:\\Juegos\\Quelmar Orvane PC", TRUE, TRUE, L""},
    {L"/DESATENDIDO /Iso C:\\o.iso /SIN-ESCRITORIO", SWITCHES_UNATTENDED, L"C:\\o.iso", L"", TRUE, FALSE, L""},
    // Windows' own rules: quotes may open and close mid-word, backslashes
    // before a quote are halved and an odd one makes the quote a character.
    {L"/desatendido /iso C:\\a\" \"b\\o.iso /carpeta \"D:\\x y\\\\\"", SWITCHES_UNATTENDED, L"C:\\a b\\o.iso",
     L"D:\\x y\\", FALSE, FALSE, L""},
    {L"/desatendido /iso C:\\o.iso /carpeta \"D:\\a\\\" /sin-escritorio", SWITCHES_UNATTENDED, L"C:\\o.iso",
     L"D:\\a\" /sin-escritorio", FALSE, FALSE, L""},
    {L"/desatendido", SWITCHES_BAD, L"", L"", FALSE, FALSE, L"The unattended install needs /iso with the path of your ISO."},
    {L"/desatendido /iso", SWITCHES_BAD, L"", L"", FALSE, FALSE, L"The switch /iso needs an argument."},
    {L"/desatendido /iso \"\"", SWITCHES_BAD, L"", L"", FALSE, FALSE, L"The switch /iso needs an argument."},
    {L"/desatendido /iso /carpeta D:\\x", SWITCHES_BAD, L"", L"", FALSE, FALSE, L"The switch /iso needs an argument."},
    {L"/desatendido /iso C:\\o.iso /carpeta", SWITCHES_BAD, L"", L"", FALSE, FALSE,
     L"The switch /carpeta needs an argument."},
    {L"/desatendido /iso C:\\o.iso /CARPETA /herramientas", SWITCHES_BAD, L"", L"", FALSE, FALSE,
     L"The switch /CARPETA needs an argument."},
    {L"/desatendido /iso C:\\o.iso /rapido", SWITCHES_BAD, L"", L"", FALSE, FALSE, L"Unknown switch: /rapido"},
    {L"/desatendido C:\\o.iso", SWITCHES_BAD, L"", L"", FALSE, FALSE, L"Unknown switch: C:\\o.iso"},
    {L"/desinstalar /desatendido", SWITCHES_BAD, L"", L"", FALSE, FALSE, L"Unknown switch: /desinstalar"},
};

TEST(InstallSwitches, CommandLineTable)
{
    // The expected messages are in English, so the interface language is fixed first.
    g_lang = UI_EN;
    for (const SwitchCase &c : k_switch_cases) {
        std::string where = "command line: " + ::testing::PrintToString(std::wstring(c.cmdline));
        unattended_t u;
        // Filling u with 0x55 bytes means on, exit_code and answered_count only pass if
        // read_install_switches sets them for every result, help and bad lines included.
        memset(&u, 0x55, sizeof u);
        wchar_t message[PATH_CAP];
        // The '?' fill catches a message left unwritten, since every row that is not bad expects
        // it emptied.
        wmemset(message, L'?', PATH_CAP);
        SwitchResult r = read_install_switches(c.cmdline, &u, message, PATH_CAP);
        EXPECT_EQ(r, c.result) << where;
        EXPECT_EQ(u.on, r == SWITCHES_UNATTENDED) << where;
        EXPECT_EQ(u.exit_code, EXIT_CLOSED) << where;
        EXPECT_EQ(u.answered_count, 0) << where;
        EXPECT_EQ(std::wstring(message), c.message) << where;
        if (r != SWITCHES_UNATTENDED) continue;
        EXPECT_EQ(std::wstring(u.iso), c.iso) << where;
        EXPECT_EQ(std::wstring(u.folder), c.folder) << where;
        EXPECT_EQ(u.no_desktop, c.no_desktop) << where;
        EXPECT_EQ(u.tools, c.tools) << where;
    }
}

TEST(InstallSwitches, IsoIsMadeAFullPathAndLongArgumentsAreRefused)
{
    g_lang = UI_EN;
    unattended_t u;
    wchar_t message[PATH_CAP], cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    // A relative ISO name is completed against the current folder; the quotes keep the space and
    // the parentheses in a single argument.
    ASSERT_EQ(read_install_switches(L"/desatendido /iso \"o (USA).iso\"", &u, message, PATH_CAP), SWITCHES_UNATTENDED);
    std::wstring base = cwd;
    if (base.back() != L'\\') base += L'\\';
    EXPECT_EQ(std::wstring(u.iso), base + L"o (USA).iso");

    // Never cut: a shortened path would name some other file or folder.
    std::wstring huge(PATH_CAP, L'x');
    for (const wchar_t *sw : {L"/carpeta", L"/iso"}) {
        std::wstring line = L"/desatendido /iso C:\\o.iso " + std::wstring(sw) + L" C:\\" + huge;
        EXPECT_EQ(read_install_switches(line.c_str(), &u, message, PATH_CAP), SWITCHES_BAD) << ::testing::PrintToString(std::wstring(sw));
        EXPECT_EQ(std::wstring(message), L"The argument of " + std::wstring(sw) + L" is too long.");
    }
}

TEST(InstallSwitches, UnattendedUninstallIsAWordOfItsOwn)
{
    // has_switch compares whole words after splitting the line, in any case: a quoted word equal
    // to the switch counts, while one inside a quoted path or glued to other text does not, and a
    // NULL line gives FALSE.
    EXPECT_TRUE(has_switch(L"/desinstalar /desatendido", L"/desatendido"));
    EXPECT_TRUE(has_switch(L"/desatendido /desinstalar", L"/desatendido"));
    EXPECT_TRUE(has_switch(L"/desinstalar \"/desatendido\"", L"/desatendido"));
    EXPECT_TRUE(has_switch(L"/desinstalar /Desatendido", L"/desatendido"));
    EXPECT_FALSE(has_switch(L"/desinstalar", L"/desatendido"));
    EXPECT_FALSE(has_switch(L"/desinstalar /desatendidos", L"/desatendido"));
    EXPECT_FALSE(has_switch(L"/desinstalar x/desatendido", L"/desatendido"));
    EXPECT_FALSE(has_switch(L"/desinstalar \"C:\\a /desatendido\"", L"/desatendido"));
    EXPECT_FALSE(has_switch(NULL, L"/desatendido"));
}

// Inputs the fuzz harness found, kept here: file buffers of any size, the
// buffer ending where an inaccessible page begins.
TEST(RunMode, FileBuffersOfAnySize)
{
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    // Two pages are committed and the second made inaccessible; each file buffer ends exactly
    // where that page starts, so touching even one character past cap faults the test.
    BYTE *pages = (BYTE *)VirtualAlloc(NULL, 2 * si.dwPageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(pages, (BYTE *)NULL);
    DWORD old;
    ASSERT_TRUE(VirtualProtect(pages + si.dwPageSize, si.dwPageSize, PAGE_NOACCESS, &old));
    wchar_t *end = (wchar_t *)(pages + si.dwPageSize);
    // Cut comes first again: with cap 2 only the opening quote fits and it is skipped, leaving an
    // empty name; cap 3 keeps the quote and the a.
    struct {
        const wchar_t *cmdline;
        size_t cap;
        RunMode mode;
        const wchar_t *file;
    } cases[] = {
        // Found by the fuzz harness: no buffer at all read file[0].
        {L"C:\\t\\setup/comprobar-firma-y-abrir setup.exe NUL.exe \\\\server\\share\\****", 0, MODE_SIGCHECK_OPEN, NULL},
        {L"/comprobar-firma \"a.exe\"", 0, MODE_SIGCHECK, NULL},
        {L"/comprobar-firma \"a.exe\"", 1, MODE_SIGCHECK, L""},
        {L"/comprobar-firma \"a.exe\"", 2, MODE_SIGCHECK, L""}, // the quote, skipped
        {L"/comprobar-firma \"a.exe\"", 3, MODE_SIGCHECK, L"a"},
        {L"/comprobar-firma \"\"", 1, MODE_SIGCHECK, L""},
        {L"/desinstalar", 0, MODE_UNINSTALL, NULL},
    };
    for (const auto &c : cases) {
        // With cap 0 file points at the inaccessible page itself, so run_mode must not touch it at
        // all; those rows carry no expected file and nothing is read back.
        wchar_t *file = end - c.cap;
        for (size_t i = 0; i < c.cap; i++) file[i] = L'?';
        EXPECT_EQ(run_mode(c.cmdline, file, c.cap), c.mode) << ::testing::PrintToString(std::wstring(c.cmdline));
        if (c.file) EXPECT_EQ(std::wstring(file), c.file) << ::testing::PrintToString(std::wstring(c.cmdline));
    }
    VirtualFree(pages, 0, MEM_RELEASE);
}

TEST(UiLanguage, PrimaryLanguageDecides)
{
    // Only the primary language, the low ten bits of the LANGID, decides: 0x0C0A, 0x080A and
    // 0x040A all share 0x0A and give Spanish, while Portuguese, the other listed languages and 0
    // fall back to English.
    struct {
        LANGID id;
        UiLanguage lang;
    } cases[] = {
        {0x0C0A, UI_ES}, {0x080A, UI_ES}, {0x040A, UI_ES}, // Spain, Mexico, traditional sort
        {0x0409, UI_EN}, {0x0809, UI_EN},
        {0x040C, UI_FR}, {0x0C0C, UI_FR},                  // France, Canada
        {0x0407, UI_DE}, {0x0807, UI_DE}, {0x0C07, UI_DE}, // Germany, Switzerland, Austria
        {0x0410, UI_IT}, {0x0810, UI_IT},                  // Italy, Switzerland
        {0x0416, UI_EN}, {0x0816, UI_EN},                  // Portuguese
        {0x0403, UI_EN}, {0x0413, UI_EN}, {0x0411, UI_EN}, {0x0000, UI_EN},
    };
    for (auto &c : cases) EXPECT_EQ(ui_language_from_langid(c.id), c.lang) << std::hex << c.id;
}

// Run once per locale by CTest with LC_ALL set for the whole Wine process tree.
TEST(UiLanguage, FollowsWindows)
{
    bool named;
    // named reports whether this run was given a language to expect; without one there is nothing
    // to compare against, so the test is skipped.
    int expect = env_expected_lang(&named);
    if (!named) GTEST_SKIP() << "run by CTest with LC_ALL and ORVANE_EXPECT_LANG";
    // Comparing the codes rather than the enum values makes a failure print readable language
    // codes.
    EXPECT_STREQ(k_language_codes[windows_ui_language()], k_language_codes[expect]);
}

TEST(UiLanguage, T5PicksTheCurrentLanguage)
{
    // The codes follow the UiLanguage order 0 to 4, the order shared by T5's five arguments and
    // k_language_codes.
    const wchar_t *codes[5] = {L"es", L"en", L"fr", L"de", L"it"};
    for (int l = 0; l < 5; l++) {
        g_lang = (UiLanguage)l;
        EXPECT_STREQ(T5("es", "en", "fr", "de", "it"), codes[l]);
        EXPECT_STREQ(k_language_codes[l], codes[l]);
    }
    g_lang = UI_DE;
    EXPECT_STREQ(T5("a", "b", "c", "Schließen", "e"), L"Schlie\u00dfen"); // UTF-8 source becomes UTF-16
    // g_lang is global, so the test leaves it at English, as the tests around it set it.
    g_lang = UI_EN;
}

TEST(Scale, MulDivRoundsToNearest)
{
    // g_dpi is global, so its value is saved here and restored at the end.
    int saved = g_dpi;
    g_dpi = 96;
    // S scales by g_dpi / 96 and rounds to the nearest integer; at 96 every value, negatives
    // included, passes through unchanged.
    EXPECT_EQ(S(622), 622);
    EXPECT_EQ(S(-7), -7);
    g_dpi = 120;
    EXPECT_EQ(S(622), 778); // 777.5 rounds up
    // 20 * 120 / 96 is exactly 25, with nothing to round.
    EXPECT_EQ(S(20), 25);
    g_dpi = 144;
    // At 144 the factor is 1.5: 622 gives 933, 566 gives 849 and 20 gives 30, all exact.
    EXPECT_EQ(S(622), 933);
    EXPECT_EQ(S(566), 849);
    EXPECT_EQ(S(20), 30);
    g_dpi = saved;
}

TEST(DefaultDir, UserProgramFolderOrGamesOnC)
{
    wchar_t out[PATH_CAP];
    g_lang = UI_EN;
    // A user program folder made of plain characters has the game folder's name appended to it.
    default_dir_from(L"C:\\Users\\ana\\AppData\\Local\\Programs", out, PATH_CAP);
    EXPECT_STREQ(out, L"C:\\Users\\ana\\AppData\\Local\\Programs\\Quelmar Orvane PC");
    default_dir_from(L"C:\\Users\\t~lde\\Programs", out, PATH_CAP); // 0x7E is still plain
    EXPECT_STREQ(out, L"C:\\Users\\t~lde\\Programs\\Quelmar Orvane PC");

    // The fallbacks sit on drive C under the word for games in each interface language, listed in
    // UiLanguage order.
    const wchar_t *fallback[5] = {L"C:\\Juegos\\Quelmar Orvane PC", L"C:\\Games\\Quelmar Orvane PC",
                                  L"C:\\Jeux\\Quelmar Orvane PC", L"C:\\Spiele\\Quelmar Orvane PC",
                                  L"C:\\Giochi\\Quelmar Orvane PC"};
    for (int l = 0; l < 5; l++) {
        g_lang = (UiLanguage)l;
        default_dir_from(L"", out, PATH_CAP); // Windows gave no such folder
        EXPECT_STREQ(out, fallback[l]);
        // A character above 0x7E, here é and in the next call DEL, rejects the folder just as an
        // empty one does, in every language.
        default_dir_from(L"C:\\Users\\Jos\u00e9\\AppData\\Local\\Programs", out, PATH_CAP);
        EXPECT_STREQ(out, fallback[l]);
        default_dir_from(L"C:\\Users\\del\x7f\\Programs", out, PATH_CAP);
        EXPECT_STREQ(out, fallback[l]);
    }
    g_lang = UI_EN;

    // This Wine has no user program folder, so the real call falls back too.
    default_dir(out, PATH_CAP);
    EXPECT_STREQ(out, L"C:\\Games\\Quelmar Orvane PC");
}

TEST(DefaultDir, LongFolderIsCutNotOverrun)
{
    // 1103 characters go into 64 slots: default_dir_from cuts to 63 characters and the NUL instead
    // of refusing, unlike the install switches and the path joins.
    std::wstring base = L"C:\\" + std::wstring(1100, L'a');
    wchar_t out[64];
    default_dir_from(base.c_str(), out, 64);
    EXPECT_EQ(wcslen(out), 63u);
}

TEST(ProcessSetup, ChildEnvironment)
{
    // Values that would steer a child Python elsewhere are planted first; set_child_environment
    // works on this process's own environment, which is read back below.
    SetEnvironmentVariableW(L"PYTHONHOME", L"C:\\elsewhere");
    SetEnvironmentVariableW(L"PYTHONPATH", L"C:\\lib");
    SetEnvironmentVariableW(L"PYTHONIOENCODING", L"cp1252");
    set_child_environment();
    wchar_t v[64];
    // A return of 0 means no value was found for the name.
    EXPECT_EQ(GetEnvironmentVariableW(L"PYTHONHOME", v, 64), 0u);
    EXPECT_EQ(GetEnvironmentVariableW(L"PYTHONPATH", v, 64), 0u);
    ASSERT_GT(GetEnvironmentVariableW(L"PYTHONIOENCODING", v, 64), 0u);
    EXPECT_STREQ(v, L"utf-8");
    ASSERT_GT(GetEnvironmentVariableW(L"PYTHONNOUSERSITE", v, 64), 0u);
    EXPECT_STREQ(v, L"1");
}

// This Wine does not report a job's limits back, so the limit is shown by
// what it does: closing the last handle ends every process in the job.
TEST(ProcessSetup, ClosingTheJobEndsItsProcesses)
{
    HANDLE job = create_job();
    ASSERT_NE(job, (HANDLE)NULL);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(NULL, self, MAX_PATH);
    std::wstring exe = std::wstring(self, wcsrchr(self, L'\\') - self) + L"\\standin_game.exe";
    std::wstring cmd = L"\"" + exe + L"\" --sleep 60000";
    STARTUPINFOW si = {sizeof si};
    PROCESS_INFORMATION pi;
    // The child starts suspended, so it runs nothing before it joins the job; it sleeps for 60
    // seconds, far longer than the waits, so only the job can end it in time.
    ASSERT_TRUE(CreateProcessW(exe.c_str(), &cmd[0], NULL, NULL, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW, NULL,
                               NULL, &si, &pi));
    ASSERT_TRUE(AssignProcessToJobObject(job, pi.hProcess));
    ResumeThread(pi.hThread);
    // A 200 ms timeout shows that the child is still alive while the job handle is open.
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 200), (DWORD)WAIT_TIMEOUT);
    CloseHandle(job);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), (DWORD)WAIT_OBJECT_0);
    // If the job did not end the child, it is ended here, so no sleeper outlives the test.
    TerminateProcess(pi.hProcess, 0);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}

TEST(ProcessSetup, FontsFollowTheMessageFont)
{
    int saved = g_dpi;
    NONCLIENTMETRICSW ncm;
    ZeroMemory(&ncm, sizeof ncm);
    // cbSize must be set to the structure's size before the query fills it.
    ncm.cbSize = sizeof ncm;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0));
    // Fonts are rebuilt at both densities: the body and monospaced fonts keep the message font's
    // height as it is, while the title is -20 scaled by g_dpi, which gives -30 at 144.
    for (int dpi : {96, 144}) {
        g_dpi = dpi;
        create_fonts();
        LOGFONTW f, t, m;
        ASSERT_TRUE(GetObjectW(g_font, sizeof f, &f));
        ASSERT_TRUE(GetObjectW(g_title_font, sizeof t, &t));
        ASSERT_TRUE(GetObjectW(g_mono_font, sizeof m, &m));
        EXPECT_EQ(f.lfHeight, ncm.lfMessageFont.lfHeight);
        EXPECT_STREQ(f.lfFaceName, ncm.lfMessageFont.lfFaceName);
        EXPECT_EQ(t.lfHeight, dpi == 96 ? -20 : -30);
        EXPECT_EQ(t.lfWeight, 600);
        EXPECT_STREQ(t.lfFaceName, ncm.lfMessageFont.lfFaceName);
        EXPECT_STREQ(m.lfFaceName, L"Consolas");
        EXPECT_EQ(m.lfHeight, ncm.lfMessageFont.lfHeight);
        EXPECT_EQ(m.lfWeight, ncm.lfMessageFont.lfWeight);
    }
    g_dpi = saved;
}

// ---- path joins -------------------------------------------------------------------------

TEST(PathJoin, ExactFitJoinsOneCharacterOverIsRefused)
{
    // A buffer of 8: seven characters and the terminating NUL.
    const struct {
        // Worked: C:\a is 4 characters, the separator 1 and bc 2, seven in all, which fits; bcd
        // makes eight and leaves no room for the NUL. An empty name still adds the separator, so
        // C:\abcd alone needs eight.
        const wchar_t *dir, *name;
        bool fits;
        const wchar_t *joined;
    } cases[] = {
        {L"C:\\a", L"b", true, L"C:\\a\\b"},
        {L"C:\\a", L"bc", true, L"C:\\a\\bc"}, // exact fit
        {L"C:\\a", L"bcd", false, NULL},       // one character over
        {L"C:\\abc", L"", true, L"C:\\abc\\"},
        {L"C:\\abcd", L"", false, NULL}, // the separator does not fit
        {L"C:\\abcdefgh", L"i", false, NULL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(ui_utf8(std::wstring(c.dir) + L" + " + c.name));
        wchar_t out[8];
        // With the buffer prefilled with '#', the check below finds a NUL only if PATH_JOIN wrote
        // one.
        wmemset(out, L'#', 8);
        EXPECT_EQ(PATH_JOIN(out, c.dir, c.name) != FALSE, c.fits);
        EXPECT_LT(wcsnlen(out, 8), 8u); // ended within the buffer either way
        if (c.fits) EXPECT_STREQ(out, c.joined);
    }

    // At the size of the install's paths: 1,023 characters and the NUL.
    std::wstring dir = L"C:\\" + std::wstring(1000, L'd');
    wchar_t path[PATH_CAP];
    // 1003 characters of dir, the separator and 19 of name make exactly 1023; with 20 the total is
    // 1024, which is refused.
    EXPECT_TRUE(PATH_JOIN(path, dir.c_str(), std::wstring(19, L'n').c_str()));
    EXPECT_EQ(wcslen(path), 1023u);
    EXPECT_FALSE(PATH_JOIN(path, dir.c_str(), std::wstring(20, L'n').c_str()));
    // No capacity at all: refused, nothing written.
    wchar_t none[1] = {L'#'};
    // path_join is given the capacity explicitly, where PATH_JOIN gets only the array; with a
    // capacity of zero, none[0] must stay untouched.
    EXPECT_FALSE(path_join(none, 0, L"C:\\a", L"b"));
    EXPECT_EQ(none[0], L'#');
}

} // namespace
