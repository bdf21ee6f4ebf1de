// The install request, inside the test process: the checks of the Install
// button with their messages, the accented-folder question, the trimming of
// the folder, the folder text of the folder picker, a worker that cannot be
// started, and the taskbar button. This program carries no payload, so every
// request that gets through ends in the Failed state at the unpacking step.
#include "import_patch.h"
#include "main_window_test.h"

#include <cderr.h>
#include <commctrl.h>
#include <shobjidl.h>
#include <strsafe.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The expected box texts, compared whole against what the window shows, so any change of wording
// in the window has to be matched here.
const std::wstring k_need_iso = L"First pick your Quelmar: Orvane (USA) ISO.";
const std::wstring k_need_full = L"Pick a full install folder (for example C:\\Games\\Quelmar Orvane PC).";
const std::wstring k_no_percent = L"The install folder cannot contain a percent sign (%).";
const std::wstring k_payload_missing = L"The bundled installer files are missing.";

// Builds the unrelated-files refusal for dir. The folder stands on its own line, and the
// suggestion is the same folder with the default name appended. For example, dir "S\Stuff" ends
// the text with "example\nS\Stuff\Quelmar Orvane PC".
std::wstring foreign_message(const std::wstring &dir)
{
    return L"The folder\n" + dir +
           L"\nalready contains unrelated files. Choose a new, empty or previously installed folder, for "
           L"example\n" +
           dir + L"\\Quelmar Orvane PC";
}

// Replaces every occurrence of from, scanning left to right and resuming just after the inserted
// text, so a to that itself contains from is not replaced again. For example, "{scratch}\x" with
// "{scratch}" → "C:\s" gives "C:\s\x".
std::wstring replace_all(std::wstring s, const std::wstring &from, const std::wstring &to)
{
    for (size_t at = 0; (at = s.find(from, at)) != std::wstring::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
}

// The install's worker thread, made through this program's import table: it
// cannot be made while g_refuse_worker is set (as when Windows is short of
// memory), and it waits for g_worker_gate, when there is one, before it runs.
decltype(&CreateThread) g_real_create_thread;
// Both flags are cleared in SetUp before the window is set up, so a refusal or gate from one test
// never reaches the next; a test sets them before it presses Install.
bool g_refuse_worker;
HANDLE g_worker_gate;

// Runs in place of worker when a gate exists. It blocks the new thread on the manual-reset event
// until the test signals it, then runs the real worker with the same argument, so the attempt
// stays running while the test acts.
DWORD WINAPI gated_worker(LPVOID arg)
{
    WaitForSingleObject(g_worker_gate, INFINITE);
    return worker(arg);
}

// Stands in for CreateThread in the import table. Only calls whose start routine is worker itself
// are touched: they are refused, or redirected to gated_worker. Every other thread, such as the
// box watcher of press_install, goes to the real function unchanged.
HANDLE WINAPI spy_create_thread(LPSECURITY_ATTRIBUTES sa, SIZE_T stack, LPTHREAD_START_ROUTINE start, LPVOID arg,
                                DWORD flags, LPDWORD id)
{
    // Matched by address, so a thread the window starts with any other routine is never refused or
    // gated.
    if (start == worker) {
        if (g_refuse_worker) {
            // The error the window reads back after the failed call; ERROR_NOT_ENOUGH_MEMORY is 8,
            // which is the number the no-worker test expects in the log.
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return NULL;
        }
        if (g_worker_gate) start = gated_worker;
    }
    return g_real_create_thread(sa, stack, start, arg, flags, id);
}

// Each test gets the CreateThread patch for the fixture's lifetime, a scratch folder named after
// the test, a small ISO file in it, and the ISO field and log preset, so every refusal can be
// checked against "old log".
class Request : public MainWindowTest {
protected:
    std::wstring scratch, iso;
    // A member initialised with the fixture object, so the patch is in place before SetUp reads
    // its slot and old pointer.
    import_patch create_thread{"kernel32.dll", "CreateThread", (void *)spy_create_thread};

    void SetUp() override
    {
        // A null slot means CreateThread is not imported by name, and neither the refusal nor the
        // gate could take effect.
        ASSERT_NE(create_thread.slot, (void **)NULL);
        // Stored before anything can start a worker, since spy_create_thread forwards every call
        // through it.
        g_real_create_thread = (decltype(&CreateThread))create_thread.old;
        g_refuse_worker = false;
        g_worker_gate = NULL;
        // The base setup runs only after the flags are cleared, so no thread started during it can
        // be refused or gated by a stale value.
        ASSERT_NO_FATAL_FAILURE(MainWindowTest::SetUp());
        // The current test's name keeps each test's scratch folder apart from the others'.
        scratch = env_scratch(L"request-" + std::wstring(ui_wide(
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name())));
        iso = scratch + L"\\game.iso";
        ASSERT_TRUE(env_write_file(iso, "iso"));
        SetWindowTextW(g_iso, iso.c_str());
        SetWindowTextW(g_log, L"old log");
    }

    void TearDown() override
    {
        // The gate has to be opened first, or wait_idle would spend its whole 30 seconds on a
        // worker still blocked in gated_worker.
        if (g_worker_gate) SetEvent(g_worker_gate); // a test that failed early lets its worker go
        wait_idle(); // an attempt still running would post to a window that is gone
        MainWindowTest::TearDown();
        // Closed only after the worker has passed the gate and the window is gone, since
        // gated_worker waits on this handle.
        if (g_worker_gate) CloseHandle(g_worker_gate);
        g_worker_gate = NULL;
    }

    // Waits for a started attempt to report its end.
    static bool wait_idle() { return ui_wait_until([] { return g_busy == 0; }, 30000); }

    // Presses Install. A message box that it shows is answered with answer and
    // its contents land in *box; the result says whether one was shown.
    static bool press_install(int answer, ui_msgbox *box)
    {
        // State shared between this thread and the watcher. stop is a manual-reset event that ends
        // the watch, and box and seen are written by the watcher only.
        struct watch {
            HANDLE stop;
            int answer;
            ui_msgbox box;
            bool seen;
        } w = {CreateEventW(NULL, TRUE, FALSE, NULL), answer, ui_msgbox(), false};
        // The watcher has to be another thread, because SendMessageW below does not return until
        // the click handler, including any modal box, has returned. It polls in 100 ms waits for a
        // box of this process.
        HANDLE t = CreateThread(
            NULL, 0,
            [](LPVOID p) -> DWORD {
                watch *w = (watch *)p;
                // Only the first box is answered; the loop breaks after it, or ends when stop is
                // set with no box seen.
                while (WaitForSingleObject(w->stop, 0) == WAIT_TIMEOUT) {
                    ui_msgbox b;
                    if (ui_wait_msgbox(GetCurrentProcessId(), 100, &b)) {
                        w->box = b;
                        w->seen = true;
                        ui_answer(b, w->answer);
                        break;
                    }
                }
                return 0;
            },
            &w, 0, NULL);
        // Runs the click handler synchronously on this thread. When it returns, any box has
        // already been dismissed, so setting stop cannot cut off a box still to come.
        SendMessageW(g_wnd, WM_COMMAND, MAKEWPARAM(ID_GO, BN_CLICKED), (LPARAM)g_go);
        SetEvent(w.stop);
        // Joined before w is read, since w lives on this stack and the watcher writes into it.
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
        CloseHandle(w.stop);
        // box may be NULL when the caller only needs to know whether a box came.
        if (box) *box = w.box;
        return w.seen;
    }

    // After a started attempt: the texts of the Ready state again, so that
    // the next refusal can be seen to change nothing.
    static void back_to_ready()
    {
        // Puts the texts back directly instead of through the window, so a later refusal's
        // "changes nothing" check has a known starting point.
        SetWindowTextW(g_go, L"Install");
        SetWindowTextW(g_status, L"Pick your ISO and press Install.");
        SetWindowTextW(g_log, L"old log");
    }

    // All six inputs must be enabled, which shows a refusal never reached the disabling that a
    // started attempt does.
    static void expect_untouched_ready()
    {
        EXPECT_EQ(g_busy, 0);
        EXPECT_EQ(ui_text(g_go), L"Install");
        for (HWND h : {g_iso, g_isobtn, g_dir, g_dirbtn, g_desktop, g_go}) EXPECT_TRUE(IsWindowEnabled(h));
        EXPECT_EQ(ui_text(g_log), L"old log");
        EXPECT_EQ(ui_text(g_status), L"Pick your ISO and press Install.");
    }
};

// ---- refusals --------------------------------------------------------------------------

struct Refusal {
    // Shown by SCOPED_TRACE, so a failing case names itself.
    const char *name;
    // {iso} is replaced before {scratch}, and the fixture's ISO path contains no placeholder, so
    // the order cannot mix the two.
    const wchar_t *iso;    // {iso}: a file; {scratch}: the scratch folder; else as written
    const wchar_t *folder; // the folder field; {scratch} as above
    // May be nullptr. When set, it builds folder contents inside the case's fresh scratch folder
    // before the press.
    std::function<void(const std::wstring &scratch)> prepare;
    // The other placeholders, {need_iso}, {need_full} and {no_percent}, stand for the whole
    // message; the foreign form must also be the whole text.
    const wchar_t *message; // {foreign:PATH}: the unrelated-files text for PATH
};

const Refusal k_refusals[] = {
    {"empty ISO field", L"", L"{scratch}\\new", nullptr, L"{need_iso}"},
    {"ISO names a folder", L"{scratch}", L"{scratch}\\new", nullptr, L"{need_iso}"},
    {"ISO before folder", L"{scratch}\\missing.iso", L"C:\\", nullptr, L"{need_iso}"},
    {"drive root", L"{iso}", L"C:\\", nullptr, L"{need_full}"},
    {"drive root with blanks and backslashes", L"{iso}", L"C:\\ \\ ", nullptr, L"{need_full}"},
    {"relative path", L"{iso}", L"Games\\Quelmar Orvane PC", nullptr, L"{need_full}"},
    {"network share", L"{iso}", L"\\\\server\\share\\Orvane", nullptr, L"{need_full}"},
    {"three characters", L"{iso}", L"C:x", nullptr, L"{need_full}"},
    {"leading blank", L"{iso}", L" C:\\Games\\Orvane", nullptr, L"{need_full}"},
    {"percent sign", L"{iso}", L"{scratch}\\100% Orvane", nullptr, L"{no_percent}"},
    {"unrelated files", L"{iso}", L"{scratch}\\Stuff\\ ",
     [](const std::wstring &s) {
         env_make_dirs(s + L"\\Stuff");
         env_write_file(s + L"\\Stuff\\notes.txt", "mine");
     },
     L"{foreign:{scratch}\\Stuff}"},
    {"only a hidden file", L"{iso}", L"{scratch}\\Hidden",
     [](const std::wstring &s) {
         env_make_dirs(s + L"\\Hidden");
         env_write_file(s + L"\\Hidden\\desktop.ini", "");
         // Hidden and system attributes on the only file show the check counts such files as
         // unrelated too.
         SetFileAttributesW((s + L"\\Hidden\\desktop.ini").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
     },
     L"{foreign:{scratch}\\Hidden}"},
    {"a folder named like the marker", L"{iso}", L"{scratch}\\Odd",
     [](const std::wstring &s) { env_make_dirs(s + L"\\Odd\\orvane_instalacion.txt"); },
     L"{foreign:{scratch}\\Odd}"},
    {"unrelated files in an accented folder ask nothing more", L"{iso}", L"{scratch}\\Sp\u00e9cial",
     [](const std::wstring &s) {
         env_make_dirs(s + L"\\Sp\u00e9cial");
         env_write_file(s + L"\\Sp\u00e9cial\\a.txt", "a");
     },
     L"{foreign:{scratch}\\Sp\u00e9cial}"},
};

// Every case is refused with a single-button warning, leaves the window as it was and creates none
// of the target folders.
TEST_F(Request, EveryRefusalShowsItsMessageAndStartsNothing)
{
    for (const Refusal &r : k_refusals) {
        SCOPED_TRACE(r.name);
        // A fresh scratch folder per case, so one case's prepared files never make another's
        // folder look foreign.
        std::wstring s = env_scratch(L"request-refusal");
        if (r.prepare) r.prepare(s);
        std::wstring iso_text = replace_all(replace_all(r.iso, L"{iso}", iso), L"{scratch}", s);
        std::wstring folder = replace_all(r.folder, L"{scratch}", s);
        std::wstring message = r.message;
        message = replace_all(message, L"{need_iso}", k_need_iso);
        message = replace_all(message, L"{need_full}", k_need_full);
        message = replace_all(message, L"{no_percent}", k_no_percent);
        // rfind(…, 0) == 0 is a prefix test. substr(9, size − 10) drops "{foreign:" (9 characters)
        // and the closing brace; for example, "{foreign:{scratch}\Stuff}" gives "{scratch}\Stuff".
        if (message.rfind(L"{foreign:", 0) == 0)
            message = foreign_message(replace_all(message.substr(9, message.size() - 10), L"{scratch}", s));
        SetWindowTextW(g_iso, iso_text.c_str());
        SetWindowTextW(g_dir, folder.c_str());
        std::vector<std::wstring> before;
        // The two folders the cases name as new targets; neither may exist after a refusal, which
        // shows the box came before anything was created.
        for (const wchar_t *p : {L"\\new", L"\\100% Orvane"}) before.push_back(s + p);

        ui_msgbox box;
        // IDOK closes the single-button warning; true means a box was shown.
        ASSERT_TRUE(press_install(IDOK, &box));
        EXPECT_EQ(box.text, message);
        EXPECT_EQ(box.caption, APP_NAME);
        EXPECT_EQ(box.icon, MB_ICONWARNING);
        EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
        // Lets posted messages run before the state is checked.
        ui_pump();
        expect_untouched_ready();
        EXPECT_EQ(ui_text(g_iso), iso_text); // the fields keep what was typed
        EXPECT_EQ(ui_text(g_dir), folder);
        for (const std::wstring &p : before) EXPECT_FALSE(env_exists(p)) << ui_utf8(p);
    }
}

// ---- requests that start ------------------------------------------------------------------

struct Accepted {
    const char *name;
    const wchar_t *folder;
    std::function<void(const std::wstring &scratch)> prepare;
    // Differs from folder only where trimming applies, as in the last case.
    const wchar_t *used; // the folder the attempt uses
};

// Every text the status line is given, in order.
std::vector<std::wstring> g_statuses;
// The status control's previous window procedure, saved when the spy is put in and restored once
// the attempt has ended.
WNDPROC g_status_proc;

// Records the text of every WM_SETTEXT, whose lParam is the new string, before passing it on.
// Statuses overwritten before the test looks are still seen, in order.
LRESULT CALLBACK status_spy(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_SETTEXT) g_statuses.push_back((const wchar_t *)lp);
    return CallWindowProcW(g_status_proc, w, m, wp, lp);
}

const Accepted k_accepted[] = {
    {"new folder two levels deep", L"{scratch}\\Games\\Quelmar Orvane PC", nullptr,
     L"{scratch}\\Games\\Quelmar Orvane PC"},
    {"empty folder", L"{scratch}\\Empty", [](const std::wstring &s) { env_make_dirs(s + L"\\Empty"); },
     L"{scratch}\\Empty"},
    {"earlier install with other files", L"{scratch}\\Old",
     [](const std::wstring &s) {
         env_make_dirs(s + L"\\Old\\private");
         env_write_file(s + L"\\Old\\orvane_instalacion.txt", "version=0.3.0\r\n");
         env_write_file(s + L"\\Old\\save.dat", "progress");
     },
     L"{scratch}\\Old"},
    {"trailing backslashes and blanks", L"{scratch}\\Trim\\X\\\\  ", nullptr, L"{scratch}\\Trim\\X"},
};

TEST_F(Request, AcceptedRequestsStartTheInstallWithTheTrimmedFolder)
{
    for (const Accepted &a : k_accepted) {
        SCOPED_TRACE(a.name);
        std::wstring s = env_scratch(L"request-accepted");
        if (a.prepare) a.prepare(s);
        std::wstring folder = replace_all(a.folder, L"{scratch}", s);
        std::wstring used = replace_all(a.used, L"{scratch}", s);
        SetWindowTextW(g_iso, iso.c_str());
        SetWindowTextW(g_dir, folder.c_str());
        SetWindowTextW(g_log, L"old log");
        // True for the two cases with a prepare step and false for the other two, so both states
        // of the checkbox are sent with a started attempt.
        bool desktop = a.prepare != nullptr; // both choices of the checkbox come by
        ui_set_checked(g_desktop, desktop);

        g_statuses.clear();
        // Put in just before the press and removed after the attempt ends, so g_statuses holds
        // only what this attempt set.
        g_status_proc = (WNDPROC)SetWindowLongPtrW(g_status, GWLP_WNDPROC, (LONG_PTR)status_spy);
        // No box means every check passed and the attempt was started.
        ASSERT_FALSE(press_install(IDOK, NULL)) << "a box was shown";
        EXPECT_EQ(g_busy, 1);
        // Once started, every input is disabled until the attempt reports its end.
        for (HWND h : {g_iso, g_isobtn, g_dir, g_dirbtn, g_desktop, g_go}) EXPECT_FALSE(IsWindowEnabled(h));
        // The trimmed folder goes to g_dir_path, while the field keeps the text as typed.
        EXPECT_EQ(std::wstring(g_dir_path), used);
        EXPECT_EQ(std::wstring(g_iso_path), iso);
        EXPECT_EQ(g_want_desktop != 0, desktop);
        EXPECT_EQ(ui_text(g_dir), folder); // the field itself is not rewritten

        ASSERT_TRUE(wait_idle());
        ui_pump();
        SetWindowLongPtrW(g_status, GWLP_WNDPROC, (LONG_PTR)g_status_proc);
        // Exactly these three statuses in order; the last one is set when the copy step fails.
        EXPECT_EQ(g_statuses, (std::vector<std::wstring>{L"Preparing the folder…", L"Copying the installer files…",
                                                         L"Could not finish. See the log below."}));
        EXPECT_EQ(ui_text(g_go), L"Retry");
        std::wstring log = ui_text(g_log);
        // The log pane is emptied when an attempt starts, before its first line.
        EXPECT_EQ(log.find(L"old log"), std::wstring::npos) << "the pane was not emptied";
        EXPECT_NE(log.find(L"Instalar-Orvane 0.4.0 -> " + used + L"\r\n"), std::wstring::npos) << ui_utf8(log);
        EXPECT_NE(log.find(k_payload_missing), std::wstring::npos) << ui_utf8(log);
        // The marker is written to the used folder before the copy step that fails.
        EXPECT_TRUE(env_exists(used + L"\\orvane_instalacion.txt"));
    }
}

// ---- how the folder and the ISO are spelled ------------------------------------------------

std::wstring with_slashes(std::wstring s)
{
    // Turns every backslash into a forward slash, for the {scratch/} and {iso/} spellings.
    for (wchar_t &c : s)
        if (c == L'\\') c = L'/';
    return s;
}

struct Spelling {
    const char *name;
    const wchar_t *typed; // {scratch}: the scratch folder; {scratch/}: the same with forward slashes
    // Compared with g_dir_path after the press even on a refusal, so an empty value here shows the
    // variable is cleared, not left stale.
    const wchar_t *used;  // what g_dir_path becomes; empty when refused as not a full folder
    const wchar_t *message; // NULL: the install starts; {need_full} or {foreign:PATH}
    std::function<void(const std::wstring &scratch)> prepare;
};

// Dots, doubled separators and forward slashes are resolved before any check. So a percent sign or
// accent that only sits in a folder later left by "..", like "100%\..\Orvane" →
// "{scratch}\Orvane", raises nothing. Drive-relative, rooted, share, prefixed and stream forms are
// refused as not full.
const Spelling k_spellings[] = {
    {"as Windows names it", L"{scratch}\\Juegos\\Orvane", L"{scratch}\\Juegos\\Orvane", NULL, nullptr},
    {"forward slashes", L"{scratch/}/Juegos/Orvane/", L"{scratch}\\Juegos\\Orvane", NULL, nullptr},
    {"doubled separator", L"{scratch}\\Juegos\\\\Orvane", L"{scratch}\\Juegos\\Orvane", NULL, nullptr},
    {"slashes doubled", L"{scratch/}//Juegos//Orvane//", L"{scratch}\\Juegos\\Orvane", NULL, nullptr},
    {"dot folder", L"{scratch}\\Juegos\\.\\Orvane", L"{scratch}\\Juegos\\Orvane", NULL, nullptr},
    {"dot-dot folder", L"{scratch}\\Juegos\\x\\..\\Orvane", L"{scratch}\\Juegos\\Orvane", NULL, nullptr},
    {"trailing dot", L"{scratch}\\Juegos\\Orvane.", L"{scratch}\\Juegos\\Orvane", NULL, nullptr},
    {"trailing dots, blanks and backslashes", L"{scratch}\\Juegos\\Orvane..\\ ", L"{scratch}\\Juegos\\Orvane",
     NULL, nullptr},
    {"percent sign only on the way", L"{scratch}\\100%\\..\\Orvane", L"{scratch}\\Orvane", NULL, nullptr},
    {"accent only on the way: no question", L"{scratch}\\Sp\u00e9cial\\..\\Plain", L"{scratch}\\Plain", NULL,
     nullptr},
    {"drive-relative", L"C:Juegos\\Orvane", L"", L"{need_full}", nullptr},
    {"drive-relative with a slash", L"C:Juegos/Orvane", L"", L"{need_full}", nullptr},
    {"drive root by dot-dot", L"C:\\Juegos\\..", L"", L"{need_full}", nullptr},
    {"drive root by dot", L"C:\\.", L"", L"{need_full}", nullptr},
    {"drive root with a slash", L"C:/", L"", L"{need_full}", nullptr},
    {"root of the current drive", L"\\Juegos\\Orvane", L"", L"{need_full}", nullptr},
    {"share with slashes", L"//server/share/Orvane", L"", L"{need_full}", nullptr},
    {"long-path prefix", L"\\\\?\\C:\\Juegos\\Orvane", L"", L"{need_full}", nullptr},
    {"device namespace", L"\\\\.\\C:\\Juegos\\Orvane", L"", L"{need_full}", nullptr},
    {"a stream of a folder", L"{scratch}\\Orvane:stream", L"", L"{need_full}", nullptr},
    {"no drive letter", L"1:\\Juegos\\Orvane", L"", L"{need_full}", nullptr},
    {"unrelated files, typed with slashes", L"{scratch/}/Stuff/", L"{scratch}\\Stuff", L"{foreign:{scratch}\\Stuff}",
     [](const std::wstring &s) {
         env_make_dirs(s + L"\\Stuff");
         env_write_file(s + L"\\Stuff\\notes.txt", "mine");
     }},
    {"percent sign that stays", L"{scratch}\\100%\\.\\Orvane", L"{scratch}\\100%\\Orvane", L"{no_percent}", nullptr},
};

// The window's own check, through the Install button: every spelling of a
// folder is made whole before anything uses it, or refused; the field keeps
// what was typed.
TEST_F(Request, FolderSpellingsAreResolvedOrRefused)
{
    // The installer started from a folder of drive C: ("C:Juegos" would be
    // taken from there).
    wchar_t before[MAX_PATH];
    // The current folder is saved here and restored at the end of the test.
    GetCurrentDirectoryW(MAX_PATH, before);
    std::wstring cwd = env_scratch(L"request-spelling-cwd");
    // A scratch folder is made current, so an accepted drive-relative spelling would land inside
    // it, where the final check looks for Juegos.
    ASSERT_TRUE(SetCurrentDirectoryW(cwd.c_str()));
    for (const Spelling &c : k_spellings) {
        SCOPED_TRACE(c.name);
        std::wstring s = env_scratch(L"request-spelling");
        if (c.prepare) c.prepare(s);
        auto expand = [&](std::wstring t) {
            return replace_all(replace_all(t, L"{scratch/}", with_slashes(s)), L"{scratch}", s);
        };
        std::wstring typed = expand(c.typed), used = expand(c.used);
        SetWindowTextW(g_iso, iso.c_str());
        SetWindowTextW(g_dir, typed.c_str());
        SetWindowTextW(g_log, L"old log");
        // A stale value, so the check below shows that g_dir_path is always rewritten, to the
        // resolved folder or to empty.
        wcscpy(g_dir_path, L"left from before");

        ui_msgbox box;
        bool shown = press_install(IDOK, &box);
        EXPECT_EQ(std::wstring(g_dir_path), used);
        EXPECT_EQ(ui_text(g_dir), typed);
        if (c.message) {
            std::wstring message = c.message;
            message = replace_all(message, L"{need_full}", k_need_full);
            message = replace_all(message, L"{no_percent}", k_no_percent);
            // Uses expand, so a foreign path written with {scratch/} is handled as well.
            if (message.rfind(L"{foreign:", 0) == 0) message = foreign_message(expand(message.substr(9, message.size() - 10)));
            ASSERT_TRUE(shown);
            EXPECT_EQ(box.text, message);
            ui_pump();
            expect_untouched_ready();
        } else {
            // On failure, the unexpected box's text is printed with the message.
            ASSERT_FALSE(shown) << ui_utf8(box.text);
            EXPECT_EQ(g_busy, 1);
            ASSERT_TRUE(wait_idle());
            ui_pump();
            EXPECT_TRUE(env_exists(used + L"\\orvane_instalacion.txt"));
            EXPECT_NE(ui_text(g_log).find(L"Instalar-Orvane 0.4.0 -> " + used + L"\r\n"), std::wstring::npos);
            // Restores the Ready texts, so the next case's refusal can be compared with them.
            back_to_ready();
        }
        // Nothing is ever made from the installer's own folder.
        EXPECT_FALSE(env_exists(cwd + L"\\Juegos"));
    }
    SetCurrentDirectoryW(before);
}

// The same rules as a function, for every caller that takes a folder.
TEST(ResolveInstallFolder, ResultsAndRefusals)
{
    // A result is given only for a drive letter followed by a backslash and a path below the root.
    // "C:\a\.." resolves to the root itself and is refused, like a relative, share or blank-led
    // folder.
    const struct {
        const wchar_t *typed, *out;
    } cases[] = {
        {L"D:/Games//Orvane/", L"D:\\Games\\Orvane"},
        {L"d:\\Games\\Orvane\\ \\ ", L"d:\\Games\\Orvane"},
        {L"C:\\x", L"C:\\x"},
        {L"C:\\a\\b\\..\\..\\c", L"C:\\c"},
        {L"C:\\a\\..", L""},
        {L"C:", L""},
        {L"C:x", L""},
        {L"", L""},
        {L"Games\\Orvane", L""},
        {L" C:\\Games", L""},
        {L"\\\\server\\share\\Orvane", L""},
    };
    // out is preset to "stale", so each refusal must also clear it, and the return value must
    // agree with whether out is empty.
    for (const auto &c : cases) {
        wchar_t out[PATH_CAP];
        wcscpy(out, L"stale");
        BOOL ok = resolve_install_folder(c.typed, out, PATH_CAP);
        EXPECT_EQ(std::wstring(out), c.out) << ui_utf8(c.typed);
        EXPECT_EQ(ok != 0, c.out[0] != 0) << ui_utf8(c.typed);
    }
    // A result that does not fit is refused, never cut.
    wchar_t small[8];
    // "C:\Juegos\Orvane" has 16 characters and needs 17 with its terminator, more than the 8 the
    // buffer holds; the call fails and out is left empty, not truncated.
    EXPECT_FALSE(resolve_install_folder(L"C:\\Juegos\\Orvane", small, 8));
    EXPECT_EQ(std::wstring(small), L"");
}

struct IsoSpelling {
    const char *name;
    // {iso/} is replaced before {iso}, since the text "{iso}" is not part of "{iso/}" and each
    // placeholder must be matched whole.
    const wchar_t *typed; // {iso}: the ISO file; {iso/}: with forward slashes; {scratch}: its folder
    bool accepted;
};

// One pair of double quotes is removed, as are blanks outside or inside it, and relative names are
// taken from the current folder. Doubled or single quotes, a lone quote, and a quoted folder are
// all refused with the ISO message.
const IsoSpelling k_iso_spellings[] = {
    {"as picked", L"{iso}", true},
    {"Copy as path", L"\"{iso}\"", true},
    {"quoted with blanks around", L"  \"{iso}\"  ", true},
    {"blanks inside the quotes", L"\" {iso} \"", true},
    {"blanks around, no quotes", L" {iso} ", true},
    {"forward slashes", L"{iso/}", true},
    {"relative to the current folder", L"game.iso", true},
    {"relative with dot-dot", L".\\sub\\..\\game.iso", true},
    {"two pairs of quotes", L"\"\"{iso}\"\"", false},
    {"one quote", L"\"{iso}", false},
    {"single quotes", L"'{iso}'", false},
    {"only quotes", L"\"\"", false},
    {"only blanks", L"   ", false},
    {"quoted folder", L"\"{scratch}\"", false},
};

// The ISO field as people fill it: the install gets the file's absolute
// path, whatever the field holds around it.
TEST_F(Request, IsoSpellingsAreResolvedOrRefused)
{
    wchar_t before[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, before);
    // sub is made, so ".\sub\..\game.iso" passes through a real folder on its way to the ISO.
    ASSERT_TRUE(env_make_dirs(scratch + L"\\sub"));
    // Made current so "game.iso" and the dot-dot form both name the fixture's ISO.
    ASSERT_TRUE(SetCurrentDirectoryW(scratch.c_str()));
    int n = 0;
    for (const IsoSpelling &c : k_iso_spellings) {
        SCOPED_TRACE(c.name);
        std::wstring typed = replace_all(replace_all(replace_all(c.typed, L"{iso/}", with_slashes(iso)), L"{iso}", iso),
                                         L"{scratch}", scratch);
        SetWindowTextW(g_iso, typed.c_str());
        // install0, install1 and so on: each case targets a folder that does not exist yet, so an
        // earlier case's marker never comes into play.
        SetWindowTextW(g_dir, (scratch + L"\\install" + std::to_wstring(n++)).c_str());
        SetWindowTextW(g_log, L"old log");
        ui_msgbox box;
        bool shown = press_install(IDOK, &box);
        EXPECT_EQ(ui_text(g_iso), typed);
        if (c.accepted) {
            ASSERT_FALSE(shown) << ui_utf8(box.text);
            // Whatever the spelling, the install gets exactly the ISO's absolute path.
            EXPECT_EQ(std::wstring(g_iso_path), iso);
            ASSERT_TRUE(wait_idle());
            ui_pump();
            back_to_ready();
        } else {
            ASSERT_TRUE(shown);
            EXPECT_EQ(box.text, k_need_iso);
            ui_pump();
            expect_untouched_ready();
        }
    }
    SetCurrentDirectoryW(before);
}

// "C:\x" has four characters, the shortest full folder the checks accept.
TEST_F(Request, FourCharacterFolderPasses)
{
    std::wstring dir = L"C:\\x";
    // Removed before the press so a leftover from an earlier run is not taken for unrelated files,
    // and again after, since it lies outside the scratch folder.
    env_remove_tree(dir);
    SetWindowTextW(g_dir, dir.c_str());
    ASSERT_FALSE(press_install(IDOK, NULL));
    EXPECT_EQ(g_busy, 1);
    ASSERT_TRUE(wait_idle());
    ui_pump();
    EXPECT_TRUE(env_exists(dir + L"\\orvane_instalacion.txt"));
    env_remove_tree(dir);
}

TEST_F(Request, AccentedFolderAsksAndOnlyYesStarts)
{
    std::wstring dir = scratch + L"\\Jeux\\\u00d1and\u00fa";
    SetWindowTextW(g_dir, dir.c_str());

    ui_msgbox box;
    // Answering No returns to Ready and creates nothing, not even the parent Jeux.
    ASSERT_TRUE(press_install(IDNO, &box));
    EXPECT_EQ(box.text, L"The folder has accents or other special characters and compiling might fail. Better "
                        L"something like C:\\Games\\Quelmar Orvane PC. Continue anyway?");
    EXPECT_EQ(box.caption, APP_NAME);
    EXPECT_EQ(box.icon, MB_ICONWARNING);
    EXPECT_EQ(box.buttons, (std::vector<int>{IDYES, IDNO}));
    // Yes is the default button of this question.
    EXPECT_EQ(box.default_button, IDYES);
    ui_pump();
    expect_untouched_ready();
    EXPECT_FALSE(env_exists(scratch + L"\\Jeux"));

    // Answered Yes, the same press shows the box and then starts the attempt.
    ASSERT_TRUE(press_install(IDYES, &box));
    EXPECT_EQ(g_busy, 1);
    ASSERT_TRUE(wait_idle());
    ui_pump();
    EXPECT_TRUE(env_exists(dir + L"\\orvane_instalacion.txt"));
    EXPECT_NE(ui_text(g_log).find(k_payload_missing), std::wstring::npos);
}

// Only backslashes and spaces are taken off the end, so "C:\" becomes "C:", and a text made only
// of them becomes empty.
TEST(TrimFolder, OnlyTrailingBackslashesAndBlanksGo)
{
    const struct {
        const wchar_t *in, *out;
    } cases[] = {
        {L"C:\\Games\\X\\\\  ", L"C:\\Games\\X"},
        {L"C:\\", L"C:"},
        {L"C:\\a \\ \\", L"C:\\a"},
        {L"  C:\\a", L"  C:\\a"},       // leading blanks stay
        {L"C:\\a\t", L"C:\\a\t"},       // other white space stays
        {L"C:\\a\u00a0", L"C:\\a\u00a0"}, // so does a no-break space
        {L"\\ \\", L""},
        {L"", L""},
    };
    for (const auto &c : cases) {
        // Each case fits the buffer, and trim_folder works in place.
        wchar_t buf[PATH_CAP];
        wcscpy(buf, c.in);
        trim_folder(buf);
        EXPECT_EQ(std::wstring(buf), c.out) << ui_utf8(c.in);
    }
}

// ---- the folder picker's text ----------------------------------------------------------------

TEST(FolderPick, TextBuiltFromTheChosenFolder)
{
    // The default name is appended unless the chosen folder's last component already equals it
    // ignoring case. A root gets no doubled backslash, while "…PC2" or a parent of that name still
    // gets the name appended.
    const struct {
        const wchar_t *picked, *text;
    } cases[] = {
        {L"D:\\", L"D:\\Quelmar Orvane PC"},
        {L"D:\\Games", L"D:\\Games\\Quelmar Orvane PC"},
        {L"D:\\Games\\quelmar orvane pc", L"D:\\Games\\quelmar orvane pc"},
        {L"D:\\Games\\QUELMAR ORVANE PC", L"D:\\Games\\QUELMAR ORVANE PC"},
        {L"D:\\Games\\Quelmar Orvane PC\\Saves", L"D:\\Games\\Quelmar Orvane PC\\Saves\\Quelmar Orvane PC"},
        {L"D:\\Games\\Quelmar Orvane PC2", L"D:\\Games\\Quelmar Orvane PC2\\Quelmar Orvane PC"},
        {L"D:\\Juegos\\Espa\u00f1ol", L"D:\\Juegos\\Espa\u00f1ol\\Quelmar Orvane PC"},
    };
    for (const auto &c : cases) {
        wchar_t out[PATH_CAP];
        folder_text_for_pick(c.picked, out, PATH_CAP);
        EXPECT_EQ(std::wstring(out), c.text) << ui_utf8(c.picked);
    }
    // A chosen path near the field's size is cut, never overrun.
    std::wstring longer = L"D:\\" + std::wstring(1015, L'a');
    wchar_t out[PATH_CAP];
    folder_text_for_pick(longer.c_str(), out, PATH_CAP);
    EXPECT_EQ(wcslen(out), (size_t)PATH_CAP - 1);
    EXPECT_EQ(std::wstring(out).substr(0, longer.size()), longer);
}

// ---- the pickers through Windows' dialogs --------------------------------------------------

// Presses a picker button; once its dialog is up, act runs on it from another
// thread (read it, fill it in, press a button). Returns the dialog's title.
std::wstring with_dialog(int button, const std::function<void(HWND dlg)> &act)
{
    // Shared with the dialog thread: act is borrowed from the caller, whose frame outlives the
    // thread because of the join below.
    struct watch {
        const std::function<void(HWND)> *act;
        std::wstring title;
    } w = {&act, L""};
    // Needed because SendMessageW below stays inside the modal dialog's loop until the dialog
    // closes. The thread looks for a window of the standard dialog class "#32770" in this process
    // for up to 20 seconds.
    HANDLE t = CreateThread(
        NULL, 0,
        [](LPVOID p) -> DWORD {
            watch *w = (watch *)p;
            HWND dlg = NULL;
            if (!ui_wait_until([&] { return (dlg = ui_find_window(GetCurrentProcessId(), L"#32770")) != NULL; }, 20000))
                return 0;
            Sleep(300); // let it fill its controls
            w->title = ui_text(dlg);
            (*w->act)(dlg);
            return 0;
        },
        &w, 0, NULL);
    // Sent with the button's own handle as lParam, as a real click would send it.
    SendMessageW(g_wnd, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), (LPARAM)ui_item(g_wnd, button));
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    return w.title;
}

void press(HWND dlg, int id)
{
    // Posted, not sent: the dialog runs on the main thread, and posting lets act return while the
    // dialog handles the press in its own loop.
    PostMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dlg, id));
}

TEST_F(Request, IsoPickerOffersIsoFilesFillsTheFieldAndCancelKeepsIt)
{
    SetWindowTextW(g_iso, L"typed before");
    std::vector<std::wstring> filters;
    std::wstring title = with_dialog(ID_ISO_BTN, [&](HWND dlg) {
        HWND types = GetDlgItem(dlg, 1136); // the file-type list
        // Every entry of the file-type combo box, in its order.
        for (LRESULT i = 0; i < SendMessageW(types, CB_GETCOUNT, 0, 0); i++) {
            wchar_t item[256] = L"";
            SendMessageW(types, CB_GETLBTEXT, i, (LPARAM)item);
            filters.push_back(item);
        }
        press(dlg, IDCANCEL);
    });
    EXPECT_EQ(title, L"Pick your Quelmar: Orvane (USA) ISO");
    EXPECT_EQ(filters, (std::vector<std::wstring>{L"Xbox ISO (*.iso)", L"All files"}));
    EXPECT_EQ(ui_text(g_iso), L"typed before");

    // Typing a path and pressing OK puts exactly that path in the field.
    with_dialog(ID_ISO_BTN, [&](HWND dlg) {
        SetDlgItemTextW(dlg, 1148, iso.c_str()); // the file name box
        press(dlg, IDOK);
    });
    EXPECT_EQ(ui_text(g_iso), iso);
}

// A path pasted with its quotes, or a name no file can have: the picker
// still opens, and Cancel keeps the field as it was.
TEST_F(Request, IsoPickerOpensAfterAQuotedPath)
{
    const std::wstring quoted = L"\"" + iso + L"\"";
    // A quoted path, a lone opening quote, and a name containing '|', which no file name can hold.
    for (const std::wstring &text : std::vector<std::wstring>{quoted, L"\"" + iso, L"C:\\a|b.iso"}) {
        SetWindowTextW(g_iso, text.c_str());
        // A marker that stays only if act never ran.
        std::wstring name = L"<none>";
        std::wstring title = with_dialog(ID_ISO_BTN, [&](HWND dlg) {
            name = ui_text(GetDlgItem(dlg, 1148));
            press(dlg, IDCANCEL);
        });
        EXPECT_EQ(title, L"Pick your Quelmar: Orvane (USA) ISO") << ui_utf8(text);
        EXPECT_EQ(ui_text(g_iso), text);
        // Wine's dialog opens with the name as given (game.iso" in its name
        // box); Windows' refuses it, which the substitute below plays.
        EXPECT_NE(name, L"<none>");
    }
}

// Windows' GetOpenFileNameW refuses a name it cannot take, FNERR_INVALIDFILENAME,
// without showing anything; this Wine's shows it anyway. So a substitute
// dialog plays Windows: comdlg32 is reached through GetProcAddress, whose
// import-table entry hands out these two.
struct FakeDialog {
    std::vector<std::wstring> names; // the file name each call was given
    std::vector<DWORD> refusals;     // the error of each call that fails, in order
    std::wstring picked;             // what the call after them picks; empty: Cancel
    // What fake_dialog_error reports, set by the latest call.
    DWORD error = 0;
};
// Replaced with a fresh value for each case, so names and refusals never carry over.
FakeDialog g_fake;
decltype(&GetProcAddress) g_real_get_proc;

// Records the name found in the buffer; the call's index chooses its refusal, if any. Returns
// FALSE for a refusal, or for Cancel when nothing is to be picked with error 0. Otherwise it
// copies picked within nMaxFile.
BOOL WINAPI fake_open_dialog(OPENFILENAMEW *ofn)
{
    g_fake.names.push_back(ofn->lpstrFile);
    size_t call = g_fake.names.size() - 1;
    g_fake.error = call < g_fake.refusals.size() ? g_fake.refusals[call] : 0;
    if (g_fake.error || g_fake.picked.empty()) return FALSE;
    StringCchCopyW(ofn->lpstrFile, ofn->nMaxFile, g_fake.picked.c_str());
    return TRUE;
}

// Reports the latest call's error, as CommDlgExtendedError does after GetOpenFileNameW returns
// FALSE.
DWORD WINAPI fake_dialog_error(void)
{
    return g_fake.error;
}

// Values up to 0xFFFF are ordinals under GetProcAddress's rules, not string pointers, so only real
// names are compared; every other lookup goes to the real function.
FARPROC WINAPI fake_get_proc(HMODULE module, LPCSTR name)
{
    if ((ULONG_PTR)name > 0xFFFF && strcmp(name, "GetOpenFileNameW") == 0) return (FARPROC)fake_open_dialog;
    if ((ULONG_PTR)name > 0xFFFF && strcmp(name, "CommDlgExtendedError") == 0) return (FARPROC)fake_dialog_error;
    return g_real_get_proc(module, name);
}

// A refusal for an invalid name reopens the picker once, with an empty name. A second refusal is
// not followed by a third call, and another error is not retried. The field changes only when a
// call picks a file.
TEST_F(Request, IsoPickerRefusingTheNameOpensAgainEmpty)
{
    const std::wstring quoted = L"\"" + iso + L"\"";
    struct {
        const char *what;
        std::vector<DWORD> refusals;
        std::wstring picked;
        std::vector<std::wstring> names;
        std::wstring field;
    } cases[] = {
        {"refused, then picked", {FNERR_INVALIDFILENAME}, iso, {quoted, L""}, iso},
        {"refused, then cancelled", {FNERR_INVALIDFILENAME}, L"", {quoted, L""}, quoted},
        {"refused twice: once again only", {FNERR_INVALIDFILENAME, FNERR_INVALIDFILENAME}, iso, {quoted, L""},
         quoted},
        {"opened and picked", {}, iso, {quoted}, iso},
        {"cancelled", {}, L"", {quoted}, quoted},
        {"another fault", {FNERR_BUFFERTOOSMALL}, iso, {quoted}, quoted},
    };
    // Patched inside the test, so only lookups made while this test runs are redirected.
    import_patch patch("kernel32.dll", "GetProcAddress", (void *)fake_get_proc);
    ASSERT_TRUE(patch.slot);
    g_real_get_proc = (decltype(g_real_get_proc))patch.old;
    for (const auto &c : cases) {
        g_fake = FakeDialog();
        g_fake.refusals = c.refusals;
        g_fake.picked = c.picked;
        SetWindowTextW(g_iso, quoted.c_str());
        // Sent directly, with no watcher thread, since the substitute returns at once without
        // showing a window.
        SendMessageW(g_wnd, WM_COMMAND, MAKEWPARAM(ID_ISO_BTN, BN_CLICKED), (LPARAM)g_isobtn);
        EXPECT_EQ(g_fake.names, c.names) << c.what;
        EXPECT_EQ(ui_text(g_iso), c.field) << c.what;
    }
}

TEST_F(Request, FolderPickerAppendsTheFolderNameAndCancelKeepsIt)
{
    SetWindowTextW(g_dir, L"typed before");
    // Cancel leaves the field as typed.
    std::wstring title = with_dialog(ID_DIR_BTN, [](HWND dlg) { press(dlg, IDCANCEL); });
    EXPECT_EQ(title, L"Where should it be installed?");
    EXPECT_EQ(ui_text(g_dir), L"typed before");

    const struct {
        std::wstring picked, text;
    } cases[] = {
        {scratch + L"\\Games", scratch + L"\\Games\\Quelmar Orvane PC"},
        {scratch + L"\\Games\\quelmar orvane pc", scratch + L"\\Games\\quelmar orvane pc"},
    };
    for (const auto &c : cases) {
        // Made before the dialog opens, since its path is typed into the dialog's name box.
        ASSERT_TRUE(env_make_dirs(c.picked));
        with_dialog(ID_DIR_BTN, [&](HWND dlg) {
            SetDlgItemTextW(dlg, 1152, c.picked.c_str()); // the name box
            press(dlg, IDOK);
        });
        EXPECT_EQ(ui_text(g_dir), c.text);
    }
}

// ---- no worker thread ---------------------------------------------------------------------

TEST_F(Request, NoWorkerThreadIsReportedAndRetryWorks)
{
    // The checks pass, but thread creation is refused. The window logs the error, shows the failed
    // state, leaves g_busy at 0 and enables every input again.
    g_refuse_worker = true;
    SetWindowTextW(g_dir, (scratch + L"\\first").c_str());
    ASSERT_FALSE(press_install(IDOK, NULL)) << "a box was shown";
    EXPECT_EQ(ui_text(g_log), L"Could not start the installation (error 8).\r\n");
    EXPECT_EQ(ui_text(g_status), L"Could not finish. See the log below.");
    EXPECT_EQ(g_busy, 0);
    EXPECT_EQ(ui_text(g_go), L"Retry");
    for (HWND h : {g_iso, g_isobtn, g_dir, g_dirbtn, g_desktop, g_go}) EXPECT_TRUE(IsWindowEnabled(h));

    // A retry into a new folder starts normally and fails only at the copy step; the earlier start
    // error is gone from the log.
    g_refuse_worker = false;
    SetWindowTextW(g_dir, (scratch + L"\\retry").c_str());
    ASSERT_FALSE(press_install(IDOK, NULL));
    EXPECT_EQ(g_busy, 1);
    ASSERT_TRUE(wait_idle());
    ui_pump();
    EXPECT_EQ(ui_text(g_log).find(L"Could not start the installation"), std::wstring::npos);
    EXPECT_NE(ui_text(g_log).find(k_payload_missing), std::wstring::npos);
}

// ---- taskbar button ----------------------------------------------------------------------

// A taskbar list that records what the window asks of it, handed out by
// CoCreateInstance through this program's import table.
struct RecordingTaskbar : ITaskbarList3 {
    // Starts at 1 for the test's hold. Release only counts down and never frees, since the object
    // is static; the final check compares the count with 1.
    LONG refs = 1; // the test's own
    std::vector<std::string> calls;

    // Calls aimed at any window but the main one are marked, so they fail the comparisons.
    void note(HWND wnd, const std::string &what) { calls.push_back(wnd == g_wnd ? what : what + " (another window)"); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        // The same object is handed out for each of the four interfaces, with a reference added as
        // QueryInterface requires.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ITaskbarList) || IsEqualIID(iid, IID_ITaskbarList2) ||
            IsEqualIID(iid, IID_ITaskbarList3)) {
            *out = static_cast<ITaskbarList3 *>(this);
            AddRef();
            return S_OK;
        }
        *out = NULL;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)InterlockedIncrement(&refs); }
    ULONG STDMETHODCALLTYPE Release() override { return (ULONG)InterlockedDecrement(&refs); }
    HRESULT STDMETHODCALLTYPE HrInit() override
    {
        calls.push_back("init");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetProgressState(HWND wnd, TBPFLAG state) override
    {
        // Indexed by the TBPFLAG value: none 0, indeterminate 1, normal 2, error 4, paused 8; the
        // gaps and anything out of range are "?".
        const char *names[] = {"none", "indeterminate", "normal", "?", "error", "?", "?", "?", "paused"};
        note(wnd, std::string("state ") + (state < 9 ? names[state] : "?"));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetProgressValue(HWND wnd, ULONGLONG done, ULONGLONG total) override
    {
        note(wnd, "value " + std::to_string(done) + "/" + std::to_string(total));
        return S_OK;
    }
    // Nothing else is expected of it.
    HRESULT unexpected(const char *what)
    {
        // A stray call is recorded under its name, so it shows in bar.calls and fails the
        // comparison.
        calls.push_back(what);
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return unexpected("AddTab"); }
    HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return unexpected("DeleteTab"); }
    HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return unexpected("ActivateTab"); }
    HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return unexpected("SetActiveAlt"); }
    HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, WINBOOL) override { return unexpected("MarkFullscreenWindow"); }
    HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return unexpected("RegisterTab"); }
    HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return unexpected("UnregisterTab"); }
    HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return unexpected("SetTabOrder"); }
    HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return unexpected("SetTabActive"); }
    HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override
    {
        return unexpected("ThumbBarAddButtons");
    }
    HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override
    {
        return unexpected("ThumbBarUpdateButtons");
    }
    HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override
    {
        return unexpected("ThumbBarSetImageList");
    }
    HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND, HICON, LPCWSTR) override { return unexpected("SetOverlayIcon"); }
    HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return unexpected("SetThumbnailTooltip"); }
    HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT *) override { return unexpected("SetThumbnailClip"); }
};

// The recorder that spy_co_create hands out; it is set by the test before the window can ask for a
// list.
RecordingTaskbar *g_taskbar;
// Counts the taskbar lists asked for, so a second announcement can be shown to make none.
int g_taskbar_lists_made;
decltype(&CoCreateInstance) g_real_co_create;

// Only CLSID_TaskbarList is redirected, to the recorder's QueryInterface for the requested
// interface; every other class goes to the real CoCreateInstance.
HRESULT WINAPI spy_co_create(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID *out)
{
    if (!IsEqualCLSID(clsid, CLSID_TaskbarList)) return g_real_co_create(clsid, outer, context, iid, out);
    g_taskbar_lists_made++;
    return g_taskbar->QueryInterface(iid, out);
}

TEST_F(Request, TaskbarButtonShowsBusyFailedAndInstalled)
{
    static RecordingTaskbar bar; // outlives the window, whatever fails
    g_taskbar = &bar;
    g_taskbar_lists_made = 0;
    import_patch co_create("ole32.dll", "CoCreateInstance", (void *)spy_co_create);
    ASSERT_NE(co_create.slot, (void **)NULL);
    g_real_co_create = (decltype(&CoCreateInstance))co_create.old;
    // Registering the same name gives every caller the same message number, so posting it plays
    // the shell announcing the button.
    const UINT button_created = RegisterWindowMessageW(L"TaskbarButtonCreated");

    // Install pressed before the shell announces the button: nothing to show
    // it on yet. The worker waits, so the attempt is still running when the
    // button comes, which then shows it at once.
    g_worker_gate = CreateEventW(NULL, TRUE, FALSE, NULL);
    SetWindowTextW(g_dir, (scratch + L"\\taskbar").c_str());
    ASSERT_FALSE(press_install(IDOK, NULL));
    EXPECT_EQ(g_busy, 1);
    // Before the button is announced, the window asks nothing of a taskbar list.
    EXPECT_EQ(bar.calls, std::vector<std::string>{});
    PostMessageW(g_wnd, button_created, 0, 0);
    ui_pump();
    // On the announcement the list is made and set up, and the running attempt is shown as
    // indeterminate at once.
    EXPECT_EQ(bar.calls, (std::vector<std::string>{"init", "state indeterminate"}));
    // Announced again (Explorer restarted): the list it has stays.
    PostMessageW(g_wnd, button_created, 0, 0);
    ui_pump();
    // The second announcement makes no new list; the one already held stays.
    EXPECT_EQ(g_taskbar_lists_made, 1);

    // Lets the gated worker go; its failure turns the button's state to error.
    SetEvent(g_worker_gate);
    ASSERT_TRUE(wait_idle());
    ui_pump();
    EXPECT_EQ(ui_text(g_go), L"Retry");
    EXPECT_EQ(ui_text(g_status), L"Could not finish. See the log below.");
    EXPECT_EQ(bar.calls, (std::vector<std::string>{"init", "state indeterminate", "state error"}));

    // Retry, with the button there from the start.
    ASSERT_FALSE(press_install(IDOK, NULL));
    // The retry runs with the list already there, so no second "init" appears.
    ASSERT_TRUE(wait_idle());
    ui_pump();
    EXPECT_EQ(bar.calls, (std::vector<std::string>{"init", "state indeterminate", "state error",
                                                   "state indeterminate", "state error"}));

    bar.calls.clear();
    ui_msgbox box;
    // Drives the success report, whose box lands in box; the button is then shown full, as normal
    // state with 100 of 100.
    ASSERT_NO_FATAL_FAILURE(report_success(&box));
    EXPECT_EQ(ui_text(g_go), L"Play");
    EXPECT_EQ(ui_text(g_status), L"Done! You can play now.");
    EXPECT_EQ(bar.calls, (std::vector<std::string>{"state normal", "value 100/100"}));

    // The window lets go of the list when it goes.
    DestroyWindow(g_wnd);
    // Back to the test's single reference: the window released every one it took, including those
    // added by QueryInterface.
    EXPECT_EQ(bar.refs, 1);
}

} // namespace
