// The main window inside the test process: fonts, the worker messages, the
// log pane, the states, closing, Play and the author links.
#include "main_window_test.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Returns the DPI the run expects from ORVANE_EXPECT_DPI, or 96 when it is unset; atoi gives 0 for
// a value that is not a number, which then fails the DPI checks.
int expected_dpi()
{
    const char *d = getenv("ORVANE_EXPECT_DPI");
    return d ? atoi(d) : 96;
}

// Runs fn on a second thread, as the worker would, and waits for it without
// handling this thread's messages: what fn posts waits in the queue.
void on_other_thread(void (*fn)(void *), void *arg)
{
    // Bundles fn and arg so both can pass through the single LPVOID a thread routine receives; it
    // lives on this stack, which is safe only because the call below waits for the thread to end.
    struct call {
        void (*fn)(void *);
        void *arg;
    } c = {fn, arg};
    // The lambda captures nothing, so it can convert to a plain function pointer for the thread
    // start routine.
    HANDLE t = CreateThread(
        NULL, 0,
        [](LPVOID p) -> DWORD {
            call *c = (call *)p;
            c->fn(c->arg);
            return 0;
        },
        &c, 0, NULL);
    // A plain wait, with no message loop, leaves everything fn posted queued until a later
    // ui_pump, so tests see the window handle a whole batch at once.
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
}

using WindowFonts = MainWindowTest;

TEST_F(WindowFonts, TitleLogAndControls)
{
    EXPECT_EQ(g_dpi, expected_dpi());
    LOGFONTW t;
    ASSERT_TRUE(GetObjectW(g_title_font, sizeof t, &t));
    // A negative lfHeight gives the character height in pixels: 20 at 96 DPI, and 20 × 144 / 96 =
    // 30 at 150 %.
    EXPECT_EQ(t.lfHeight, expected_dpi() == 144 ? -30 : -20);
    for (const ui_control &c : ui_controls(g_wnd)) {
        HFONT f = (HFONT)SendMessageW(c.hwnd, WM_GETFONT, 0, 0);
        // Only the static with no id whose text is the application name carries the title font;
        // the log pane carries the monospaced one.
        if (c.id == 0 && c.text == APP_NAME)
            EXPECT_EQ(f, g_title_font);
        else if (c.id == ID_LOG)
            EXPECT_EQ(f, g_mono_font);
        else
            EXPECT_EQ(f, g_font) << ui_utf8(c.text);
    }
    // The client area is 622 × 566 in 96-DPI units, passed through S() for the current scale.
    SIZE s = ui_client_size(g_wnd);
    EXPECT_EQ(s.cx, S(622));
    EXPECT_EQ(s.cy, S(566));
}

// The fonts follow the layout's scale: the screen's own where the window fits,
// smaller with the layout on a screen too small for it (ORVANE_EXPECT_SCALED,
// a run on a screen of its own); and the window lies inside the work area.
TEST_F(WindowFonts, FollowTheLayoutScaleInsideTheWorkArea)
{
    EXPECT_EQ(g_dpi, expected_dpi());
    // A nonzero ORVANE_EXPECT_SCALED marks a run where the layout must shrink below the screen's
    // DPI to fit.
    const char *scaled = getenv("ORVANE_EXPECT_SCALED");
    if (scaled && atoi(scaled))
        EXPECT_LT(layout_dpi(), g_dpi);
    else
        EXPECT_EQ(layout_dpi(), g_dpi);
    NONCLIENTMETRICSW ncm;
    ZeroMemory(&ncm, sizeof ncm);
    ncm.cbSize = sizeof ncm;
    // The system message font is the base size that the text and log fonts are scaled from.
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0));
    LOGFONTW text, title, mono;
    ASSERT_TRUE(GetObjectW(g_font, sizeof text, &text));
    ASSERT_TRUE(GetObjectW(g_title_font, sizeof title, &title));
    ASSERT_TRUE(GetObjectW(g_mono_font, sizeof mono, &mono));
    // The message font is rescaled by layout_dpi / g_dpi, so it equals the system size when the
    // layout is not shrunk; MulDiv rounds, e.g. -12 × 90 / 96 = -11.25 gives -11.
    EXPECT_EQ(text.lfHeight, MulDiv(ncm.lfMessageFont.lfHeight, layout_dpi(), g_dpi));
    EXPECT_EQ(mono.lfHeight, text.lfHeight);
    // The title stays 20 px at 96 DPI, scaled only by the layout's DPI: 25 px at 120.
    EXPECT_EQ(title.lfHeight, -MulDiv(20, layout_dpi(), 96));
    SIZE s = ui_client_size(g_wnd);
    // E.g. at 120 DPI, 622 × 120 / 96 = 777.5, which MulDiv rounds to 778.
    EXPECT_EQ(s.cx, MulDiv(622, layout_dpi(), 96));
    EXPECT_EQ(s.cy, MulDiv(566, layout_dpi(), 96));

    MONITORINFO mi;
    ZeroMemory(&mi, sizeof mi);
    mi.cbSize = sizeof mi;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(g_wnd, MONITOR_DEFAULTTONEAREST), &mi));
    RECT w;
    ASSERT_TRUE(GetWindowRect(g_wnd, &w));
    // The outer rectangle, frame included, must lie within the monitor's work area, which leaves
    // out the taskbar.
    EXPECT_TRUE(w.left >= mi.rcWork.left && w.top >= mi.rcWork.top && w.right <= mi.rcWork.right &&
                w.bottom <= mi.rcWork.bottom);
}

// The layout's DPI for a window of 622 x 566 at 96 DPI plus its frame.
TEST(FittingDpi, TheScreensOwnWhereItFitsElseTheLargestThatFits)
{
    // frame is the non-client width and height added to the scaled client size, and is not scaled
    // with it; work is the space available; fitting is the DPI expected back.
    struct {
        const char *what;
        int dpi;
        SIZE frame, work;
        int fitting;
    } cases[] = {
        {"100 % on 1280 x 1024", 96, {16, 39}, {1280, 984}, 96},
        {"150 % on 1280 x 1024", 144, {16, 39}, {1280, 1024}, 144},
        {"exactly the window's size", 96, {16, 39}, {638, 605}, 96},
        {"one pixel short", 96, {16, 39}, {638, 604}, 95},
        {"125 % on 1366 x 768 with a taskbar", 120, {16, 31}, {1366, 728}, 118},
        {"175 % on 1920 x 1080 with a taskbar", 168, {16, 45}, {1920, 1032}, 167},
        {"150 % on 1024 x 700", 144, {16, 39}, {1024, 700}, 112},
        {"too narrow", 96, {16, 39}, {600, 1000}, 90},
        {"far too small: never below half", 96, {16, 39}, {200, 200}, 48},
    };
    // E.g. 125 % on 1366 × 768: at 119 the height is 566 × 119 / 96 + 31 ≈ 732.6 > 728, while at
    // 118 it is ≈ 726.7, so 118 is the answer. Too small a screen stops at half the DPI: 48 for
    // 96.
    for (const auto &c : cases) EXPECT_EQ(fitting_dpi(c.dpi, c.frame, c.work), c.fitting) << c.what;
}

using WorkerMessages = MainWindowTest;

TEST_F(WorkerMessages, StatusAndLogFromAnotherThread)
{
    on_other_thread(
        [](void *) {
            // status and say are called off the window's thread here, so they have to hand their
            // text over by posting to the window.
            status(L"Checking your ISO…");
            say(L"line %d of %s", 1, L"two");
            say(L"");
            // The percent sign goes in through %s, so it reaches the pane as written instead of
            // being read as a format.
            say(L"%s", L"100% done");
        },
        NULL);
    // Each say line ends in CRLF in the pane, so the empty say yields an empty line between the
    // others.
    ASSERT_TRUE(ui_wait_until([] { return ui_text(g_status) == L"Checking your ISO…"; }, 5000));
    ASSERT_TRUE(ui_wait_until([] { return pane() == L"line 1 of two\r\n\r\n100% done\r\n"; }, 5000)) << ui_utf8(pane());
}

TEST_F(WorkerMessages, NullStringsAreHarmless)
{
    SetWindowTextW(g_status, L"before");
    // A log or status message with a null lParam must be dropped: the status keeps "before" and
    // nothing is added to the pane.
    PostMessageW(g_wnd, WM_APP_LOG, 0, 0);
    PostMessageW(g_wnd, WM_APP_STATUS, 0, 0);
    // _wcsdup makes the heap copy that a posted WM_APP_LOG carries in its lParam.
    PostMessageW(g_wnd, WM_APP_LOG, 0, (LPARAM)_wcsdup(L"after"));
    ui_pump();
    EXPECT_EQ(pane(), L"after\r\n");
    EXPECT_EQ(ui_text(g_status), L"before");
}

// Records the pane's text each time the status line changes.
std::vector<std::wstring> g_pane_at_status;
// The status control's original window procedure, kept while status_spy is subclassed in, so calls
// can be forwarded and the original restored.
WNDPROC g_status_proc;

// Logs the pane's text at every WM_SETTEXT on the status line, then forwards the message
// unchanged.
LRESULT CALLBACK status_spy(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_SETTEXT) g_pane_at_status.push_back(ui_text(g_log));
    return CallWindowProcW(g_status_proc, w, m, wp, lp);
}

TEST_F(WorkerMessages, LinesAndStatusesKeepTheirOrder)
{
    g_pane_at_status.clear();
    g_status_proc = (WNDPROC)SetWindowLongPtrW(g_status, GWLP_WNDPROC, (LONG_PTR)status_spy);
    // Queued before the window looks at any of them, as a fast worker would.
    on_other_thread(
        [](void *) {
            say(L"a1");
            say(L"a2");
            status(L"S1");
            say(L"b1");
            status(L"S2");
            say(L"c1");
            say(L"c2");
            // Posted between c2 and "late": the status line's failure text must be set after c2
            // has reached the pane, while "late" is still appended after it.
            PostMessageW(g_wnd, WM_APP_DONE, 0, 0);
            say(L"late");
        },
        NULL);
    ui_pump();
    // The original procedure goes back before any ASSERT can return early and leave the spy
    // attached.
    SetWindowLongPtrW(g_status, GWLP_WNDPROC, (LONG_PTR)g_status_proc);
    // Three changes: S1, S2 and the failure status from WM_APP_DONE.
    ASSERT_EQ(g_pane_at_status.size(), 3u);
    EXPECT_EQ(g_pane_at_status[0], L"a1\r\na2\r\n");
    EXPECT_EQ(g_pane_at_status[1], L"a1\r\na2\r\nb1\r\n");
    EXPECT_EQ(g_pane_at_status[2], L"a1\r\na2\r\nb1\r\nc1\r\nc2\r\n"); // the failure text, after c2
    EXPECT_EQ(pane(), L"a1\r\na2\r\nb1\r\nc1\r\nc2\r\nlate\r\n");
}

using LogPane = MainWindowTest;

// The pane keeps at most 3,000,000 characters. The figure is written out
// here rather than taken from the program, so that a changed limit shows.
const size_t k_pane_limit = 3000000;

// The rule under test: a pane of exactly the limit keeps its text and takes the new line; a pane
// over the limit is emptied before the line goes in.
TEST_F(LogPane, ThreeMillionCharactersStayThreeMillionAndOneEmpties)
{
    // A line from the worker's queue, and one appended directly (as the
    // no-worker message is): the same rule.
    const struct {
        const char *how;
        void (*add)(const wchar_t *line);
    } ways[] = {
        {"queued",
         [](const wchar_t *line) {
             PostMessageW(g_wnd, WM_APP_LOG, 0, (LPARAM)_wcsdup(line));
             ui_pump();
         }},
        {"direct", append_log},
    };
    for (const auto &w : ways) {
        SCOPED_TRACE(w.how);
        // Exactly the limit: "kept\r\n" adds 6, giving 3,000,006.
        std::wstring full(3000000, L'x');
        SetWindowTextW(g_log, full.c_str());
        w.add(L"kept");
        std::wstring kept = pane();
        EXPECT_EQ(kept.size(), 3000006u);
        // std::min keeps substr from throwing out_of_range should the pane come back shorter than
        // expected.
        EXPECT_EQ(kept.substr(std::min(kept.size(), (size_t)3000000)), L"kept\r\n");

        // One character over the limit, so the pane must hold only the new line.
        std::wstring over(3000001, L'y');
        SetWindowTextW(g_log, over.c_str());
        w.add(L"first");
        std::wstring p = pane();
        EXPECT_TRUE(p == L"first\r\n") << "the pane holds " << p.size() << " characters";
    }
}

TEST_F(LogPane, QueuedLinesGiveTheLineByLineText)
{
    // Lines that cross the limit in the middle of the queue, and lines of
    // odd lengths, including empty ones.
    std::vector<std::wstring> lines;
    // Lengths are (i × 37) mod 101, so i = 0 gives an empty line, i = 1 gives 37 and i = 3 gives
    // 111 mod 101 = 10; the letters cycle through a to z.
    for (int i = 0; i < 40; i++) lines.push_back(std::wstring((size_t)(i * 37) % 101, (wchar_t)(L'a' + i % 26)));
    // 1,500 characters under the limit; the 40 lines with their line ends add more than that, so
    // the limit is crossed partway through.
    std::wstring start(k_pane_limit - 1500, L'z');

    SetWindowTextW(g_log, start.c_str());
    // Appending one line at a time gives the reference text the queued path must reproduce.
    for (const std::wstring &l : lines) append_log(l.c_str());
    std::wstring expected = pane();
    ASSERT_LT(expected.size(), start.size()); // the pane was emptied on the way

    SetWindowTextW(g_log, start.c_str());
    // All lines are queued before any is handled, so the window may take several in one go, and it
    // must still reach the same text.
    for (const std::wstring &l : lines) PostMessageW(g_wnd, WM_APP_LOG, 0, (LPARAM)_wcsdup(l.c_str()));
    ui_pump();
    EXPECT_EQ(pane(), expected);
}

using States = MainWindowTest;

// Checks the ISO field, its browse button, the folder field, its button and the desktop box,
// naming the failing control by its text.
void expect_inputs(bool enabled)
{
    for (HWND h : {g_iso, g_isobtn, g_dir, g_dirbtn, g_desktop})
        EXPECT_EQ(IsWindowEnabled(h) != 0, enabled) << ui_utf8(ui_text(h));
}

TEST_F(States, Ready)
{
    EXPECT_EQ(ui_text(g_status), L"Pick your ISO and press Install.");
    EXPECT_TRUE(ui_checked(g_desktop));
    EXPECT_EQ(ui_text(g_go), L"Install");
    EXPECT_TRUE(IsWindowEnabled(g_go));
    expect_inputs(true);
    // The ready state shows the progress bar as a marquee.
    EXPECT_TRUE(GetWindowLongW(g_progress, GWL_STYLE) & PBS_MARQUEE);
    EXPECT_EQ(g_busy, 0);
    EXPECT_FALSE(g_installed);
}

TEST_F(States, SuccessShowsPlayAndTheFinalBox)
{
    ui_msgbox box;
    ASSERT_NO_FATAL_FAILURE(report_success(&box));
    EXPECT_EQ(box.caption, APP_NAME);
    EXPECT_EQ(box.text, L"Installation finished. Start the game with the \"Quelmar Orvane (PC)\" shortcut or the "
                        L"Play button.");
    EXPECT_EQ(box.icon, MB_ICONINFORMATION);
    EXPECT_EQ(g_busy, 0);
    EXPECT_TRUE(g_installed);
    EXPECT_EQ(ui_text(g_status), L"Done! You can play now.");
    EXPECT_EQ(ui_text(g_go), L"Play");
    EXPECT_TRUE(IsWindowEnabled(g_go));
    expect_inputs(false);
    // On success the marquee gives way to a plain bar with range 0 to 100, filled to 100.
    EXPECT_FALSE(GetWindowLongW(g_progress, GWL_STYLE) & PBS_MARQUEE);
    PBRANGE range;
    SendMessageW(g_progress, PBM_GETRANGE, FALSE, (LPARAM)&range);
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(range.iHigh, 100);
    EXPECT_EQ(SendMessageW(g_progress, PBM_GETPOS, 0, 0), 100);
    EXPECT_EQ(focus_once_active(), g_go) << "the focus is not on Play";
}

TEST_F(States, FailureOffersRetry)
{
    // Fakes a running install: busy and the inputs disabled, then WM_APP_DONE with wParam 0 as the
    // worker's failure.
    g_busy = 1;
    set_enabled(FALSE);
    PostMessageW(g_wnd, WM_APP_DONE, 0, 0);
    ui_pump();
    EXPECT_EQ(g_busy, 0);
    EXPECT_FALSE(g_installed);
    EXPECT_EQ(ui_text(g_status), L"Could not finish. See the log below.");
    EXPECT_EQ(ui_text(g_go), L"Retry");
    EXPECT_TRUE(IsWindowEnabled(g_go));
    expect_inputs(true);
    EXPECT_TRUE(GetWindowLongW(g_progress, GWL_STYLE) & PBS_MARQUEE);
}

TEST_F(States, InstallMakesBusyThenAFailureMakesFailed)
{
    std::wstring dir = env_scratch(L"states-busy");
    std::wstring iso = dir + L"\\game.iso";
    ASSERT_TRUE(env_write_file(iso, "iso"));
    // A file named blocker where the install folder's parent must be, so creating blocker\inner
    // fails at once.
    ASSERT_TRUE(env_write_file(dir + L"\\blocker", "a file where a folder must go"));
    SetWindowTextW(g_iso, iso.c_str());
    SetWindowTextW(g_dir, (dir + L"\\blocker\\inner").c_str());
    SetWindowTextW(g_log, L"old text");
    // SendMessageW returns only once the click has been handled, so the busy state, disabled
    // inputs and cleared pane are checked right after it.
    SendMessageW(g_wnd, WM_COMMAND, MAKEWPARAM(ID_GO, BN_CLICKED), (LPARAM)g_go);

    EXPECT_EQ(g_busy, 1);
    EXPECT_FALSE(IsWindowEnabled(g_go));
    expect_inputs(false);
    EXPECT_EQ(pane(), L"");
    // A second press while busy starts nothing.
    SendMessageW(g_wnd, WM_COMMAND, MAKEWPARAM(ID_GO, BN_CLICKED), (LPARAM)g_go);

    // Waits up to 20 s for the worker to finish and clear g_busy.
    ASSERT_TRUE(ui_wait_until([] { return g_busy == 0; }, 20000));
    EXPECT_EQ(ui_text(g_go), L"Retry");
    expect_inputs(true);
    std::wstring log = pane();
    EXPECT_NE(log.find(L"Windows does not allow creating the folder " + dir + L"\\blocker\\inner (error 183)."),
              std::wstring::npos)
        << ui_utf8(log);
    // The first and last occurrence coincide only if the message appears once: the second press
    // started no second attempt.
    EXPECT_EQ(log.find(L"Windows does not allow"), log.rfind(L"Windows does not allow")); // one attempt only
}

using Keyboard = MainWindowTest;

TEST_F(Keyboard, TheFocusStartsOnTheIsoField)
{
    EXPECT_EQ(focus_once_active(), g_iso);
    // And comes back there when the window is active again.
    HWND other = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, NULL, NULL, NULL, NULL);
    // Activating another window takes the focus away from the ISO field.
    SetActiveWindow(other);
    ui_pump();
    EXPECT_NE(GetFocus(), g_iso);
    SetActiveWindow(g_wnd);
    ui_pump();
    // Reactivating the main window must put the focus back on the ISO field.
    EXPECT_EQ(GetFocus(), g_iso);
    DestroyWindow(other);
}

TEST_F(Keyboard, EnterInAnyFieldPressesInstallThenRetryAndTheFocusComesBackToIt)
{
    // A folder that cannot be made: each attempt fails at once, often before
    // the key has been handled to the end, so an attempt shows by its trace:
    // the pane emptied and the failure written again.
    std::wstring dir = env_scratch(L"keyboard");
    std::wstring iso = dir + L"\\game.iso";
    ASSERT_TRUE(env_write_file(iso, "iso"));
    ASSERT_TRUE(env_write_file(dir + L"\\blocker", "a file where a folder must go"));
    SetWindowTextW(g_iso, iso.c_str());
    SetWindowTextW(g_dir, (dir + L"\\blocker\\inner").c_str());
    // Focuses a control, marks the pane with "from before" and presses Enter; the attempt is
    // recognised by the pane's text changing once busy is clear.
    auto enter_makes_an_attempt = [&](HWND in) {
        SetFocus(in);
        ASSERT_EQ(GetFocus(), in);
        SetWindowTextW(g_log, L"from before");
        press_key(VK_RETURN);
        // Both conditions are needed: the attempt can end before the key is fully handled, so
        // g_busy alone may already be 0 with nothing run yet.
        ASSERT_TRUE(ui_wait_until([] { return g_busy == 0 && pane() != L"from before"; }, 20000))
            << "Enter did not press " << ui_utf8(ui_text(g_go));
        EXPECT_NE(pane().find(L"Windows does not allow creating the folder"), std::wstring::npos) << ui_utf8(pane());
        EXPECT_EQ(ui_text(g_go), L"Retry");
        EXPECT_EQ(focus_once_active(), g_go) << "the focus is not on Retry";
    };
    for (HWND field : {g_dir, g_iso, g_desktop}) {
        SCOPED_TRACE(ui_utf8(ui_text(field)));
        ASSERT_NO_FATAL_FAILURE(enter_makes_an_attempt(field));
    }
    // Enter on the checkbox started an attempt without toggling it, so it is still ticked.
    EXPECT_TRUE(ui_checked(g_desktop)); // Enter is no space: the box kept its tick
    SCOPED_TRACE("on Retry itself");
    // Last, Enter on the Retry button itself must start another attempt.
    ASSERT_NO_FATAL_FAILURE(enter_makes_an_attempt(g_go));
}

TEST_F(Keyboard, EnterOnAnotherButtonPressesThatButton)
{
    // Enter on the Close button must close the window rather than start an install.
    HWND close = ui_item(g_wnd, ID_CLOSE);
    SetFocus(close);
    ASSERT_EQ(GetFocus(), close);
    press_key(VK_RETURN);
    EXPECT_FALSE(IsWindow(g_wnd)) << "Enter on Close did not close";
    EXPECT_EQ(g_busy, 0);
}

// A child in the window's job, as an install would have.
PROCESS_INFORMATION start_child_in_job()
{
    // The child starts suspended, so it is in the job before it runs, and stays windowless; it
    // sleeps 60 s unless ended.
    PROCESS_INFORMATION pi;
    std::wstring exe = env_bin_dir() + L"\\standin_game.exe";
    std::wstring cmd = L"\"" + exe + L"\" --sleep 60000";
    STARTUPINFOW si = {sizeof si};
    // CreateProcessW may write into the command line it is given, so it gets a writable,
    // null-terminated copy.
    std::vector<wchar_t> buf(cmd.begin(), cmd.end());
    buf.push_back(0);
    EXPECT_TRUE(CreateProcessW(exe.c_str(), buf.data(), NULL, NULL, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW, NULL,
                               NULL, &si, &pi));
    EXPECT_TRUE(AssignProcessToJobObject(g_job, pi.hProcess));
    ResumeThread(pi.hThread);
    return pi;
}

using Close = MainWindowTest;

TEST_F(Close, WithoutInstallClosesAtOnceAndEndsTheJob)
{
    // A fresh job for this test, so its child is the only process ended on close.
    g_job = create_job();
    PROCESS_INFORMATION child = start_child_in_job();
    ui_msgbox box;
    HANDLE answered;
    // Answers Yes should a box appear, only so a wrong question cannot hang the test; answered
    // staying unsignalled proves none was asked.
    ui_answer_later(GetCurrentProcessId(), IDYES, &box, &answered); // only a safety net
    SendMessageW(g_wnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(g_wnd));
    DWORD code = 0;
    EXPECT_TRUE(ui_wait_exit(child.hProcess, 5000, &code));
    // Exit code 1 within 5 s, long before its 60 s sleep ends, shows the close ended the job's
    // child.
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(WaitForSingleObject(answered, 0), (DWORD)WAIT_TIMEOUT) << "asked: " << ui_utf8(box.text);
    ui_kill(&child);
    CloseHandle(answered);
}

TEST_F(Close, DuringInstallAsksNoKeepsEverythingYesEndsIt)
{
    g_job = create_job();
    PROCESS_INFORMATION child = start_child_in_job();
    // With g_busy set, closing counts as cancelling an install and must ask first.
    g_busy = 1;

    ui_msgbox box;
    HANDLE answered;
    ui_answer_later(GetCurrentProcessId(), IDNO, &box, &answered);
    SendMessageW(g_wnd, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(answered, 20000), WAIT_OBJECT_0);
    CloseHandle(answered);
    EXPECT_EQ(box.caption, APP_NAME);
    EXPECT_EQ(box.text, L"The installation has not finished. Cancel it and close?");
    EXPECT_EQ(box.icon, MB_ICONWARNING);
    EXPECT_EQ(box.buttons, (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(box.default_button, IDNO);
    EXPECT_TRUE(IsWindow(g_wnd));
    // After No the child is still running: waiting 300 ms on it times out.
    EXPECT_EQ(WaitForSingleObject(child.hProcess, 300), (DWORD)WAIT_TIMEOUT);

    // The second close is answered Yes, which must destroy the window and end the child.
    ui_answer_later(GetCurrentProcessId(), IDYES, &box, &answered);
    SendMessageW(g_wnd, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(answered, 20000), WAIT_OBJECT_0);
    CloseHandle(answered);
    EXPECT_FALSE(IsWindow(g_wnd));
    DWORD code = 0;
    EXPECT_TRUE(ui_wait_exit(child.hProcess, 5000, &code));
    EXPECT_EQ(code, 1u);
    ui_kill(&child);
}

using Play = MainWindowTest;

TEST_F(Play, StartsTheGameInTheInstallFolderAndCloses)
{
    std::wstring dir = env_scratch(L"play");
    ASSERT_TRUE(env_copy_file(env_bin_dir() + L"\\standin_game.exe", dir + L"\\Orvane.exe"));
    // The install folder and the installed flag are set directly, so the button acts as Play
    // without a real install.
    wcscpy(g_dir_path, dir.c_str());
    g_installed = TRUE;
    SetWindowTextW(g_go, L"Play");
    ASSERT_TRUE(ui_click(g_go));
    ui_pump();
    EXPECT_FALSE(IsWindow(g_wnd));
    std::string record;
    ASSERT_TRUE(ui_wait_until([&] { return env_read_file(dir + L"\\Orvane.exe.record", &record); }, 10000));
    EXPECT_NE(record.find("cwd=" + ui_utf8(dir) + "\n"), std::string::npos) << record;
    // in_job=0: the game starts outside the installer's job, so the window closing, which ends the
    // job's processes as the Close tests show, leaves the game running.
    EXPECT_NE(record.find("in_job=0"), std::string::npos) << record;
}

using Links = MainWindowTest;

// Opens https addresses with the given command line. This Wine's
// HKEY_CLASSES_ROOT shows only the machine's classes, so that is where it goes.
void set_https_opener(const std::wstring &cmd)
{
    HKEY k;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\https\\shell\\open\\command", 0, NULL, 0,
                              KEY_WRITE, NULL, &k, NULL),
              ERROR_SUCCESS);
    // The data size is in bytes and includes the terminating null: (characters + 1) × 2 for
    // UTF-16.
    RegSetValueExW(k, NULL, 0, REG_SZ, (const BYTE *)cmd.c_str(), (DWORD)((cmd.size() + 1) * 2));
    RegCloseKey(k);
}

TEST_F(Links, OpenTheirAddressesEvenDuringAnInstall)
{
    set_https_opener(L"\"" + env_bin_dir() + L"\\standin_browser.exe\" \"%1\"");
    std::wstring record_file = env_bin_dir() + L"\\standin_browser.exe.record";
    const struct {
        int id;
        const char *url;
    } links[] = {
        {ID_MODDB, "https://www.moddb.com/members/brindlework"},
        {ID_YOUTUBE, "https://www.youtube.com/@brindlework"},
        {ID_KOFI, "https://ko-fi.com/brindlework"},
        {ID_PATREON, "https://www.patreon.com/brindlework"},
    };
    // Links are checked while busy with the inputs disabled, to show they work in every state.
    g_busy = 1; // links work in every state
    set_enabled(FALSE);
    for (const auto &l : links) {
        SCOPED_TRACE(l.url);
        // The record is deleted before each click so that the wait below sees only this click.
        DeleteFileW(record_file.c_str());
        ASSERT_TRUE(ui_click(ui_item(g_wnd, l.id)));
        ui_pump();
        std::string record;
        ASSERT_TRUE(ui_wait_until([&] { return env_read_file(record_file, &record) && !record.empty(); }, 15000));
        // Any second browser started by the same click would add a second entry in this pause.
        Sleep(300); // a second browser started by mistake would show here
        env_read_file(record_file, &record);
        // Exactly one entry, "url=" plus the address, ending in "---".
        EXPECT_EQ(record, std::string("url=") + l.url + "\n---\n");
    }
    // Only a real click counts: another notification code does nothing.
    DeleteFileW(record_file.c_str());
    // A BN_SETFOCUS notification from the same link must not open anything.
    SendMessageW(g_wnd, WM_COMMAND, MAKEWPARAM(ID_KOFI, BN_SETFOCUS), (LPARAM)ui_item(g_wnd, ID_KOFI));
    Sleep(500);
    EXPECT_FALSE(env_exists(record_file));
    // Puts back the prefix's own browser command for later tests.
    set_https_opener(L"\"C:\\windows\\system32\\winebrowser.exe\" \"%1\"");
}

} // namespace
