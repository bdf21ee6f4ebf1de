// A small driver for the installer's window and message boxes, used by the
// tests under Wine: start a process, find its windows, read and click
// controls, answer message boxes, take screenshots. Works on windows of other
// processes and of the test's own process alike.
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

struct ui_control {
    HWND hwnd;
    int id;
    std::wstring cls;  // window class, as GetClassName gives it
    std::wstring text; // WM_GETTEXT
    RECT rect;         // in the parent's client coordinates
    LONG style;
    LONG exstyle;
    bool enabled;
    bool visible;
};

struct ui_msgbox {
    HWND hwnd = NULL;
    std::wstring caption;
    std::wstring text;
    std::vector<int> buttons;   // IDOK, IDYES, IDNO, ... in window order
    int default_button = 0;     // the id of the default push button
    int icon = 0;               // MB_ICONERROR, MB_ICONWARNING, MB_ICONQUESTION, MB_ICONINFORMATION or 0
};

// Processes ----------------------------------------------------------------------

// Starts a program; args without the program name. env: a double-NUL-terminated
// block, or NULL to inherit. Returns false when it cannot be started.
bool ui_start(const std::wstring &exe, const std::wstring &args, PROCESS_INFORMATION *pi,
              const wchar_t *cwd = NULL, const wchar_t *env = NULL);
// CreateProcessW, tried again for up to 3 s when it fails: under load this
// Wine now and then refuses to start a program that was copied a moment
// before. The last error stays for the caller.
BOOL ui_create_process(const wchar_t *app, wchar_t *cmdline, BOOL inherit, DWORD flags, void *env, const wchar_t *cwd,
                       STARTUPINFOW *si, PROCESS_INFORMATION *pi);
// Waits for the process to end; false on time-out. code may be NULL.
bool ui_wait_exit(HANDLE process, DWORD timeout_ms, DWORD *code);
// Ends a process that a test started and closes its handles.
void ui_kill(PROCESS_INFORMATION *pi);

// A process started from a whole command line (as Windows starts an entry's
// command: no separate program name) with its standard output and error on a
// pipe, read to the end by a thread of this process.
struct ui_captured {
    PROCESS_INFORMATION pi = {};
    HANDLE reader = NULL; // the reading thread
    HANDLE pipe = NULL;   // its end of the pipe
    std::string out;      // what the process wrote, once ui_wait_captured has returned
};
bool ui_start_captured(const std::wstring &cmdline, ui_captured *c, const wchar_t *env = NULL);
// Waits for the process to end and its output to be read; false on time-out
// (the process is then ended). Closes the handles either way.
bool ui_wait_captured(ui_captured *c, DWORD timeout_ms, DWORD *code);

// Windows --------------------------------------------------------------------------

// The visible top-level window of that class owned by the process, or NULL.
HWND ui_find_window(DWORD pid, const wchar_t *cls);
HWND ui_wait_window(DWORD pid, const wchar_t *cls, DWORD timeout_ms);
std::wstring ui_text(HWND wnd);
std::wstring ui_class(HWND wnd);
std::vector<ui_control> ui_controls(HWND parent);
HWND ui_item(HWND parent, int id);
SIZE ui_client_size(HWND wnd);
bool ui_set_text(HWND edit, const std::wstring &text);
bool ui_checked(HWND button);
void ui_set_checked(HWND button, bool on);
// Presses a button as a user would: refused (false) when it is disabled or hidden.
bool ui_click(HWND button);
// Dispatches every message already queued for this thread.
void ui_pump();
// Polls cond every 20 ms, pumping this thread's messages; false on time-out.
bool ui_wait_until(const std::function<bool()> &cond, DWORD timeout_ms);
// Waits until the thread that owns the window has handled everything queued.
bool ui_sync(HWND wnd, DWORD timeout_ms = 10000);

// Message boxes -----------------------------------------------------------------------

bool ui_find_msgbox(DWORD pid, ui_msgbox *box);
bool ui_wait_msgbox(DWORD pid, DWORD timeout_ms, ui_msgbox *box);
bool ui_answer(const ui_msgbox &box, int button_id);
// Waits for a box and answers it from a background thread (for in-process
// windows whose thread is busy in the box's modal loop). Returns at once.
void ui_answer_later(DWORD pid, int button_id, ui_msgbox *seen, HANDLE *done_event);

// Watches a process for message boxes from a thread of its own, from the
// start until stopped; each box seen is recorded and then closed with its
// default button, so a run that should show none still ends.
struct ui_box_watch;
ui_box_watch *ui_watch_boxes(DWORD pid);
std::vector<ui_msgbox> ui_stop_watching(ui_box_watch *w);

// Screenshots -------------------------------------------------------------------------

bool ui_screenshot(HWND wnd, const std::wstring &png_path);

// Helpers for text --------------------------------------------------------------------

std::string ui_utf8(const std::wstring &w);
std::wstring ui_wide(const std::string &s);
