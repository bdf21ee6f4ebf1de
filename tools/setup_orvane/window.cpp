// The main window: controls, worker messages, states, and the install request.
#include "setup_orvane.h"

#include <cderr.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shobjidl.h>
#include <stdlib.h>
#include <string.h>
#include <strsafe.h>

HWND g_wnd;
HWND g_iso, g_isobtn, g_dir, g_dirbtn, g_desktop, g_status, g_progress, g_log, g_go;
volatile LONG g_busy;
BOOL g_installed;
wchar_t g_iso_path[PATH_CAP];
wchar_t g_dir_path[PATH_CAP];
BOOL g_want_desktop = TRUE;
HANDLE g_worker;

const wchar_t *const k_youtube_url = L"https://www.youtube.com/@brindlework";
const wchar_t *const k_author_urls[4] = {
    L"https://www.moddb.com/members/brindlework",
    k_youtube_url,
    L"https://ko-fi.com/brindlework",
    L"https://www.patreon.com/brindlework",
};

// Queued log lines go into the pane in pieces of one edit operation each,
// sized to take about LOG_PIECE_MS, while the pane is kept from drawing (under
// Wine every operation on a drawn pane also repaints it and its themed scroll
// bars). Between two pieces the window answers messages sent to it and, every
// KEEP_ALIVE_MS, its timers, paints and input. After LOG_BATCH_MS of pieces,
// or when no line is queued behind, the pane is drawn once and the window
// goes back to its message loop. How fast the pane takes text differs a
// hundredfold between machines, so every full piece is timed and the next one
// sized from it.
#define LOG_PIECE_MS 25
#define LOG_BATCH_MS 250
#define LOG_PIECE_MIN (4 * 1024)
#define LOG_PIECE_MAX (1024 * 1024)
#define KEEP_ALIVE_MS 50

static size_t s_piece_chars = 16 * 1024;
static size_t s_empty_chars = 32 * 1024; // emptying a full pane goes in pieces too

static LRESULT CALLBACK wndproc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
static void pick_iso(HWND owner);
static void pick_dir(HWND owner);
static void fit_work_area(HWND wnd);

// The main window's client area at 96 DPI, and its style (a fixed size).
#define CLIENT_W 622
#define CLIENT_H 566
#define WINDOW_STYLE (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX)

// The control that has the keyboard focus while the window is active, given
// back when it is active again.
static HWND s_focus;

static UINT s_taskbar_created;
static ITaskbarList3 *s_taskbar; // absent where the shell has no taskbar button

// No character above 0x7E: a path the build's tools take without surprises.
static BOOL is_ascii(const wchar_t *s)
{
    for (; *s; s++)
        if (*s > 0x7E) return FALSE;
    return TRUE;
}

// ---- controls -----------------------------------------------------------------------

// Creates one child control at its place at 96 DPI, scaled.
static HWND add_control(const wchar_t *cls, const wchar_t *caption, DWORD style, int x, int y, int w, int h, int id,
                HFONT font)
{
    DWORD ex = wcscmp(cls, L"EDIT") == 0 ? WS_EX_CLIENTEDGE : 0;
    HWND c = CreateWindowExW(ex, cls, caption, style | WS_CHILD | WS_VISIBLE, S(x), S(y), S(w), S(h), g_wnd,
                             (HMENU)(INT_PTR)id, GetModuleHandleW(NULL), NULL);
    SendMessageW(c, WM_SETFONT, (WPARAM)font, TRUE);
    return c;
}

void default_dir_from(const wchar_t *user_programs, wchar_t *out, size_t cap)
{
    if (user_programs[0] && is_ascii(user_programs))
        StringCchPrintfW(out, cap, L"%s\\%s", user_programs, FOLDER_NAME);
    else
        StringCchPrintfW(out, cap, L"C:\\%s\\%s", tx_games_word(), FOLDER_NAME);
}

void default_dir(wchar_t *out, size_t cap)
{
    wchar_t programs[MAX_PATH];
    known_folder(FOLDERID_UserProgramFiles, programs, capacity_of(programs));
    default_dir_from(programs, out, cap);
}

static void create_controls(void)
{
    const DWORD push = BS_PUSHBUTTON | WS_TABSTOP;
    wchar_t dir[PATH_CAP];
    default_dir(dir, capacity_of(dir));

    add_control(L"STATIC", APP_NAME, 0, 16, 12, 590, 30, 0, g_title_font);
    add_control(L"STATIC", tx_description(), 0, 16, 46, 590, 66, 0, g_font);
    add_control(L"STATIC", tx_iso_label(), 0, 16, 120, 590, 18, 0, g_font);
    g_iso = add_control(L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, 16, 140, 480, 26, ID_ISO, g_font);
    g_isobtn = add_control(L"BUTTON", tx_browse(), push, 504, 139, 102, 28, ID_ISO_BTN, g_font);
    add_control(L"STATIC", tx_folder_label(), 0, 16, 176, 590, 18, 0, g_font);
    g_dir = add_control(L"EDIT", dir, ES_AUTOHSCROLL | WS_TABSTOP, 16, 196, 480, 26, ID_DIR, g_font);
    g_dirbtn = add_control(L"BUTTON", tx_change(), push, 504, 195, 102, 28, ID_DIR_BTN, g_font);
    g_desktop = add_control(L"BUTTON", tx_desktop_box(), BS_AUTOCHECKBOX | WS_TABSTOP, 16, 232, 590, 22, ID_DESKTOP, g_font);
    SendMessageW(g_desktop, BM_SETCHECK, BST_CHECKED, 0);
    g_status = add_control(L"STATIC", tx_status_ready(), SS_ENDELLIPSIS, 16, 264, 590, 20, ID_STATUS, g_font);
    g_progress = add_control(PROGRESS_CLASSW, L"", PBS_MARQUEE, 16, 288, 590, 14, ID_PROGRESS, g_font);
    g_log = add_control(L"EDIT", L"",
                ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_HSCROLL | ES_AUTOHSCROLL, 16, 310,
                590, 200, ID_LOG, g_mono_font);
    SendMessageW(g_log, EM_SETLIMITTEXT, 0, 0);
    add_control(L"STATIC", tx_credit(), 0, 16, 512, 362, 18, 0, g_font);
    const wchar_t *links[4] = {tx_link_moddb(), tx_link_youtube(), tx_link_kofi(), tx_link_patreon()};
    for (int i = 0; i < 4; i++) add_control(L"BUTTON", links[i], push, 16 + i * 88, 532, 80, 22, ID_MODDB + i, g_font);
    g_go = add_control(L"BUTTON", tx_install_button(), BS_DEFPUSHBUTTON | WS_TABSTOP, 396, 522, 102, 30, ID_GO, g_font);
    add_control(L"BUTTON", tx_close(), push, 504, 522, 102, 30, ID_CLOSE, g_font);
}

void set_enabled(BOOL on)
{
    HWND inputs[6] = {g_iso, g_isobtn, g_dir, g_dirbtn, g_desktop, g_go};
    for (int i = 0; i < 6; i++) EnableWindow(inputs[i], on);
}

// ---- log pane ---------------------------------------------------------------------

void append_log(const wchar_t *text)
{
    LRESULT len = GetWindowTextLengthW(g_log);
    if (len > LOG_PANE_MAX) {
        SetWindowTextW(g_log, L"");
        len = 0;
    }
    SendMessageW(g_log, EM_SETSEL, len, len);
    SendMessageW(g_log, EM_REPLACESEL, FALSE, (LPARAM)text);
    len = GetWindowTextLengthW(g_log);
    SendMessageW(g_log, EM_SETSEL, len, len);
    SendMessageW(g_log, EM_REPLACESEL, FALSE, (LPARAM)L"\r\n");
}

// One message of the window's thread. The dialog keys (Tab, Enter, Escape)
// go to whichever window it is for: ours, or a message box.
void dispatch_message(MSG *m)
{
    HWND root = m->hwnd ? GetAncestor(m->hwnd, GA_ROOT) : NULL;
    if (root && IsDialogMessageW(root, m)) return;
    TranslateMessage(m);
    DispatchMessageW(m);
}

// Puts the focus on a control now if the window is active, else when it is.
static void focus_control(HWND c)
{
    s_focus = c;
    if (GetActiveWindow() == g_wnd) SetFocus(c);
}

// While lines come at least as fast as the pane takes them the queue hardly
// ever runs empty, and Windows hands out timer, paint and input messages only
// when it does. So between two pieces, at most every KEEP_ALIVE_MS, let
// waiting ones through: the window and any message box repaint, the marquee
// moves, and Close and the questions of the worker can still be answered.
// Input is taken as one range of messages, from the non-client mouse ones to
// the client ones: it holds the keys and the window manager's close too
// (Wine posts it as WM_SYSCOMMAND). Under Wine, asking for input alone
// (PM_QS_INPUT) can leave a key waiting for seconds, and asking for client
// mouse messages apart from non-client ones upsets a click on a scroll bar.
// Without input, only timers and paints go through.
//
// Looking for a kind of message among the posted ones goes through every
// queued log line (under Wine 1 to 4 ms behind 100,000 of them). So a kind is
// looked for only when the queue says one waits; timers and paints are looked
// for without the posted messages (the high word of PeekMessage's flags is
// the mask of queue kinds that PM_QS_POSTMESSAGE and PM_QS_PAINT are made
// of), and a posted close at most every CLOSE_LOOK_MS.
#define CLOSE_LOOK_MS 250

static DWORD s_kept_alive[2]; // when, without and with input: one never holds up the other

static BOOL keep_alive_due(BOOL input)
{
    return GetTickCount() - s_kept_alive[input != 0] >= KEEP_ALIVE_MS;
}

// Messages sent from other threads (a question of another program, an
// accessibility client) are handled by any look at the queue that includes
// them: one between two steps of the window's own work keeps each wait short.
static void answer_sent_messages(void)
{
    MSG m;
    PeekMessageW(&m, NULL, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
}

static void let_through(UINT first, UINT last, UINT kinds)
{
    MSG m;
    for (int n = 0; n < 64 && IsWindow(g_wnd) && PeekMessageW(&m, NULL, first, last, PM_REMOVE | (kinds << 16)); n++)
        dispatch_message(&m);
}

static void keep_window_alive(BOOL input)
{
    static DWORD s_close_looked;
    if (!keep_alive_due(input)) return;
    DWORD now = GetTickCount();
    s_kept_alive[input != 0] = now;

    DWORD waiting = HIWORD(GetQueueStatus(QS_TIMER | QS_PAINT | QS_INPUT));
    if (waiting & QS_TIMER) let_through(WM_TIMER, WM_TIMER, QS_TIMER);
    if (waiting & QS_PAINT) {
        answer_sent_messages();
        let_through(WM_PAINT, WM_PAINT, QS_PAINT);
    }
    if (!input || (!(waiting & QS_INPUT) && now - s_close_looked < CLOSE_LOOK_MS)) return;

    // Inside a drag of a scroll bar or of the window, or in a menu, the input
    // belongs to that loop: taking its button release here would leave it
    // dragging.
    GUITHREADINFO gui;
    ZeroMemory(&gui, sizeof gui);
    gui.cbSize = sizeof gui;
    if (GetGUIThreadInfo(GetCurrentThreadId(), &gui) &&
        (gui.hwndCapture ||
         (gui.flags & (GUI_INMENUMODE | GUI_INMOVESIZE | GUI_POPUPMENUMODE | GUI_SYSTEMMENUMODE))))
        return;
    s_close_looked = now;
    answer_sent_messages();
    let_through(WM_NCMOUSEMOVE, WM_MOUSELAST, 0);
}

// The size of the next piece from the time a full one took: the size that
// would have taken LOG_PIECE_MS when that is smaller (the machine got busier:
// a build beside the window slows it down at once), else half-way to it, so
// that one quick operation does not make the next one long.
static size_t next_piece_size(size_t current, size_t chars, ULONGLONG ticks, ULONGLONG freq)
{
    if (!ticks) ticks = 1;
    ULONGLONG fit = (ULONGLONG)chars * LOG_PIECE_MS * freq / (ticks * 1000);
    ULONGLONG next = fit < current ? fit : (current + fit) / 2;
    if (next < LOG_PIECE_MIN) next = LOG_PIECE_MIN;
    if (next > LOG_PIECE_MAX) next = LOG_PIECE_MAX;
    return (size_t)next;
}

static ULONGLONG ticks_now(void)
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (ULONGLONG)t.QuadPart;
}

static ULONGLONG tick_rate(void)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return (ULONGLONG)f.QuadPart;
}

// Keeps the pane from drawing while text goes in or out, by clearing its
// visible style, which is what WM_SETREDRAW does on Windows; Wine's edit
// control takes that message but still draws. Shown again, the pane keeps
// its last picture until pane_redraw, so its scroll bars never show a
// position that its text does not.
static BOOL s_pane_hidden, s_pane_stale;

static void pane_hide(void)
{
    if (s_pane_hidden) return;
    SetWindowLongPtrW(g_log, GWL_STYLE, GetWindowLongPtrW(g_log, GWL_STYLE) & ~(LONG_PTR)WS_VISIBLE);
    s_pane_hidden = TRUE;
    s_pane_stale = TRUE;
}

static void pane_show(void)
{
    if (!s_pane_hidden) return;
    SetWindowLongPtrW(g_log, GWL_STYLE, GetWindowLongPtrW(g_log, GWL_STYLE) | WS_VISIBLE);
    s_pane_hidden = FALSE;
}

// Shows the pane and has it and its scroll bars drawn at the next paint.
static void pane_redraw(void)
{
    pane_show();
    if (!s_pane_stale) return;
    RedrawWindow(g_log, NULL, NULL, RDW_INVALIDATE | RDW_FRAME);
    s_pane_stale = FALSE;
}

// Between two pieces: messages sent from other threads, and every
// KEEP_ALIVE_MS timers, paints and (with input) input, for which the pane is
// shown with its last picture. FALSE when the window went away.
static BOOL answer_between_pieces(BOOL input)
{
    answer_sent_messages();
    if (keep_alive_due(input)) {
        pane_show();
        keep_window_alive(input);
    }
    return IsWindow(g_wnd);
}

// Empties a full pane from its end in pieces, answering the window between
// them: all at once it takes as long as millions of characters take to free.
// Input waits until the new text is in. FALSE when the window went away in
// between.
static BOOL empty_pane(void)
{
    ULONGLONG freq = tick_rate();
    for (;;) {
        size_t len = (size_t)GetWindowTextLengthW(g_log);
        if (!len) return TRUE;
        // Whole lines from the end: cutting inside a line makes the pane
        // measure all of what stays of it again.
        size_t from = 0;
        if (len > s_empty_chars) {
            LRESULT line = SendMessageW(g_log, EM_LINEFROMCHAR, len - s_empty_chars, 0);
            LRESULT start = SendMessageW(g_log, EM_LINEINDEX, line, 0);
            if (start > 0) from = (size_t)start;
        }
        pane_hide();
        if (from) {
            ULONGLONG t0 = ticks_now();
            SendMessageW(g_log, EM_SETSEL, from, len);
            SendMessageW(g_log, EM_REPLACESEL, FALSE, (LPARAM)L"");
            s_empty_chars = next_piece_size(s_empty_chars, len - from, ticks_now() - t0, freq);
        } else {
            SetWindowTextW(g_log, L"");
        }
        if (!answer_between_pieces(FALSE)) return FALSE;
    }
}

// Puts line (NULL: none) and the log lines queued behind it into *buf until
// it holds s_piece_chars or no log line is next. *pane counts the
// pane's length with these lines; once it passes LOG_PANE_MAX the lines so
// far are dropped (the rule would wipe them before they show) and *fresh is
// set: the pane is emptied before this piece. FALSE when no log line is
// queued behind the piece; *next then holds the worker's next message, if any.
static BOOL gather_piece(wchar_t *line, wchar_t **buf, size_t *used, size_t *cap, size_t *pane, BOOL *fresh,
                         MSG *next)
{
    *used = 0;
    next->message = 0;
    for (;;) {
        if (line) { // a line whose copy failed has nothing to show
            size_t n = wcslen(line);
            if (*pane > LOG_PANE_MAX) {
                *fresh = TRUE;
                *pane = 0;
                *used = 0;
            }
            if (*used + n + 3 > *cap) {
                size_t want = (*used + n + 3) * 2;
                wchar_t *grown = (wchar_t *)realloc(*buf, want * sizeof(wchar_t));
                if (!grown) {
                    free(line);
                    return FALSE; // what is left stays queued for the next batch
                }
                *buf = grown;
                *cap = want;
            }
            memcpy(*buf + *used, line, n * sizeof(wchar_t));
            *used += n;
            (*buf)[(*used)++] = L'\r';
            (*buf)[(*used)++] = L'\n';
            (*buf)[*used] = 0;
            *pane += n + 2;
            free(line);
        }
        if (*used >= s_piece_chars) return TRUE;
        if (!PeekMessageW(next, g_wnd, WM_APP_LOG, WM_APP_ASK, PM_REMOVE)) {
            next->message = 0;
            return FALSE;
        }
        if (next->message != WM_APP_LOG) return FALSE;
        next->message = 0;
        line = (wchar_t *)next->lParam;
    }
}

// Appends one log line and every log line queued right behind it, piece by
// piece. The pane ends up exactly as if each line had gone through
// append_log. The worker's messages are taken off the queue in the order
// posted; a status, done or question message behind the lines ends the batch
// and is handled right after it, so the order is kept.
static void append_queued_log(wchar_t *first)
{
    ULONGLONG freq = tick_rate(), start = ticks_now();
    wchar_t *buf = NULL;
    size_t cap = 0;
    MSG next;
    next.message = 0;
    for (wchar_t *line = first;; line = NULL) {
        size_t used, pane = (size_t)GetWindowTextLengthW(g_log);
        BOOL fresh = FALSE;
        BOOL more = gather_piece(line, &buf, &used, &cap, &pane, &fresh, &next);
        if (used) {
            if (fresh && !empty_pane()) break;
            pane_hide();
            ULONGLONG t0 = ticks_now();
            if (fresh) {
                SetWindowTextW(g_log, buf);
                SendMessageW(g_log, EM_SETSEL, used, used);
                SendMessageW(g_log, EM_SCROLLCARET, 0, 0);
            } else {
                LRESULT len = GetWindowTextLengthW(g_log);
                SendMessageW(g_log, EM_SETSEL, len, len);
                SendMessageW(g_log, EM_REPLACESEL, FALSE, (LPARAM)buf);
            }
            if (more) s_piece_chars = next_piece_size(s_piece_chars, used, ticks_now() - t0, freq);
        }
        if (!more || ticks_now() - start >= LOG_BATCH_MS * freq / 1000) break;
        // No line is held here, so a message box or a drag that input opens
        // in between can take the next lines itself without upsetting their
        // order.
        if (!answer_between_pieces(TRUE)) break;
    }
    free(buf);
    if (!IsWindow(g_wnd)) { // closed in between: nothing is shown or asked any more
        if (next.message == WM_APP_STATUS) free((void *)next.lParam);
        return;
    }
    answer_sent_messages();
    pane_redraw();
    if (next.message)
        wndproc(g_wnd, next.message, next.wParam, next.lParam);
    else
        keep_window_alive(TRUE);
}

// ---- states ------------------------------------------------------------------------

static void taskbar_state(TBPFLAG state)
{
    if (!s_taskbar) return;
    s_taskbar->SetProgressState(g_wnd, state);
    if (state == TBPF_NORMAL) s_taskbar->SetProgressValue(g_wnd, 100, 100);
}

// The shell announces the window's taskbar button; only then can its progress
// be shown. Without a taskbar (or this interface) the window works the same.
static void connect_taskbar(void)
{
    ITaskbarList3 *list = NULL;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, NULL, CLSCTX_INPROC_SERVER, IID_ITaskbarList3, (void **)&list)))
        return;
    if (FAILED(list->HrInit())) {
        list->Release();
        return;
    }
    s_taskbar = list;
    // A button made while an install runs shows it at once.
    if (g_busy) taskbar_state(TBPF_INDETERMINATE);
}

static void show_done(BOOL ok)
{
    InterlockedExchange(&g_busy, 0);
    SendMessageW(g_progress, PBM_SETMARQUEE, FALSE, 0);
    if (ok) {
        g_installed = TRUE;
        SetWindowLongPtrW(g_progress, GWL_STYLE, GetWindowLongPtrW(g_progress, GWL_STYLE) & ~PBS_MARQUEE);
        SendMessageW(g_progress, PBM_SETRANGE32, 0, 100);
        SendMessageW(g_progress, PBM_SETPOS, 100, 0);
        SetWindowTextW(g_status, tx_status_done());
        SetWindowTextW(g_go, tx_play());
        EnableWindow(g_go, TRUE);
        focus_control(g_go);
        taskbar_state(TBPF_NORMAL);
        if (g_unattended.on)
            end_unattended(EXIT_INSTALLED);
        else
            show_box(g_wnd, tx_done_box(), MB_ICONINFORMATION);
    } else {
        SetWindowTextW(g_status, tx_status_failed());
        taskbar_state(TBPF_ERROR);
        if (g_unattended.on) {
            end_unattended(g_unattended.no_tools ? EXIT_NO_TOOLS : EXIT_FAILED);
            return;
        }
        set_enabled(TRUE);
        SetWindowTextW(g_go, tx_retry());
        focus_control(g_go);
    }
}

static void play(void)
{
    wchar_t game[PATH_CAP];
    if (PATH_JOIN(game, g_dir_path, GAME_EXE)) ShellExecuteW(g_wnd, L"open", game, NULL, g_dir_path, SW_SHOWNORMAL);
    DestroyWindow(g_wnd);
}

// Closing cancels a running install. An unattended one is not asked about:
// nobody may be there to answer, and its caller learns it from the exit code.
static void on_close(void)
{
    if (g_busy && !g_unattended.on &&
        show_box(g_wnd, tx_close_question(), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        return;
    // First: from here on the runner starts no child, and ends one that it
    // was putting into the job while the job was being ended.
    InterlockedExchange(&g_closing, 1);
    if (g_job) TerminateJobObject(g_job, 1);
    DestroyWindow(g_wnd);
}

static LRESULT CALLBACK wndproc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (s_taskbar_created && msg == s_taskbar_created) {
        if (!s_taskbar) connect_taskbar();
        return 0;
    }
    switch (msg) {
    case WM_CREATE:
        g_wnd = wnd;
        fit_work_area(wnd);
        create_controls();
        s_focus = g_iso; // the first thing to fill in
        s_pane_hidden = s_pane_stale = FALSE;
        return 0;

    // The focus is kept on a control, as in a dialog box.
    case WM_ACTIVATE:
        if (LOWORD(wp) == WA_INACTIVE) {
            HWND f = GetFocus();
            if (f && IsChild(wnd, f)) s_focus = f;
        }
        break;

    case WM_SETFOCUS:
        if (s_focus && IsWindowEnabled(s_focus)) SetFocus(s_focus);
        return 0;

    // Enter in a field presses the focused push button, else Install (Retry,
    // Play); IsDialogMessageW asks for it and presses it only when enabled.
    case DM_GETDEFID: {
        HWND f = GetFocus();
        BOOL push = f && IsChild(wnd, f) && (SendMessageW(f, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON);
        return MAKELONG(push ? GetDlgCtrlID(f) : ID_GO, DC_HASDEFID);
    }

    case WM_CTLCOLORSTATIC:
        if ((HWND)lp == g_log) break;
        SetBkMode((HDC)wp, TRANSPARENT);
        return (LRESULT)GetSysColorBrush(COLOR_WINDOW);

    case WM_COMMAND: {
        int id = LOWORD(wp);
        switch (id) {
        case ID_ISO_BTN: pick_iso(wnd); return 0;
        case ID_DIR_BTN: pick_dir(wnd); return 0;
        case ID_GO:
            if (g_installed) play();
            else if (!g_busy) start_install(wnd);
            return 0;
        case ID_MODDB:
        case ID_YOUTUBE:
        case ID_KOFI:
        case ID_PATREON:
            if (HIWORD(wp) == BN_CLICKED)
                ShellExecuteW(NULL, L"open", k_author_urls[id - ID_MODDB], NULL, NULL, SW_SHOWNORMAL);
            return 0;
        case ID_CLOSE: SendMessageW(wnd, WM_CLOSE, 0, 0); return 0;
        }
        break;
    }

    case WM_APP_LOG:
        append_queued_log((wchar_t *)lp);
        return 0;

    case WM_APP_STATUS:
        if (lp) SetWindowTextW(g_status, (const wchar_t *)lp);
        free((void *)lp);
        keep_window_alive(TRUE);
        return 0;

    case WM_APP_ASK: {
        ask_t *q = (ask_t *)lp;
        q->answer = show_box(wnd, q->text, q->flags);
        SetEvent(q->ev);
        return 0;
    }

    case WM_APP_DONE:
        show_done(wp != 0);
        return 0;

    case WM_CLOSE:
        on_close();
        return 0;

    case WM_DESTROY:
        if (s_taskbar) {
            s_taskbar->Release();
            s_taskbar = NULL;
        }
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(wnd, msg, wp, lp);
}

BOOL register_window_class(HINSTANCE inst)
{
    WNDCLASSEXW wc;
    ZeroMemory(&wc, sizeof wc);
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = wndproc;
    wc.hInstance = inst;
    wc.hIcon = LoadIconW(inst, MAKEINTRESOURCEW(1));
    wc.hIconSm = wc.hIcon;
    wc.hCursor = LoadCursorW(NULL, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    wc.lpszClassName = WINDOW_CLASS;
    return RegisterClassExW(&wc) != 0;
}

// The largest layout DPI, at most dpi, at which the window (its client area
// scaled, its frame as it is) fits into work: dpi itself whenever it fits,
// never less than half of it.
int fitting_dpi(int dpi, SIZE frame, SIZE work)
{
    int d = dpi;
    while (d > dpi / 2 &&
           (MulDiv(CLIENT_W, d, 96) + frame.cx > work.cx || MulDiv(CLIENT_H, d, 96) + frame.cy > work.cy))
        d--;
    return d;
}

// Puts the new window inside the work area of its monitor (off the taskbar);
// when even there it would not fit, the whole layout, fonts too, is made
// smaller by the largest scale that fits. A window that fits keeps its size.
static void fit_work_area(HWND wnd)
{
    MONITORINFO mi;
    ZeroMemory(&mi, sizeof mi);
    mi.cbSize = sizeof mi;
    if (!GetMonitorInfoW(MonitorFromWindow(wnd, MONITOR_DEFAULTTONEAREST), &mi)) return;
    const RECT work = mi.rcWork;
    RECT frame = {0, 0, 0, 0};
    AdjustWindowRect(&frame, WINDOW_STYLE, FALSE);
    SIZE frame_size = {frame.right - frame.left, frame.bottom - frame.top};
    SIZE work_size = {work.right - work.left, work.bottom - work.top};

    int d = fitting_dpi(g_dpi, frame_size, work_size);
    if (d != layout_dpi()) {
        g_layout_dpi = d;
        create_fonts();
    }
    int w = S(CLIENT_W) + frame_size.cx, h = S(CLIENT_H) + frame_size.cy;
    RECT now;
    GetWindowRect(wnd, &now);
    int x = now.left, y = now.top;
    if (x + w > work.right) x = work.right - w;
    if (y + h > work.bottom) y = work.bottom - h;
    if (x < work.left) x = work.left;
    if (y < work.top) y = work.top;
    SetWindowPos(wnd, NULL, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND create_main_window(HINSTANCE inst, int show)
{
    const DWORD style = WINDOW_STYLE;
    RECT rc = {0, 0, S(CLIENT_W), S(CLIENT_H)};
    AdjustWindowRect(&rc, style, FALSE);

    wchar_t title[128];
    FORMAT(title, L"%s - %s %s", tx_install_word(), APP_NAME, APP_VERSION);

    s_taskbar_created = RegisterWindowMessageW(L"TaskbarButtonCreated");
    HWND wnd = CreateWindowExW(0, WINDOW_CLASS, title, style, CW_USEDEFAULT, CW_USEDEFAULT, rc.right - rc.left,
                               rc.bottom - rc.top, NULL, NULL, inst, NULL);
    if (!wnd) return NULL;
    ShowWindow(wnd, show);
    UpdateWindow(wnd);
    return wnd;
}

// ---- install request ---------------------------------------------------------------

void trim_folder(wchar_t *dir)
{
    size_t n = wcslen(dir);
    while (n && (dir[n - 1] == L'\\' || dir[n - 1] == L' ')) dir[--n] = 0;
}

static BOOL dir_empty(const wchar_t *dir)
{
    wchar_t pattern[1100];
    if (!PATH_JOIN(pattern, dir, L"*")) return TRUE; // a folder that long cannot be listed
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(pattern, &fd);
    if (h == INVALID_HANDLE_VALUE) return TRUE;
    BOOL empty = TRUE;
    do {
        if (wcscmp(fd.cFileName, L".") && wcscmp(fd.cFileName, L"..")) {
            empty = FALSE;
            break;
        }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return empty;
}

// A refused request: the player reads why in a box; an unattended install
// ends with the same text on standard output.
static void warn(HWND owner, const wchar_t *text)
{
    if (g_unattended.on) {
        stdout_line(text, FALSE);
        end_unattended(EXIT_REFUSED);
        return;
    }
    show_box(owner, text, MB_ICONWARNING);
}

// A drive letter, a colon and a separator.
static BOOL starts_with_drive(const wchar_t *p)
{
    BOOL letter = (p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z');
    return letter && p[1] == L':' && (p[2] == L'\\' || p[2] == L'/');
}

// The folder as Windows will name it: trimmed, then made whole with
// GetFullPathNameW (separators, "." and "..", doubled separators and the
// trailing dots Windows drops). Only a path typed from a drive letter on is
// resolved: "C:Games" would be taken from the drive's current folder, a
// relative one from the installer's, a share or device path leads elsewhere.
// The result must still be a folder below a drive's root, with no colon past
// the drive's (that would name a stream). FALSE, with out empty, otherwise.
BOOL resolve_install_folder(const wchar_t *typed, wchar_t *out, size_t cap)
{
    if (cap) out[0] = 0;
    wchar_t trimmed[PATH_CAP], full[PATH_CAP];
    if (FAILED(StringCchCopyW(trimmed, capacity_of(trimmed), typed))) return FALSE;
    trim_folder(trimmed);
    if (!starts_with_drive(trimmed)) return FALSE;
    DWORD n = GetFullPathNameW(trimmed, (DWORD)capacity_of(full), full, NULL);
    if (n == 0 || n >= capacity_of(full)) return FALSE;
    trim_folder(full);
    if (!starts_with_drive(full) || full[2] != L'\\' || !full[3] || wcschr(full + 2, L':')) return FALSE;
    if (FAILED(StringCchCopyW(out, cap, full))) {
        if (cap) out[0] = 0;
        return FALSE;
    }
    return TRUE;
}

static void trim_blanks(wchar_t *text)
{
    size_t n = wcslen(text), lead = 0;
    while (n && text[n - 1] == L' ') text[--n] = 0;
    while (text[lead] == L' ') lead++;
    memmove(text, text + lead, (n - lead + 1) * sizeof(wchar_t));
}

// The ISO path as people paste it ("Copy as path" quotes it): blanks and one
// pair of surrounding quotes go, and the rest is made absolute, so the build
// script, which runs in the install folder, gets the file that was meant.
// FALSE, with out empty, when nothing usable is left.
BOOL resolve_iso_path(const wchar_t *typed, wchar_t *out, size_t cap)
{
    if (cap) out[0] = 0;
    wchar_t path[PATH_CAP];
    if (FAILED(StringCchCopyW(path, capacity_of(path), typed))) return FALSE;
    trim_blanks(path);
    size_t n = wcslen(path);
    if (n >= 2 && path[0] == L'"' && path[n - 1] == L'"') {
        path[n - 1] = 0;
        memmove(path, path + 1, (n - 1) * sizeof(wchar_t));
        trim_blanks(path);
    }
    if (!path[0]) return FALSE;
    DWORD got = GetFullPathNameW(path, (DWORD)cap, out, NULL);
    if (got == 0 || got >= cap) {
        if (cap) out[0] = 0;
        return FALSE;
    }
    return TRUE;
}

void start_install(HWND owner)
{
    // The fields keep what was typed; the install uses the resolved paths.
    wchar_t typed_iso[PATH_CAP], typed_dir[PATH_CAP];
    GetWindowTextW(g_iso, typed_iso, capacity_of(typed_iso));
    GetWindowTextW(g_dir, typed_dir, capacity_of(typed_dir));
    BOOL iso_ok = resolve_iso_path(typed_iso, g_iso_path, capacity_of(g_iso_path));
    BOOL dir_ok = resolve_install_folder(typed_dir, g_dir_path, capacity_of(g_dir_path));
    g_want_desktop = SendMessageW(g_desktop, BM_GETCHECK, 0, 0) == BST_CHECKED;

    if (!iso_ok || !file_exists(g_iso_path)) {
        warn(owner, tx_need_iso());
        return;
    }
    if (!dir_ok) {
        warn(owner, tx_need_full_folder());
        return;
    }
    if (wcschr(g_dir_path, L'%')) {
        warn(owner, tx_no_percent());
        return;
    }
    wchar_t marker[1100]; // room for the marker's name after any folder the field holds
    PATH_JOIN(marker, g_dir_path, MARKER);
    if (dir_exists(g_dir_path) && !dir_empty(g_dir_path) && !file_exists(marker)) {
        wchar_t text[2400];
        FORMAT(text, tx_foreign_folder(), g_dir_path, g_dir_path);
        warn(owner, text);
        return;
    }
    if (!is_ascii(g_dir_path) && !confirmed(owner, tx_accents_question(), MB_DEFBUTTON1)) return;
    wchar_t check_text[2400];
    if (folder_too_deep(g_dir_path, check_text, capacity_of(check_text))) {
        warn(owner, check_text);
        return;
    }
    if (folder_is_synced(g_dir_path, check_text, capacity_of(check_text)) && !go_on_anyway(owner, check_text))
        return;

    set_enabled(FALSE);
    SetWindowTextW(g_log, L"");
    SendMessageW(g_progress, PBM_SETMARQUEE, TRUE, 30);
    InterlockedExchange(&g_busy, 1);
    taskbar_state(TBPF_INDETERMINATE);

    HANDLE th = CreateThread(NULL, 0, worker, NULL, 0, NULL);
    if (!th) {
        report_no_worker(GetLastError());
        return;
    }
    if (g_worker) CloseHandle(g_worker); // an attempt that has ended
    g_worker = th;
}

// No worker thread could be made: say why and offer Retry, as after a failed
// attempt, instead of staying busy with nothing running.
void report_no_worker(DWORD error)
{
    wchar_t text[256];
    FORMAT(text, tx_thread_failed(), error);
    append_log(text);
    stdout_line(text, FALSE);
    show_done(FALSE);
}

// ---- pickers -----------------------------------------------------------------------

// The file dialog, started with the field's text as the file name. Windows
// refuses to open it at all for a name it cannot take (a pasted path in
// quotes, say: FNERR_INVALIDFILENAME), so then it opens again, empty.
// comdlg32 (and the printing DLLs it brings) loads only when the picker is
// wanted: the window comes up sooner without them.
static BOOL open_iso_dialog(OPENFILENAMEW *ofn)
{
    typedef BOOL(WINAPI * open_dialog_fn)(OPENFILENAMEW *);
    typedef DWORD(WINAPI * dialog_error_fn)(void);
    open_dialog_fn open_dialog = (open_dialog_fn)system_proc(L"comdlg32.dll", "GetOpenFileNameW");
    if (!open_dialog) return FALSE;
    if (open_dialog(ofn)) return TRUE;
    dialog_error_fn dialog_error = (dialog_error_fn)system_proc(L"comdlg32.dll", "CommDlgExtendedError");
    if (!dialog_error || dialog_error() != FNERR_INVALIDFILENAME) return FALSE; // cancelled, or some other fault
    ofn->lpstrFile[0] = 0;
    return open_dialog(ofn);
}

static void pick_iso(HWND owner)
{
    wchar_t file[PATH_CAP];
    ZeroMemory(file, sizeof file);
    GetWindowTextW(g_iso, file, capacity_of(file));

    OPENFILENAMEW ofn;
    ZeroMemory(&ofn, sizeof ofn);
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = tx_iso_filter();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = capacity_of(file);
    ofn.lpstrTitle = tx_iso_picker_title();
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (open_iso_dialog(&ofn)) SetWindowTextW(g_iso, file);
}

void folder_text_for_pick(const wchar_t *picked, wchar_t *out, size_t cap)
{
    size_t n = wcslen(picked);
    const wchar_t *sep = (n && picked[n - 1] == L'\\') ? L"" : L"\\";
    const wchar_t *last = wcsrchr(picked, L'\\');
    if (last && ascii_ieq(last + 1, FOLDER_NAME, (size_t)-1))
        StringCchCopyW(out, cap, picked);
    else
        StringCchPrintfW(out, cap, L"%s%s%s", picked, sep, FOLDER_NAME);
}

static void pick_dir(HWND owner)
{
    IFileOpenDialog *dlg = NULL;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, NULL, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                (void **)&dlg)))
        return;
    FILEOPENDIALOGOPTIONS opts = 0;
    dlg->GetOptions(&opts);
    dlg->SetOptions(opts | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
    dlg->SetTitle(tx_folder_picker_title());

    IShellItem *item = NULL;
    wchar_t *path = NULL;
    if (SUCCEEDED(dlg->Show(owner)) && SUCCEEDED(dlg->GetResult(&item)) &&
        SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
        wchar_t text[PATH_CAP];
        folder_text_for_pick(path, text, capacity_of(text));
        SetWindowTextW(g_dir, text);
    }
    if (path) CoTaskMemFree(path);
    if (item) item->Release();
    dlg->Release();
}
