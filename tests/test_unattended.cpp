// Unattended installs and uninstalls of the demo installer (tests/demo),
// started as a launcher's script would: switches on the command line, the
// standard output on a pipe that the test reads, the exit code. A watcher
// closes and records any message box the installer shows: none may appear.
#include "setup_orvane.h"

#include "demo_installer.h"
#include "install_expect.h"
#include "test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// The pids of the build script's run and of the helper it starts, from the
// stand-in python.exe's record; empty while not there yet.
void build_pids(const std::wstring &record, std::string *build, std::string *helper)
{
    std::string bytes;
    env_read_file(record, &bytes);
    // Both outputs are cleared before the record is parsed, so a poll that finds no record, or a
    // record without one of the lines, leaves that output empty instead of keeping a pid from an
    // earlier poll.
    build->clear();
    helper->clear();
    // Counts the lines that begin with "pid=". Only the second is taken as the build's pid, and
    // later ones are ignored. For example, "pid=10\npid=20\nbackground_pid=30\n" gives build "20"
    // and helper "30". "background_pid=" does not begin with "pid=", so it is never counted here.
    int pythons = 0;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        // A last line without a newline still counts. Setting pos to size + 1 then ends the loop.
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(pos, end - pos);
        pos = end + 1;
        // rfind(prefix, 0) == 0 is a prefix test. Because of &&, ++pythons runs only on a matching
        // line, and substr(4) drops the "pid=" prefix.
        if (line.rfind("pid=", 0) == 0 && ++pythons == 2) *build = line.substr(4);
        // 15 is the length of "background_pid=". If the record has several such lines, the last
        // one wins.
        if (line.rfind("background_pid=", 0) == 0) *helper = line.substr(15);
    }
}

std::wstring in_quotes(const std::wstring &s)
{
    return L"\"" + s + L"\"";
}

// What an install leaves, to compare two installs of the same payload.
struct Traces {
    // Each folder appears as "\\sub\\" and each file as "\\sub\\name size", with the size in
    // bytes. traces_of sorts the list, so the order the system lists them in does not matter.
    std::vector<std::wstring> files; // relative path and size; the stand-ins' records left out
    std::string marker, log;
    std::vector<std::wstring> links; // each shortcut with its target and folder
    // Maps every value name under UNINST_KEY to its registry type and raw bytes. A string value
    // therefore includes its stored terminating null.
    std::map<std::wstring, std::pair<DWORD, std::vector<BYTE>>> entry;
};

void list_files(const std::wstring &root, const std::wstring &rel, std::vector<std::wstring> *out)
{
    WIN32_FIND_DATAW fd;
    // rel starts empty and grows as "\\name", so every entry begins with a backslash, for example
    // "\\python\\python.exe 1234".
    HANDLE h = FindFirstFileW((root + rel + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring n = fd.cFileName;
        if (n == L"." || n == L"..") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A folder is recorded before its contents are listed, so empty folders are compared
            // too.
            out->push_back(rel + L"\\" + n + L"\\");
            list_files(root, rel + L"\\" + n, out);
        } else if (n.size() < 7 || n.compare(n.size() - 7, 7, L".record") != 0) {
            // Only the low 32 bits of the size are recorded.
            out->push_back(rel + L"\\" + n + L" " + std::to_wstring(fd.nFileSizeLow));
        }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

Traces traces_of(const std::wstring &dir)
{
    Traces t;
    list_files(dir, L"", &t.files);
    std::sort(t.files.begin(), t.files.end());
    env_read_file(dir + L"\\" MARKER, &t.marker);
    env_read_file(dir + L"\\" LOG_NAME, &t.log);
    std::vector<std::wstring> links;
    // The Start-menu folder is listed with the same walker. Its entries carry " size", which the
    // next line strips again.
    list_files(env_programs_dir() + L"\\" APP_NAME, L"", &links);
    // substr up to the last space drops the size, and the leading backslash of rel joins the name
    // to the folder. "\\Play Orvane.lnk 1500" becomes <folder>\\Play Orvane.lnk.
    for (std::wstring &l : links) l = env_programs_dir() + L"\\" APP_NAME + l.substr(0, l.rfind(L' '));
    links.push_back(env_desktop_dir() + L"\\" APP_NAME L".lnk");
    for (const std::wstring &l : links) {
        env_link li = env_read_link(l);
        t.links.push_back(l + L" -> " + (li.ok ? li.target + L" in " + li.workdir : L"<none>"));
    }
    HKEY k;
    // If the key cannot be opened, entry stays empty, and the size check of 12 in the first test
    // fails.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, UNINST_KEY, 0, KEY_QUERY_VALUE, &k) == ERROR_SUCCESS) {
        for (DWORD i = 0;; i++) {
            wchar_t name[256];
            BYTE data[4096];
            // name_len and size are in-out parameters that RegEnumValueW overwrites. Declaring
            // them inside the loop resets them to the buffer sizes for each value.
            DWORD name_len = 256, size = sizeof data, type = 0;
            // The loop stops at the first failure. That happens at the end of the values, and also
            // on a name or data too large for the buffers.
            if (RegEnumValueW(k, i, name, &name_len, NULL, &type, data, &size) != ERROR_SUCCESS) break;
            t.entry[name] = {type, std::vector<BYTE>(data, data + size)};
        }
        RegCloseKey(k);
    }
    return t;
}

// One run of the installer from a command line, as a script runs it.
struct ScriptRun {
    // code stays at 99 when the process could not be started or did not end in time, so it cannot
    // equal an expected exit code.
    bool ended = false;
    DWORD code = 99;
    std::wstring out; // its standard output, decoded as UTF-8
    std::vector<ui_msgbox> boxes;
};

// exe, start, fill, set_up, scratch, dir, iso, scenario and environment() come from the two bases.
// set_up must have run before any of them is used.
class Unattended : public ::testing::Test, public demo_installer, public demo_install_world {
protected:
    void SetUp() override
    {
        // exe and g_lang are set before set_up, and UnattendedBuildTools replaces exe only after
        // this SetUp has returned.
        exe = DEMO_SETUP_EXE;
        g_lang = UI_EN;
        ASSERT_NO_FATAL_FAILURE(set_up(L"unattended-", DEMO_ISO));
    }

    void TearDown() override
    {
        // end() comes before tear_down(). The first test also calls end() itself once its windowed
        // install is done.
        end();
        tear_down();
    }

    // Runs "exe" args with the demo's environment and the output captured;
    // during, when given, is called once the process has started.
    ScriptRun run(const std::wstring &args, const std::function<void(const PROCESS_INFORMATION &)> &during = nullptr)
    {
        // The program path is quoted so that a path with spaces stays a single token of the
        // command line.
        return run_line(in_quotes(exe) + L" " + args, during);
    }

    ScriptRun run_line(const std::wstring &cmdline,
                 const std::function<void(const PROCESS_INFORMATION &)> &during = nullptr)
    {
        ScriptRun r;
        ui_captured c;
        // env is kept as a local so the block that env.c_str() points to lives until the process
        // has started.
        std::wstring env = environment();
        if (!ui_start_captured(cmdline, &c, env.c_str())) {
            ADD_FAILURE() << "cannot start " << ui_utf8(cmdline);
            return r;
        }
        // The watcher starts right after the process, before during runs, so boxes shown while
        // during acts are recorded as well.
        ui_box_watch *watch = ui_watch_boxes(c.pi.dwProcessId);
        // An ASSERT inside during returns only from that callback. The run then carries on to the
        // wait below.
        if (during) during(c.pi);
        // The wait is at most 120000 ms. The captured output is read even when the process did not
        // end, and it is printed in the failure message.
        r.ended = ui_wait_captured(&c, 120000, &r.code);
        // Watching stops only after the wait, so a box shown up to the process's end is still
        // caught. Every recorded box fails the test.
        r.boxes = ui_stop_watching(watch);
        r.out = ui_wide(c.out);
        EXPECT_TRUE(r.ended) << "no end; output so far:\n" << c.out;
        for (const ui_msgbox &b : r.boxes) ADD_FAILURE() << "a message box appeared: " << ui_utf8(b.text);
        return r;
    }

    // iso and dir are quoted because the scratch paths contain spaces, for example "Quelmar Orvane
    // PC".
    std::wstring install_args() { return L"/desatendido /iso " + in_quotes(iso) + L" /carpeta " + in_quotes(dir); }

    void expect_nothing_registered()
    {
        EXPECT_FALSE(env_exists(menu));
        EXPECT_FALSE(env_exists(desktop_link));
        // Beyond the links, the uninstall key must hold no values at all.
        EXPECT_EQ(reg_value_count(), 0u);
    }
};

// ---- a whole unattended install ----------------------------------------------------------------

TEST_F(Unattended, InstallsAsTheWindowDoesAndWritesEveryLineToStandardOutput)
{
    // The same payload installed through the window first.
    start();
    fill(iso, dir);
    ASSERT_TRUE(press_and_wait());
    std::vector<std::wstring> pane_lines = env_split_lines(pane());
    close_window();
    // end() after close_window() makes sure the windowed installer has finished before its traces
    // are read.
    end();
    Traces windowed = traces_of(dir);
    ASSERT_FALSE(windowed.log.empty());
    env_reset_shell_state();
    // The whole Games tree under scratch is removed, and the next assert shows dir lay inside it,
    // so the unattended run starts from no folder at all.
    env_remove_tree(scratch + L"\\Games");
    ASSERT_FALSE(env_exists(dir));

    ScriptRun r = run(install_args());
    // On a wrong code, the captured output is printed to show how far the installer got.
    EXPECT_EQ(r.code, (DWORD)EXIT_INSTALLED) << ui_utf8(r.out);

    Traces unattended = traces_of(dir);
    EXPECT_EQ(unattended.files, windowed.files);
    EXPECT_EQ(unattended.marker, windowed.marker);
    EXPECT_EQ(unattended.log, windowed.log);
    EXPECT_EQ(unattended.links, windowed.links);
    // The entry must hold exactly 12 values, and the next line compares every name, type and byte
    // with the windowed install.
    EXPECT_EQ(unattended.entry.size(), 12u);
    EXPECT_TRUE(unattended.entry == windowed.entry);
    expect_uninstall_entry(dir);

    // Standard output: the first status, which comes before the log is
    // opened, then every line of the log in its order; the status lines
    // marked, and exactly those the log holds beyond the pane's lines.
    std::vector<std::wstring> records = env_split_lines(ui_wide(unattended.log)), all, marked, statuses;
    for (const std::wstring &line : env_split_lines(r.out)) {
        // A line that begins with STATUS_MARK is a status line. The mark is stripped before
        // comparing, so all holds the bare texts.
        bool status = line.rfind(STATUS_MARK, 0) == 0;
        std::wstring text = status ? line.substr(wcslen(STATUS_MARK)) : line;
        all.push_back(text);
        if (status) marked.push_back(text);
    }
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front(), L"Preparing the folder…");
    // Everything after the first status line must equal the log's lines in order, with nothing
    // missing and nothing extra.
    EXPECT_EQ(std::vector<std::wstring>(all.begin() + 1, all.end()), records);
    size_t j = 0;
    statuses.push_back(L"Preparing the folder…");
    // Walks the log and takes each line that equals the next pane line not yet matched. Every
    // other log line is a status. For example, pane [A, B] and log [A, S1, B, S2] give j = 2 and
    // statuses [Preparing…, S1, S2].
    for (const std::wstring &rec : records) {
        if (j < pane_lines.size() && rec == pane_lines[j])
            j++;
        else
            statuses.push_back(rec);
    }
    // Every pane line must have been matched in order. Otherwise statuses would hold pane lines.
    EXPECT_EQ(j, pane_lines.size());
    EXPECT_GT(statuses.size(), 10u);
    EXPECT_EQ(marked, statuses);
    // The output must end with CRLF, so its last line is terminated like the others.
    EXPECT_EQ(r.out.substr(r.out.size() - 2), L"\r\n");
}

// The accents question of the window is answered Yes, and its text is the
// log's line after the two header lines.
TEST_F(Unattended, AFolderWithAccentsIsTakenAndTheQuestionLogged)
{
    // The ñ makes the folder trigger the accents question that this test expects.
    dir = scratch + L"\\Espa\u00f1a\\Quelmar Orvane PC";
    ScriptRun r = run(install_args());
    EXPECT_EQ(r.code, (DWORD)EXIT_INSTALLED) << ui_utf8(r.out);
    std::vector<std::wstring> log = env_split_lines(env_read_text(dir + L"\\instalacion.log"));
    ASSERT_GT(log.size(), 3u);
    // log[1] is not checked here. Only the first header line and the question after it are.
    EXPECT_EQ(log[0], L"Instalar-Orvane 0.4.0 -> " + dir);
    EXPECT_EQ(log[2], L"The folder has accents or other special characters and compiling might fail. Better "
                      L"something like C:\\Games\\Quelmar Orvane PC. Continue anyway?");
    // The CRLF on both sides makes this match the question as a whole line of the output.
    EXPECT_TRUE(env_contains(r.out, L"\r\n" + log[2] + L"\r\n"));
    expect_uninstall_entry(dir);
}

// ---- refusals: exit 1, the reason on standard output, nothing made ----------------------------------

struct Refusal {
    const char *name;
    bool foreign; // the folder holds the player's own file and no marker
    // args builds the switches from the ISO path and the folder; reason gives the exact line the
    // installer must print.
    std::function<std::wstring(const std::wstring &iso, const std::wstring &dir)> args;
    std::function<std::wstring(const std::wstring &dir)> reason;
};

// Lets googletest print a case by its name rather than as raw bytes.
void PrintTo(const Refusal &r, std::ostream *os)
{
    *os << r.name;
}

// fmt takes up to two %s arguments, and b defaults to empty when only one is used. Longer text is
// cut at 4096 characters, terminator included.
std::wstring formatted(const wchar_t *fmt, const std::wstring &a, const std::wstring &b = L"")
{
    wchar_t text[4096];
    StringCchPrintfW(text, 4096, fmt, a.c_str(), b.c_str());
    return text;
}

const Refusal k_refusals[] = {
    {"no_iso", false, [](const std::wstring &, const std::wstring &d) { return L"/desatendido /carpeta " + in_quotes(d); },
     [](const std::wstring &) { return std::wstring(L"The unattended install needs /iso with the path of your ISO."); }},
    {"iso_missing", false,
     [](const std::wstring &i, const std::wstring &d) {
         // Appending ".missing" names a file next to the real ISO that does not exist.
         return L"/desatendido /iso " + in_quotes(i + L".missing") + L" /carpeta " + in_quotes(d);
     },
     [](const std::wstring &) { return std::wstring(L"First pick your Quelmar: Orvane (USA) ISO."); }},
    {"foreign_folder", true,
     [](const std::wstring &i, const std::wstring &d) {
         return L"/desatendido /iso " + in_quotes(i) + L" /carpeta " + in_quotes(d);
     },
     [](const std::wstring &d) { return formatted(tx_foreign_folder(), d, d); }},
    {"unknown_switch", false,
     [](const std::wstring &i, const std::wstring &d) {
         // The unknown switch comes after valid ones, so switches are checked beyond the first.
         return L"/desatendido /iso " + in_quotes(i) + L" /carpeta " + in_quotes(d) + L" /rapido";
     },
     [](const std::wstring &) { return std::wstring(L"Unknown switch: /rapido"); }},
    {"folder_without_argument", false,
     [](const std::wstring &i, const std::wstring &) { return L"/desatendido /iso " + in_quotes(i) + L" /carpeta"; },
     [](const std::wstring &) { return std::wstring(L"The switch /carpeta needs an argument."); }},
};

class UnattendedRefusal : public Unattended, public ::testing::WithParamInterface<Refusal> {};

TEST_P(UnattendedRefusal, EndsWithOneNamingTheReasonAndMakesNothing)
{
    const Refusal &c = GetParam();
    // A foreign folder holds a player's file but no marker, so it must be left alone.
    if (c.foreign) {
        ASSERT_TRUE(env_make_dirs(dir));
        ASSERT_TRUE(env_write_file(dir + L"\\notes.txt", "the player's own file"));
    }
    ScriptRun r = run(c.args(iso, dir));
    EXPECT_EQ(r.code, (DWORD)EXIT_REFUSED);
    // The output must be exactly the reason and one CRLF, with no status line before it.
    EXPECT_EQ(r.out, c.reason(dir) + L"\r\n");
    if (c.foreign) {
        std::vector<std::wstring> files;
        list_files(dir, L"", &files);
        // 21 is the byte length of "the player's own file", so the folder must hold only that
        // file, unchanged.
        EXPECT_EQ(files, std::vector<std::wstring>{L"\\notes.txt 21"});
    } else {
        // In every other case the run must not even create the Games parent of dir.
        EXPECT_FALSE(env_exists(scratch + L"\\Games"));
    }
    expect_nothing_registered();
}

// Test names come from Refusal::name. Each name uses only letters and underscores, as googletest
// requires.
INSTANTIATE_TEST_SUITE_P(Cases, UnattendedRefusal, ::testing::ValuesIn(k_refusals),
                         [](const ::testing::TestParamInfo<Refusal> &i) { return std::string(i.param.name); });

// ---- failures ------------------------------------------------------------------------------------

TEST_F(Unattended, AFailingBuildEndsWithTwoAndTheLogsLastLine)
{
    // The scenario makes the build step end with code 1, which the expected reason reports.
    ASSERT_TRUE(env_write_file(scenario, "check:\nsay\n  en ok\nbuild:\nsay\n  en building\nexit 1\n"));
    // scenario is a fixture member, so its c_str() stays valid while run builds the environment.
    env_extra.push_back({L"ORVANE_DEMO_SCENARIO", scenario.c_str()});
    ScriptRun r = run(install_args());
    EXPECT_EQ(r.code, (DWORD)EXIT_FAILED);
    std::wstring reason =
        L"Preparing the game failed (code 1). If you open an issue on GitHub, attach " + dir + L"\\instalacion.log";
    // The failure reason must be the last line of both the log and the standard output.
    EXPECT_EQ(env_split_lines(env_read_text(dir + L"\\instalacion.log")).back(), reason);
    ASSERT_FALSE(env_split_lines(r.out).empty());
    EXPECT_EQ(env_split_lines(r.out).back(), reason);
    expect_nothing_registered();
}

// The Build Tools from the loopback server: the installer variant that
// downloads from it, the signed stand-in bootstrapper served.
class UnattendedBuildTools : public Unattended {
protected:
    // These paths are members so the c_str() pointers pushed into env_extra stay valid through the
    // run.
    std::wstring boot_record, standin_vswhere;

    static std::wstring http(const wchar_t *name) { return std::wstring(TC_HTTP_DIR) + L"\\" + name; }

    void SetUp() override
    {
        // The base SetUp sets exe to the plain demo, and it is replaced here with the variant that
        // downloads from the loopback server.
        ASSERT_NO_FATAL_FAILURE(Unattended::SetUp());
        exe = DEMO_LOOPBACK_SETUP_EXE;
        ASSERT_TRUE(env_write_vswhere_state("")); // no Build Tools
        // Leftovers from an earlier run are removed, so a request log found later can only come
        // from this test.
        DeleteFileW(http(L"requests.log").c_str());
        DeleteFileW(http(L"vs_BuildTools.exe").c_str());
        ASSERT_TRUE(env_copy_file(std::wstring(TC_SIGNED_DIR) + L"\\microsoft.exe", http(L"vs_BuildTools.exe")));
        boot_record = scratch + L"\\bootstrapper.record";
        standin_vswhere = env_bin_dir() + L"\\standin_vswhere.exe";
        env_extra.push_back({L"ORVANE_BOOT_RECORD", boot_record.c_str()});
        env_extra.push_back({L"ORVANE_STANDIN_VSWHERE", standin_vswhere.c_str()});
        env_extra.push_back({L"ORVANE_BOOT_INSTALL", L"1"});
    }

    void TearDown() override
    {
        // The served copy is removed before the base teardown, so the next test starts with
        // nothing served.
        DeleteFileW(http(L"vs_BuildTools.exe").c_str());
        Unattended::TearDown();
    }
};

TEST_F(UnattendedBuildTools, MissingWithoutConsentEndsWithThreeAndDownloadsNothing)
{
    ScriptRun r = run(install_args());
    EXPECT_EQ(r.code, (DWORD)EXIT_NO_TOOLS);
    std::wstring reason = L"Microsoft's compiler (Visual Studio 2022 Build Tools) is missing and /herramientas was "
                          L"not given: nothing was downloaded.";
    ASSERT_FALSE(env_split_lines(r.out).empty());
    EXPECT_EQ(env_split_lines(r.out).back(), reason);
    EXPECT_EQ(env_split_lines(env_read_text(dir + L"\\instalacion.log")).back(), reason);
    // With no request log, the server got no request at all.
    EXPECT_FALSE(env_exists(http(L"requests.log"))) << "something was downloaded";
    EXPECT_FALSE(env_exists(boot_record));
    expect_nothing_registered();
}

TEST_F(UnattendedBuildTools, WithConsentTheSignedBootstrapperRunsAndTheInstallEnds)
{
    ScriptRun r = run(install_args() + L" /herramientas");
    EXPECT_EQ(r.code, (DWORD)EXIT_INSTALLED) << ui_utf8(r.out);
    std::string requests;
    env_read_file(http(L"requests.log"), &requests);
    // Exactly one request, for the bootstrapper and nothing else.
    EXPECT_EQ(requests, "/vs_BuildTools.exe\n");
    std::string boot;
    ASSERT_TRUE(env_read_file(boot_record, &boot)) << "the bootstrapper did not run";
    EXPECT_NE(boot.find("args=--add Microsoft.VisualStudio.Workload.VCTools"), std::string::npos) << boot;
    std::vector<std::wstring> lines = env_split_lines(r.out);
    // has matches whole lines only, not substrings of a line.
    auto has = [&](const std::wstring &l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
    EXPECT_TRUE(has(L"Microsoft's compiler is missing: /herramientas allows downloading and installing it, "
                    L"accepting Microsoft's license: https://visualstudio.microsoft.com/license-terms/"))
        << ui_utf8(r.out);
    EXPECT_TRUE(has(L"Microsoft's installer downloaded and signed by Microsoft.")) << ui_utf8(r.out);
    EXPECT_TRUE(has(L"Microsoft's installer finished (code 0).")) << ui_utf8(r.out);
    expect_uninstall_entry(dir);
}

// ---- the player closes the window ----------------------------------------------------------------

TEST_F(Unattended, ClosingTheWindowEndsWithFourAndEndsEveryChild)
{
    // The build starts a background helper and a long stage, so both processes are still running
    // when the window is closed.
    ASSERT_TRUE(env_write_file(scenario, "check:\nsay\n  en ok\n"
                                         "build:\nsay\n  en the build has begun\nbackground 600\n"
                                         "stage compile 600 600\n"));
    env_extra.push_back({L"ORVANE_DEMO_SCENARIO", scenario.c_str()});
    env_extra.push_back({L"ORVANE_DEMO_SPEED", L"1"});
    std::string build_pid, helper_pid;
    // /sin-escritorio is why the desktop box must show unchecked below.
    ScriptRun r = run(install_args() + L" /sin-escritorio", [&](const PROCESS_INFORMATION &p) {
        HWND w = ui_wait_window(p.dwProcessId, WINDOW_CLASS, 20000);
        ASSERT_TRUE(w != NULL);
        // Polls the record for up to 60 s until both the build's pid and the helper's pid are
        // written.
        ASSERT_TRUE(ui_wait_until(
            [&] {
                build_pids(dir + L"\\python\\python.exe.record", &build_pid, &helper_pid);
                return !build_pid.empty() && !helper_pid.empty();
            },
            60000));
        // The window shows the switches, and nothing in it can be changed.
        EXPECT_EQ(ui_text(ui_item(w, ID_ISO)), iso);
        EXPECT_EQ(ui_text(ui_item(w, ID_DIR)), dir);
        EXPECT_FALSE(ui_checked(ui_item(w, ID_DESKTOP)));
        for (int id : {ID_ISO, ID_ISO_BTN, ID_DIR, ID_DIR_BTN, ID_DESKTOP, ID_GO})
            EXPECT_FALSE(IsWindowEnabled(ui_item(w, id))) << id;
        EXPECT_TRUE(IsWindowEnabled(ui_item(w, ID_CLOSE)));
        // A timeout of 0 checks at once that both are still alive, so their end later can only
        // come from the close.
        ASSERT_FALSE(env_process_ended(atoi(build_pid.c_str()), 0));
        ASSERT_FALSE(env_process_ended(atoi(helper_pid.c_str()), 0));
        // Posting rather than sending keeps this thread from blocking on the window while it shuts
        // down.
        PostMessageW(w, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(r.code, (DWORD)EXIT_CLOSED);
    // This is checked again here because a failed ASSERT inside the callback only returned from
    // it.
    ASSERT_FALSE(build_pid.empty());
    // Each child gets up to 10 s after the installer ends.
    EXPECT_TRUE(env_process_ended(atoi(build_pid.c_str()), 10000)) << "the build script still runs";
    EXPECT_TRUE(env_process_ended(atoi(helper_pid.c_str()), 10000)) << "the build's helper still runs";
    EXPECT_TRUE(env_contains(r.out, L"\r\nthe build has begun\r\n")) << ui_utf8(r.out);
}

// ---- the quiet uninstall of the Installed-apps entry ------------------------------------------------

TEST_F(Unattended, QuietUninstallStringRemovesTheInstallWithoutABox)
{
    ScriptRun r = run(install_args());
    ASSERT_EQ(r.code, (DWORD)EXIT_INSTALLED) << ui_utf8(r.out);
    std::wstring quiet;
    DWORD type = 0;
    ASSERT_TRUE(env_reg_read_string(UNINST_KEY, L"QuietUninstallString", &quiet, &type));
    EXPECT_EQ(type, (DWORD)REG_SZ);
    // The program path is quoted, and the switches make the uninstall both silent and unattended.
    EXPECT_EQ(quiet, in_quotes(dir + L"\\" UNINST_EXE) + L" /desinstalar /desatendido");

    // As Windows runs it: the whole string is the command line.
    r = run_line(quiet);
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.out, L"Orvane has been uninstalled.\r\n");
    expect_nothing_registered();
    // The built program goes, but the marker stays, so the folder still counts as an install.
    EXPECT_FALSE(env_exists(dir + L"\\Orvane.exe"));
    EXPECT_TRUE(env_exists(dir + L"\\" MARKER));
}

// ---- the switches' help -------------------------------------------------------------------------------

// Run by CTest in more languages (LC_ALL).
TEST(UnattendedHelp, OneBoxListsTheSwitchesInTheWindowsLanguage)
{
    g_lang = (UiLanguage)env_expected_lang();
    const struct {
        UiLanguage lang;
        const wchar_t *first_line;
    } k_first_lines[] = {
        {UI_EN, L"Unattended install, for launchers and scripts:\n"},
        {UI_ES, L"Instalaci\u00f3n desatendida, para lanzadores y scripts:\n"},
        {UI_DE, L"Unbeaufsichtigte Installation, f\u00fcr Launcher und Skripte:\n"},
    };
    wchar_t folder[PATH_CAP], text[4096];
    default_dir(folder, PATH_CAP);
    // The expected text is built from the same format and default folder that the installer uses
    // for the current language.
    StringCchPrintfW(text, 4096, tx_unattended_help(), folder);

    PROCESS_INFORMATION pi;
    // Output is not captured here, because the help is expected to appear as a box.
    ASSERT_TRUE(ui_start(DEMO_SETUP_EXE, L"/?", &pi));
    ui_msgbox box;
    ASSERT_TRUE(ui_wait_msgbox(pi.dwProcessId, 20000, &box));
    EXPECT_EQ(ui_find_window(pi.dwProcessId, WINDOW_CLASS), (HWND)NULL) << "the window opened too";
    EXPECT_EQ(box.caption, APP_NAME);
    EXPECT_EQ(box.text, text);
    for (const auto &f : k_first_lines)
        if (f.lang == g_lang) EXPECT_EQ(box.text.rfind(f.first_line, 0), 0u) << ui_utf8(box.text);
    for (const wchar_t *sw : {L"/desatendido", L"/iso", L"/carpeta", L"/sin-escritorio", L"/herramientas"})
        EXPECT_TRUE(env_contains(box.text, sw)) << ui_utf8(sw);
    EXPECT_TRUE(env_contains(box.text, folder));
    EXPECT_EQ(box.icon, MB_ICONINFORMATION);
    EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
    // Answering OK must end the process with code 0. ui_kill afterwards releases the process
    // either way.
    ui_answer(box, IDOK);
    DWORD code = 99;
    EXPECT_TRUE(ui_wait_exit(pi.hProcess, 20000, &code));
    EXPECT_EQ(code, 0u);
    ui_kill(&pi);
}

} // namespace
