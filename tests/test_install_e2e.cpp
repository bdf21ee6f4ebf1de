// Whole installs through the real window of Instalar-Orvane.exe built with the
// demo payload (tests/demo): the stand-in python.exe runs the demo build
// scenario, Windows' tar.exe is the real one (libarchive's bsdtar) and
// Microsoft's vswhere.exe a stand-in placed in the prefix. A complete install,
// one into a folder outside the ANSI code page, every failure of the sequence
// followed by a Retry that succeeds, updates, the uninstaller copy, and
// closing during the build.
#include "setup_orvane.h"

#include "demo_installer.h"
#include "install_expect.h"
#include "test_env.h"

#include <ostream>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// The runs recorded by a stand-in: one map of key=value per run.
std::vector<std::vector<std::pair<std::string, std::string>>> read_runs(const std::wstring &record)
{
    std::vector<std::vector<std::pair<std::string, std::string>>> runs(1);
    std::string bytes;
    env_read_file(record, &bytes);
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(pos, end - pos);
        pos = end + 1;
        if (line == "---") {
            runs.emplace_back();
            continue;
        }
        size_t eq = line.find('=');
        if (eq != std::string::npos) runs.back().push_back({line.substr(0, eq), line.substr(eq + 1)});
    }
    runs.pop_back();
    return runs;
}

std::string value_of(const std::vector<std::pair<std::string, std::string>> &run, const std::string &key)
{
    for (const auto &kv : run)
        if (kv.first == key) return kv.second;
    return "<absent>";
}

// The python.exe runs of an install (the helper it starts records a block too).
std::vector<std::vector<std::pair<std::string, std::string>>> python_runs(const std::wstring &dir)
{
    std::vector<std::vector<std::pair<std::string, std::string>>> all = read_runs(dir + L"\\python\\python.exe.record"),
                                                                    runs;
    for (const auto &r : all)
        if (value_of(r, "cmdline") != "<absent>") runs.push_back(r);
    return runs;
}

// A scenario for the stand-in python.exe in place of the demo's (ORVANE_DEMO_SCENARIO).
const char *const k_scenario_build_fails = "check:\nsay\n  en ok\nbuild:\nsay\n  en building\nexit 1\n";
const char *const k_scenario_builds_nothing = "check:\nsay\n  en ok\nbuild:\nsay\n  en nothing built\n";

std::string demo_scenario()
{
    std::string text;
    env_read_file(DEMO_SCENARIO, &text);
    return text;
}

// Public: the failure table below works on it.
class Install : public ::testing::Test, public demo_installer, public demo_install_world {
public:
    HANDLE held = INVALID_HANDLE_VALUE; // a file the test keeps others from writing

    void SetUp() override
    {
        exe = DEMO_SETUP_EXE;
        ASSERT_NO_FATAL_FAILURE(set_up(L"install-", DEMO_ISO));
    }

    void TearDown() override
    {
        end();
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        tear_down();
    }

    void expect_failed_state()
    {
        EXPECT_EQ(ui_text(go), L"Retry");
        EXPECT_EQ(text_of(ID_STATUS), L"Could not finish. See the log below.");
        for (int id : {ID_ISO, ID_ISO_BTN, ID_DIR, ID_DIR_BTN, ID_DESKTOP, ID_GO}) EXPECT_TRUE(IsWindowEnabled(ui_item(wnd, id)));
    }

    void expect_installed_state()
    {
        EXPECT_EQ(ui_text(go), L"Play");
        EXPECT_TRUE(IsWindowEnabled(go));
        EXPECT_EQ(text_of(ID_STATUS), L"Done! You can play now.");
        for (int id : {ID_ISO, ID_ISO_BTN, ID_DIR, ID_DIR_BTN, ID_DESKTOP}) EXPECT_FALSE(IsWindowEnabled(ui_item(wnd, id)));
        HWND bar = ui_item(wnd, ID_PROGRESS);
        EXPECT_FALSE(GetWindowLongW(bar, GWL_STYLE) & PBS_MARQUEE);
        EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 100);
    }

    std::wstring install_log() { return env_read_text(dir + L"\\instalacion.log"); }
};

// ---- a complete install -------------------------------------------------------------------

TEST_F(Install, CompleteInstallIntoANewFolderTwoLevelsDeep)
{
    ASSERT_FALSE(env_exists(scratch + L"\\Games"));
    start();
    fill(iso, dir);
    ASSERT_TRUE(press_and_wait());
    expect_installed_state();
    EXPECT_TRUE(questions.empty());

    // The install log: from the first line on, every log line and status.
    std::wstring log = install_log();
    std::vector<std::wstring> records = env_split_lines(log);
    ASSERT_GT(records.size(), 3u);
    EXPECT_EQ(records[0], L"Instalar-Orvane 0.4.0 -> " + dir);
    EXPECT_EQ(records[1], L"Install log: " + dir + L"\\instalacion.log (if something fails, attach it to the issue).");
    EXPECT_FALSE(env_contains(log, L"Preparing the folder…"));
    EXPECT_EQ(log.substr(log.size() - 2), L"\r\n");

    // The pane holds the log lines; what the file has beyond them are the
    // statuses, in the order of the sequence and the build's progress.
    std::vector<std::wstring> lines = env_split_lines(pane()), statuses;
    size_t j = 0;
    for (const std::wstring &r : records) {
        if (j < lines.size() && r == lines[j])
            j++;
        else
            statuses.push_back(r);
    }
    EXPECT_EQ(j, lines.size()) << "a pane line is missing from the file: " << (j < lines.size() ? ui_utf8(lines[j]) : "");
    const std::vector<std::wstring> expected_statuses = {
        L"Copying the installer files…",
        L"Checking your ISO…",
        L"Looking for Microsoft's compiler…",
        L"Preparing the game (this takes a while: copy, translate, compile)…",
        L"Copying the game files from your ISO…",
        L"Translating the game code to C (several minutes)…",
        L"Reading the Xbox executable… about 0 min 01 s left in this step",
        L"Disassembling Xbox code… about 0 min 14 s left in this step",
        L"Disassembling Xbox code… about 0 min 04 s left in this step",
        L"Identifying functions… about 0 min 03 s left in this step",
        L"Analyzing calls… about 0 min 02 s left in this step",
        L"Generating C code… about 0 min 12 s left in this step",
        L"Generating C code… about 0 min 02 s left in this step",
        L"Compiling the game (this can take a while)…",
        L"Compiling the game… about 0 min 15 s left in this step",
        L"Compiling the game… about 0 min 05 s left in this step",
        L"Compiling the launcher…",
        L"Compiling the settings tool…",
        L"Creating shortcuts…",
    };
    EXPECT_EQ(statuses, expected_statuses);
    EXPECT_TRUE(env_contains(pane(), L"\r\nISO OK: Quelmar: Orvane (USA), demo disc.\r\n"));
    EXPECT_TRUE(env_contains(pane(), L"\r\nVisual Studio: " + k_demo_vs + L"\r\n"));
    EXPECT_TRUE(env_contains(pane(), L"\r\nINSTALL_PROGRESS compile 10 5\r\n"));

    // The build script's two runs, as the stand-in saw them.
    auto runs = python_runs(dir);
    ASSERT_EQ(runs.size(), 2u);
    std::string python = "\"" + ui_utf8(dir) + "\\python\\python.exe\" -B tools\\instalar_orvane.py --idioma en ";
    EXPECT_EQ(value_of(runs[0], "cmdline"), python + "--comprobar-iso --iso \"" + ui_utf8(iso) + "\"");
    EXPECT_EQ(value_of(runs[1], "cmdline"), python + "--progreso-instalador --iso \"" + ui_utf8(iso) + "\"");
    for (const auto &run : runs) {
        EXPECT_EQ(value_of(run, "cwd"), ui_utf8(dir));
        EXPECT_EQ(value_of(run, "in_job"), "1");
        EXPECT_EQ(value_of(run, "env.PYTHONIOENCODING"), "utf-8");
        EXPECT_EQ(value_of(run, "env.PYTHONNOUSERSITE"), "1");
        EXPECT_EQ(value_of(run, "env.PYTHONHOME"), "<unset>");
        EXPECT_EQ(value_of(run, "env.PYTHONPATH"), "<unset>");
    }

    // What the install leaves in the folder.
    std::string marker, self, uninstaller;
    ASSERT_TRUE(env_read_file(dir + L"\\orvane_instalacion.txt", &marker));
    EXPECT_EQ(marker, "Quelmar Orvane PC port, installed by Instalar-Orvane.exe\r\nversion=0.4.0\r\n"
                      "Uninstall keeps saved games, profiles and extracted files.\r\n");
    ASSERT_TRUE(env_read_file(exe, &self));
    ASSERT_TRUE(env_read_file(dir + L"\\Desinstalar Orvane.exe", &uninstaller));
    EXPECT_TRUE(uninstaller == self) << "the uninstaller is not a copy of the installer";
    for (const wchar_t *f : {L"Orvane.exe", L"Jugar Orvane.exe", L"Configurar Orvane.exe",
                             L"build\\orvane-velden-completo-9\\orvane_recomp.exe", L"private\\iso\\default.xbe"})
        EXPECT_TRUE(env_exists(dir + L"\\" + f)) << ui_utf8(f);
    EXPECT_FALSE(env_exists(dir + L"\\_instalador.zip"));

    // Shortcuts and the Installed-apps entry.
    for (const std::wstring &l : {menu + L"\\Orvane.lnk", desktop_link}) {
        env_link li = env_read_link(l);
        EXPECT_TRUE(li.ok) << ui_utf8(l);
        EXPECT_EQ(li.target, dir + L"\\Orvane.exe");
        EXPECT_EQ(li.workdir, dir);
    }
    expect_uninstall_entry(dir);

    // Play starts the game in the install folder and closes the installer.
    ASSERT_TRUE(ui_click(go));
    DWORD code = 99;
    EXPECT_TRUE(ui_wait_exit(pi.hProcess, 10000, &code));
    EXPECT_EQ(code, 0u);
    std::vector<std::vector<std::pair<std::string, std::string>>> game;
    EXPECT_TRUE(ui_wait_until([&] { return !(game = read_runs(dir + L"\\Orvane.exe.record")).empty(); }, 10000));
    if (!game.empty()) {
        EXPECT_EQ(value_of(game[0], "cwd"), ui_utf8(dir));
        EXPECT_EQ(value_of(game[0], "in_job"), "0");
    }
}

// Windows' tar reads its command line in the ANSI code page (1252 under the
// English locale this case runs under), where Ł has no place: nothing of the
// folder's name may reach it, or the unpack fails.
TEST_F(Install, IntoAFolderOutsideTheAnsiCodePage)
{
    dir = scratch + L"\\\u0141\u00f3d\u017a\\Quelmar Orvane PC";
    start();
    fill(iso, dir);
    // The accented-folder question comes before the attempt starts: answered Yes.
    ui_msgbox question;
    HANDLE answered = NULL;
    ui_answer_later(pi.dwProcessId, IDYES, &question, &answered);
    ASSERT_TRUE(press_and_wait()) << ui_utf8(pane());
    EXPECT_EQ(WaitForSingleObject(answered, 10000), WAIT_OBJECT_0);
    CloseHandle(answered);
    EXPECT_TRUE(env_contains(question.text, L"accents")) << ui_utf8(question.text);
    expect_installed_state();
    EXPECT_FALSE(env_contains(pane(), L"tar.exe")) << ui_utf8(pane());
    for (const wchar_t *f : {L"python\\python.exe", L"tools\\instalar_orvane.py", L"Orvane.exe"})
        EXPECT_TRUE(env_exists(dir + L"\\" + f)) << ui_utf8(f);
    EXPECT_FALSE(env_exists(dir + L"\\_instalador.zip"));
}

// The build script is asked for the interface language (LC_ALL of the run):
// its announcements come in that language and the English copy meant for
// the status line stays out of the log.
TEST_F(Install, BuildScriptSpeaksTheInterfaceLanguage)
{
    const struct {
        const char *code;
        const wchar_t *announcement, *compile_status;
    } langs[] = {
        {"en", L"Extracting the game files from your ISO…", L"Compiling the game… about 0 min 15 s left in this step"},
        {"es", L"Extrayendo los archivos del juego de tu ISO…",
         L"Compilando el juego… quedan unos 0 min 15 s en este paso"},
        {"de", L"Die Spieldateien werden aus deiner ISO extrahiert…",
         L"Spiel wird kompiliert… noch etwa 0 min 15 s für diesen Schritt"},
    };
    std::string want = ui_utf8(k_language_codes[env_expected_lang()]);
    for (const auto &l : langs) {
        if (l.code != want) continue;
        start();
        fill(iso, dir);
        ASSERT_TRUE(press_and_wait());
        auto runs = python_runs(dir);
        ASSERT_EQ(runs.size(), 2u);
        for (const auto &run : runs)
            EXPECT_NE(value_of(run, "cmdline").find(std::string(" --idioma ") + l.code + " --"), std::string::npos);
        std::vector<std::wstring> lines = env_split_lines(pane());
        auto count = [&](const std::wstring &t) { return std::count(lines.begin(), lines.end(), t); };
        EXPECT_EQ(count(l.announcement), 1);
        if (std::string(l.code) != "en") EXPECT_EQ(count(L"Extracting the game files from your ISO…"), 0);
        EXPECT_TRUE(env_contains(install_log(), L"\r\n" + std::wstring(l.compile_status) + L"\r\n"));
        return;
    }
    GTEST_SKIP() << "no expectations for " << want;
}

// ---- every failure, then Retry once its cause is gone -----------------------------------------

struct Failure {
    const char *name;
    // Sets the cause up before the installer starts.
    std::function<void(Install &)> prepare;
    // The message in the log; {dir} is the install folder. A message ending in
    // "*" is matched up to there.
    const wchar_t *message;
    bool in_file; // whether instalacion.log holds it
    std::function<void(Install &)> remove_cause;
};

std::wstring expand(const std::wstring &s, const Install &t)
{
    std::wstring r = s;
    for (size_t at = 0; (at = r.find(L"{dir}", at)) != std::wstring::npos;) r.replace(at, 5, t.dir);
    for (size_t at = 0; (at = r.find(L"{tar}", at)) != std::wstring::npos;) r.replace(at, 5, env_system_tar());
    return r;
}

// The message of the "program cannot start" kind for this program, with the
// error that Windows gives for starting it.
std::wstring not_started_message(const std::wstring &program)
{
    std::wstring cmd = L"\"" + program + L"\"";
    STARTUPINFOW si = {sizeof si};
    PROCESS_INFORMATION pi;
    DWORD error = 0;
    if (CreateProcessW(NULL, &cmd[0], NULL, NULL, FALSE, CREATE_SUSPENDED, NULL, NULL, &si, &pi)) {
        TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    } else {
        error = GetLastError();
    }
    EXPECT_NE(error, 0u) << ui_utf8(program) << " starts after all";
    return L"Could not start " + program + L" (Windows error " + std::to_wstring(error) + L").";
}

// Others may read the file (and run it) but nobody may write it while the
// handle is open, as when the program is held by another process.
HANDLE hold_against_writers(const std::wstring &path)
{
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
}

// An earlier, unfinished attempt: the folder with its marker.
void earlier_attempt(Install &t)
{
    env_make_dirs(t.dir);
    env_write_file(t.dir + L"\\orvane_instalacion.txt", "version=\r\n");
}

const Failure k_failures[] = {
    {"folder_level_is_a_file",
     [](Install &t) {
         env_make_dirs(t.scratch);
         env_write_file(t.scratch + L"\\Games", "a file where a folder must go");
     },
     L"Windows does not allow creating the folder {dir} (error 183). If \"Controlled folder access\" is on, "
     L"Documents, Desktop, Pictures… are protected: pick another folder (the default one works).",
     false, [](Install &t) { DeleteFileW((t.scratch + L"\\Games").c_str()); }},
    {"not_enough_space", [](Install &t) { t.dir = std::wstring(SMALL_DRIVE) + L"\\Quelmar Orvane PC"; },
     L"Not enough space: about 4 GB free are needed on that drive and there are 0.0 GB.", true,
     [](Install &t) {
         env_remove_tree(t.dir);
         t.dir = t.scratch + L"\\Games\\Quelmar Orvane PC"; // another drive, chosen in the field
         ui_set_text(ui_item(t.wnd, ID_DIR), t.dir);
     }},
    {"archive_copy_cannot_be_written",
     [](Install &t) {
         earlier_attempt(t);
         env_make_dirs(t.dir + L"\\_instalador.zip");
     },
     L"Cannot write to {dir}", true, [](Install &t) { env_remove_tree(t.dir + L"\\_instalador.zip"); }},
    {"tar_cannot_start", [](Install &) { env_hide_tar(); }, L"Could not start {tar} (Windows error 2).", true,
     [](Install &) { env_restore_tar(); }},
    {"python_missing_after_unpacking", [](Install &t) { t.exe = NOPYTHON_SETUP_EXE; },
     L"python\\python.exe is missing after unpacking.", true,
     [](Install &t) {
         env_make_dirs(t.dir + L"\\python");
         env_copy_file(env_bin_dir() + L"\\standin_python.exe", t.dir + L"\\python\\python.exe");
     }},
    {"iso_refused",
     [](Install &t) {
         t.iso = t.scratch + L"\\other game.iso";
         env_write_file(t.iso, "MICROSOFT*XBOX*MEDIA, but not this game");
     },
     L"That ISO can't be used. For now only Quelmar: Orvane (USA) works.", true,
     [](Install &t) {
         t.iso = t.scratch + L"\\Quelmar Orvane (USA).iso";
         ui_set_text(ui_item(t.wnd, ID_ISO), t.iso);
     }},
    {"build_tools_not_installed", [](Install &) { env_write_vswhere_state(""); },
     L"Could not download http://127.0.0.1:9/vs_BuildTools.exe (error 0x*", true,
     [](Install &) { env_write_vswhere_state(demo_vs_found_state()); }},
    {"build_fails",
     [](Install &t) {
         env_write_file(t.scenario, k_scenario_build_fails);
         t.env_extra.push_back({L"ORVANE_DEMO_SCENARIO", t.scenario.c_str()});
     },
     L"Preparing the game failed (code 1). If you open an issue on GitHub, attach {dir}\\instalacion.log", true,
     [](Install &t) { env_write_file(t.scenario, demo_scenario()); }},
    {"game_missing_after_the_build",
     [](Install &t) {
         env_write_file(t.scenario, k_scenario_builds_nothing);
         t.env_extra.push_back({L"ORVANE_DEMO_SCENARIO", t.scenario.c_str()});
     },
     L"Orvane.exe is missing.", true, [](Install &t) { env_write_file(t.scenario, demo_scenario()); }},
    {"uninstaller_cannot_be_replaced",
     [](Install &t) {
         earlier_attempt(t);
         std::wstring u = t.dir + L"\\Desinstalar Orvane.exe";
         env_write_file(u, "an older uninstaller, held open");
         t.held = hold_against_writers(u);
     },
     // The new copy is made under another name; moving it over a file held
     // open is refused.
     L"Could not update the uninstaller (error 5).", true,
     [](Install &t) {
         CloseHandle(t.held);
         t.held = INVALID_HANDLE_VALUE;
     }},
};

void PrintTo(const Failure &f, std::ostream *os)
{
    *os << f.name;
}

class InstallFailure : public Install, public ::testing::WithParamInterface<Failure> {};

TEST_P(InstallFailure, FailsWithItsMessageThenRetrySucceeds)
{
    const Failure &f = GetParam();
    f.prepare(*this);
    start();
    fill(iso, dir);
    ASSERT_FALSE(press_and_wait());
    expect_failed_state();

    std::wstring message = expand(f.message, *this);
    bool prefix = message.back() == L'*';
    if (prefix) message.pop_back();
    std::vector<std::wstring> lines = env_split_lines(pane());
    ASSERT_FALSE(lines.empty());
    // The message ends the attempt: it is the last line of the pane.
    if (prefix)
        EXPECT_EQ(lines.back().substr(0, message.size()), message) << ui_utf8(pane());
    else
        EXPECT_EQ(lines.back(), message) << ui_utf8(pane());
    std::wstring first_log = install_log();
    EXPECT_EQ(env_contains(first_log, message), f.in_file) << ui_utf8(first_log);

    f.remove_cause(*this);
    ASSERT_TRUE(press_and_wait()) << ui_utf8(pane());
    expect_installed_state();
    std::wstring log = install_log();
    EXPECT_EQ(env_split_lines(log).front(), L"Instalar-Orvane 0.4.0 -> " + dir);
    EXPECT_FALSE(env_contains(log, message)) << "the log of the failed attempt was not replaced";
    EXPECT_FALSE(env_contains(pane(), message)) << "the pane was not emptied for the retry";
    std::string marker;
    env_read_file(dir + L"\\orvane_instalacion.txt", &marker);
    EXPECT_NE(marker.find("version=0.4.0\r\n"), std::string::npos);
    close_window();
}

INSTANTIATE_TEST_SUITE_P(Steps, InstallFailure, ::testing::ValuesIn(k_failures),
                         [](const ::testing::TestParamInfo<Failure> &i) { return std::string(i.param.name); });

// A python.exe that is no program (cut short, replaced by mistake, blocked):
// the log names it and the Windows error, and the ISO is not blamed.
TEST_F(Install, APythonThatCannotStartIsNamedAndTheIsoNotBlamed)
{
    exe = BADPYTHON_SETUP_EXE;
    start();
    fill(iso, dir);
    ASSERT_FALSE(press_and_wait());
    expect_failed_state();
    std::wstring python = dir + L"\\python\\python.exe";
    ASSERT_TRUE(env_exists(python));
    std::wstring message = not_started_message(python);
    std::vector<std::wstring> lines = env_split_lines(pane());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), message) << ui_utf8(pane());
    EXPECT_FALSE(env_contains(pane(), L"That ISO can't be used")) << ui_utf8(pane());
    std::vector<std::wstring> records = env_split_lines(install_log());
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back(), message);
    EXPECT_EQ(text_of(ID_STATUS), L"Could not finish. See the log below.");
}

// Explorer's "Copy as path" quotes the path: the install goes through and
// the build script gets the file's absolute path, unquoted.
TEST_F(Install, AQuotedIsoPathInstallsAndTheScriptGetsItAbsolute)
{
    start();
    fill(L" \"" + iso + L"\" ", dir);
    ASSERT_TRUE(press_and_wait()) << ui_utf8(pane());
    auto runs = python_runs(dir);
    ASSERT_EQ(runs.size(), 2u);
    for (const auto &run : runs) {
        std::string cmdline = value_of(run, "cmdline");
        EXPECT_NE(cmdline.find(" --iso \"" + ui_utf8(iso) + "\""), std::string::npos) << cmdline;
    }
    EXPECT_EQ(text_of(ID_ISO), L" \"" + iso + L"\" "); // the field keeps what was typed
}

TEST_F(Install, BuildToolsQuestionIsAskedBeforeTheDownload)
{
    env_write_vswhere_state("");
    start();
    fill(iso, dir);
    ASSERT_FALSE(press_and_wait(IDNO));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(env_contains(questions[0], L"https://visualstudio.microsoft.com/license-terms/"));
    // Declined: no message, nothing downloaded.
    EXPECT_EQ(env_split_lines(pane()).back().rfind(L"Could not download", 0), std::wstring::npos);
    expect_failed_state();
}

// A folder below %OneDrive% is questioned before anything is created; one
// beside it is not.
TEST_F(Install, AFolderInOneDriveIsQuestionedNoLeavesNothingYesInstalls)
{
    const std::wstring cloud = scratch + L"\\OneDrive";
    ASSERT_TRUE(env_make_dirs(cloud));
    env_extra.push_back({L"OneDrive", cloud.c_str()});
    dir = cloud + L"\\Games\\Quelmar Orvane PC";
    start();
    fill(iso, dir);
    // The question comes inside the click's handling: posted, not sent.
    auto press_and_answer = [&](int answer) {
        ui_msgbox box;
        PostMessageW(wnd, WM_COMMAND, MAKEWPARAM(ID_GO, BN_CLICKED), (LPARAM)go);
        EXPECT_TRUE(ui_wait_msgbox(pi.dwProcessId, 10000, &box)) << "no question";
        ui_answer(box, answer);
        ui_wait_until([&] { return !IsWindow(box.hwnd); }, 10000);
        return box;
    };
    ui_msgbox box = press_and_answer(IDNO);
    if (env_expected_lang() == UI_EN)
        EXPECT_EQ(box.text, L"The folder is inside OneDrive or another folder synced with the cloud. Syncing the "
                            L"thousands of files of the build slows it down and can make it fail. Better the "
                            L"default folder:\nC:\\Games\\Quelmar Orvane PC\nContinue anyway?");
    EXPECT_EQ(box.buttons, (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(box.default_button, IDNO);
    ui_sync(wnd);
    EXPECT_EQ(ui_text(go), L"Install");
    EXPECT_TRUE(IsWindowEnabled(ui_item(wnd, ID_ISO)));
    EXPECT_EQ(text_of(ID_STATUS), L"Pick your ISO and press Install.");
    EXPECT_FALSE(env_exists(cloud + L"\\Games"));
    EXPECT_EQ(pane(), L"");

    box = press_and_answer(IDYES);
    EXPECT_EQ(box.buttons, (std::vector<int>{IDYES, IDNO}));
    ui_msgbox done;
    ASSERT_TRUE(ui_wait_msgbox(pi.dwProcessId, 90000, &done)) << ui_utf8(pane());
    ui_answer(done, IDOK);
    ui_wait_until([&] { return !IsWindow(done.hwnd); }, 10000);
    expect_installed_state();
    EXPECT_TRUE(env_exists(dir + L"\\Orvane.exe"));
    close_window();

    // Beside it, under a name that only begins alike: no question.
    questions.clear();
    dir = scratch + L"\\OneDriveOld\\Quelmar Orvane PC";
    start();
    fill(iso, dir);
    ASSERT_TRUE(press_and_wait(IDNO)) << ui_utf8(pane());
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(env_exists(dir + L"\\Orvane.exe"));
}

TEST_F(Install, AUsableCommunityEditionIsUsedAndNothingIsAsked)
{
    env_write_vswhere_state(env_vs_instance("C:\\VS\\Community", "17.14.2", "Microsoft.VisualStudio.Product.Community",
                                            "Microsoft.VisualStudio.Component.VC.Tools.x86.x64,"
                                            "Microsoft.VisualStudio.Component.VC.CMake.Project"));
    start();
    fill(iso, dir);
    ASSERT_TRUE(press_and_wait()) << ui_utf8(pane());
    EXPECT_TRUE(questions.empty()); // no download question, so nothing was downloaded
    EXPECT_TRUE(env_contains(pane(), L"\r\nVisual Studio: C:\\VS\\Community\r\n")) << ui_utf8(pane());
}

// ---- updates ------------------------------------------------------------------------------------

TEST_F(Install, UpdateRegeneratesOnlyAfterAnotherFinishedVersion)
{
    const struct {
        const char *marker;
        bool regenerate;
    } cases[] = {
        {"Quelmar Orvane PC port, installed by Instalar-Orvane.exe\r\nversion=0.3.0\r\n", true},
        {"Quelmar Orvane PC port, installed by Instalar-Orvane.exe\r\nversion=0.4.0\r\n", false},
        {"Quelmar Orvane PC port, installed by Instalar-Orvane.exe\r\nversion=\r\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.marker);
        env_remove_tree(dir);
        ASSERT_TRUE(env_make_dirs(dir));
        ASSERT_TRUE(env_write_file(dir + L"\\orvane_instalacion.txt", c.marker));
        start();
        fill(iso, dir);
        ASSERT_TRUE(press_and_wait());
        auto runs = python_runs(dir);
        ASSERT_EQ(runs.size(), 2u);
        std::string build = value_of(runs[1], "cmdline");
        std::string tail = " --regenerar";
        bool ends = build.size() > tail.size() && build.compare(build.size() - tail.size(), tail.size(), tail) == 0;
        EXPECT_EQ(ends, c.regenerate) << build;
        EXPECT_EQ(value_of(runs[0], "cmdline").find("--regenerar"), std::string::npos);
        close_window();
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        pi = {};
    }
}

TEST_F(Install, FailedUpdateKeepsItsVersionSoTheRetryRegeneratesToo)
{
    ASSERT_TRUE(env_make_dirs(dir));
    ASSERT_TRUE(env_write_file(dir + L"\\orvane_instalacion.txt", "version=0.3.0\r\n"));
    ASSERT_TRUE(env_write_file(scenario, k_scenario_build_fails));
    env_extra.push_back({L"ORVANE_DEMO_SCENARIO", scenario.c_str()});
    start();
    fill(iso, dir);
    ASSERT_FALSE(press_and_wait());
    std::string marker;
    env_read_file(dir + L"\\orvane_instalacion.txt", &marker);
    EXPECT_EQ(marker, "version=0.3.0\r\n");

    ASSERT_TRUE(env_write_file(scenario, demo_scenario()));
    ASSERT_TRUE(press_and_wait());
    auto runs = python_runs(dir);
    ASSERT_EQ(runs.size(), 4u);
    for (int i : {1, 3}) EXPECT_NE(value_of(runs[i], "cmdline").find("--iso \"" + ui_utf8(iso) + "\" --regenerar"),
                                   std::string::npos);
    EXPECT_TRUE(env_contains(pane(), L"The previous version was another one: the C code is generated again."));
}

// ---- the uninstaller copy -----------------------------------------------------------------------

TEST_F(Install, StartedFromTheUninstallerItDoesNotCopyItself)
{
    // Nobody can write the uninstaller while it runs as the installer here:
    // an attempt to copy over it would fail the install.
    earlier_attempt(*this);
    std::wstring uninst = dir + L"\\Desinstalar Orvane.exe";
    ASSERT_TRUE(env_copy_file(DEMO_SETUP_EXE, uninst));
    held = hold_against_writers(uninst);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    exe = uninst;
    start();
    fill(iso, dir);
    EXPECT_TRUE(press_and_wait()) << ui_utf8(pane());
    expect_uninstall_entry(dir);
}

// The same file through drive Z:, which Wine maps to the Unix root (as a
// mapped or substituted drive would reach it on Windows).
std::wstring through_drive_z(const std::wstring &path)
{
    std::string u = env_unix_name(path);
    if (u.empty()) return L"";
    std::wstring z = L"Z:" + ui_wide(u);
    for (wchar_t &c : z)
        if (c == L'/') c = L'\\';
    return z;
}

TEST_F(Install, StartedFromTheUninstallerThroughAnotherSpellingItDoesNotCopyItself)
{
    // The running program's path differs from the uninstaller's as text, yet
    // it is that file: copying it onto itself could only fail.
    earlier_attempt(*this);
    std::wstring uninst = dir + L"\\Desinstalar Orvane.exe";
    ASSERT_TRUE(env_copy_file(DEMO_SETUP_EXE, uninst));
    exe = through_drive_z(uninst);
    ASSERT_EQ(exe.rfind(L"Z:\\", 0), 0u) << ui_utf8(exe);
    start();
    fill(iso, dir);
    EXPECT_TRUE(press_and_wait()) << ui_utf8(pane());
    expect_uninstall_entry(dir);
}

TEST_F(Install, StartedFromElsewhereItReplacesTheUninstaller)
{
    earlier_attempt(*this);
    std::wstring uninst = dir + L"\\Desinstalar Orvane.exe";
    ASSERT_TRUE(env_write_file(uninst, "an older uninstaller"));
    start();
    fill(iso, dir);
    ASSERT_TRUE(press_and_wait()) << ui_utf8(pane());
    std::string self, copy;
    env_read_file(exe, &self);
    env_read_file(uninst, &copy);
    EXPECT_TRUE(copy == self);
}

// ---- closing during the build ------------------------------------------------------------------

TEST_F(Install, ClosingDuringTheBuildEndsEveryChildAndKeepsTheLog)
{
    ASSERT_TRUE(env_write_file(scenario, "check:\nsay\n  en ok\n"
                                         "build:\nsay\n  en the build has begun\nbackground 600\n"
                                         "stage compile 600 600\n"));
    env_extra.push_back({L"ORVANE_DEMO_SCENARIO", scenario.c_str()});
    env_extra.push_back({L"ORVANE_DEMO_SPEED", L"1"});
    start();
    fill(iso, dir);
    ASSERT_TRUE(ui_click(go));
    // The build runs and its helper (a grandchild of the installer) is up.
    std::string build_pid, helper_pid;
    ASSERT_TRUE(ui_wait_until(
        [&] {
            auto runs = read_runs(dir + L"\\python\\python.exe.record");
            build_pid.clear();
            helper_pid.clear();
            int pythons = 0;
            for (const auto &r : runs) {
                if (value_of(r, "pid") != "<absent>" && ++pythons == 2) build_pid = value_of(r, "pid");
                if (value_of(r, "background_pid") != "<absent>") helper_pid = value_of(r, "background_pid");
            }
            return !build_pid.empty() && !helper_pid.empty() && env_contains(pane(), L"INSTALL_PROGRESS compile 0 600");
        },
        60000));
    ASSERT_FALSE(env_process_ended(atoi(build_pid.c_str()), 0));
    ASSERT_FALSE(env_process_ended(atoi(helper_pid.c_str()), 0));

    PostMessageW(wnd, WM_CLOSE, 0, 0);
    ui_msgbox box;
    ASSERT_TRUE(ui_wait_msgbox(pi.dwProcessId, 10000, &box));
    EXPECT_EQ(box.text, L"The installation has not finished. Cancel it and close?");
    ui_answer(box, IDYES);
    EXPECT_TRUE(ui_wait_exit(pi.hProcess, 10000, NULL));
    EXPECT_TRUE(env_process_ended(atoi(build_pid.c_str()), 10000)) << "the build script still runs";
    EXPECT_TRUE(env_process_ended(atoi(helper_pid.c_str()), 10000)) << "the build's helper still runs";

    std::wstring log = install_log();
    EXPECT_EQ(env_split_lines(log).front(), L"Instalar-Orvane 0.4.0 -> " + dir);
    EXPECT_TRUE(env_contains(log, L"\r\nPreparing the game (this takes a while: copy, translate, compile)…\r\n"));
    EXPECT_TRUE(env_contains(log, L"\r\nthe build has begun\r\nCompiling the game… about 10 min 00 s left in this "
                              L"step\r\nINSTALL_PROGRESS compile 0 600\r\n"));
    // The end of the log says what happened: no failure of the build.
    EXPECT_EQ(env_split_lines(log).back(), L"The installation was cancelled by closing the window.") << ui_utf8(log);
    EXPECT_FALSE(env_contains(log, L"Preparing the game failed")) << ui_utf8(log);
}

} // namespace
