// Instalar-Orvane: the installer's internal header. Everything that more than
// one source, or a test, needs is declared here; the rest stays file-static.
#pragma once

#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif

#include <windows.h>
#include <shlobj.h>
#include <strsafe.h>

// ---- product constants ----------------------------------------------------
#define APP_VERSION L"0.4.0"
#define APP_NAME L"Quelmar Orvane (PC)"
#define FOLDER_NAME L"Quelmar Orvane PC"
#define GAME_EXE L"Orvane.exe"
#define UNINST_EXE L"Desinstalar Orvane.exe"
#define MARKER L"orvane_instalacion.txt"
#define LOG_NAME L"instalacion.log"
#define UNINST_KEY L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OrvanePCPort"
#define RES_PAYLOAD 300
#define NEED_BYTES 4294967296ULL
// What the build writes below the install folder beyond the payload's longest
// member (CMake's trial builds in the game's build folder); see the README.
#define BUILD_DEPTH_MARGIN 70
// Free space on the system drive for the C++ Build Tools with their recommended
// components: about 7 GB by Microsoft's installer (an estimate; see the README).
#define VS_NEED_BYTES (7ULL * 1024 * 1024 * 1024)

#define PATH_CAP 1024       // install paths, link paths, command pieces
#define LOG_PANE_MAX 3000000 // the log pane is emptied once it grows past this

// Build variables; tests build variants with other addresses.
#ifndef ORVANE_VS_URL
#define ORVANE_VS_URL L"https://aka.ms/vs/17/release/vs_BuildTools.exe"
#endif
#define VS_URL ORVANE_VS_URL
#define VS_LICENSE L"https://visualstudio.microsoft.com/license-terms/"
#define VS_COMPONENTS L"Microsoft.VisualStudio.Component.VC.Tools.x86.x64 Microsoft.VisualStudio.Component.VC.CMake.Project"

// ---- interface language ---------------------------------------------------
enum UiLanguage { UI_ES = 0, UI_EN = 1, UI_FR = 2, UI_DE = 3, UI_IT = 4 };

extern UiLanguage g_lang;
extern const wchar_t *const k_language_codes[5];

UiLanguage ui_language_from_langid(LANGID id);
UiLanguage windows_ui_language(void);
const wchar_t *localized(const wchar_t *es, const wchar_t *en, const wchar_t *fr, const wchar_t *de,
                         const wchar_t *it);
// Five literals, Spanish first, Italian last; the choice is made when used.
#define T5(es, en, fr, de, it) localized(L"" es, L"" en, L"" fr, L"" de, L"" it)

// ---- shared helpers (helpers.cpp) ----------------------------------------------------

// The capacity of a character array, taken from its declaration: a pointer
// does not compile, so no capacity is ever typed twice.
template <typename T, size_t N> constexpr size_t capacity_of(T (&)[N])
{
    return N;
}
// Formats into an array with truncation; the HRESULT says whether it fitted.
#define FORMAT(out, ...) StringCchPrintfW((out), capacity_of(out), __VA_ARGS__)
// dir\name into an array; FALSE when it would not fit (a cut path is never used).
#define PATH_JOIN(out, dir, name) path_join((out), capacity_of(out), (dir), (name))

BOOL file_exists(const wchar_t *path);
BOOL dir_exists(const wchar_t *path);
BOOL path_join(wchar_t *out, size_t cap, const wchar_t *dir, const wchar_t *name);
void known_folder(REFKNOWNFOLDERID id, wchar_t *out, size_t cap);
BOOL ascii_ieq(const wchar_t *a, const wchar_t *b, size_t n);
int layout_dpi(void);
int S(int v);
int scaled_font_height(int height);
int show_box(HWND owner, const wchar_t *text, UINT flags);
void *system_proc(const wchar_t *dll, const char *name);

// ---- application shell --------------------------------------------------------------
enum RunMode { MODE_INSTALL, MODE_UNINSTALL, MODE_SIGCHECK, MODE_SIGCHECK_OPEN };

extern HANDLE g_job;
extern int g_dpi;
extern int g_layout_dpi; // 0: the screen's own (g_dpi)
extern HFONT g_font, g_title_font, g_mono_font;

RunMode run_mode(const wchar_t *cmdline, wchar_t *file, size_t cap);
void set_child_environment(void);
HANDLE create_job(void);
void create_fonts(void);

// ---- unattended mode and standard output (unattended.cpp) --------------------------

// The exit codes of an unattended install.
enum { EXIT_INSTALLED = 0, EXIT_REFUSED = 1, EXIT_FAILED = 2, EXIT_NO_TOOLS = 3, EXIT_CLOSED = 4 };

// What the install-mode switches asked for.
enum SwitchResult { SWITCHES_NONE, SWITCHES_HELP, SWITCHES_UNATTENDED, SWITCHES_BAD };

// An unattended install: its switches, and what it has come to.
#define ANSWERED_MAX 2   // the accents and the cloud-folder questions
#define ANSWERED_CAP 2400 // as long as any question of the request
struct unattended_t {
    BOOL on;                  // /desatendido in install mode
    BOOL tools;               // /herramientas: the Build Tools may be downloaded
    BOOL no_desktop;          // /sin-escritorio
    wchar_t iso[PATH_CAP];    // /iso, made a full path
    wchar_t folder[PATH_CAP]; // /carpeta; empty: the folder the window suggests
    // The request's questions answered Yes in advance, for the log once it is open.
    wchar_t answered[ANSWERED_MAX][ANSWERED_CAP];
    int answered_count;
    volatile LONG no_tools;   // set by the worker: the Build Tools are missing and may not be fetched
    int exit_code;            // what wWinMain returns; EXIT_CLOSED until an outcome is known
};

// Status lines on standard output begin with this, so a script can tell them
// from log lines.
#define STATUS_MARK L"STATUS: "

extern unattended_t g_unattended;
extern HANDLE g_stdout;

SwitchResult read_install_switches(const wchar_t *cmdline, unattended_t *out, wchar_t *message, size_t cap);
BOOL has_switch(const wchar_t *cmdline, const wchar_t *name);
void open_standard_output(void);
void close_standard_output(void);
void stdout_line(const wchar_t *text, BOOL is_status);
void note_answered(const wchar_t *question);
void show_unattended_help(void);
void begin_unattended_install(void);
void end_unattended(int code);

// ---- main window ----------------------------------------------------------
enum {
    ID_ISO = 100, ID_ISO_BTN, ID_DIR, ID_DIR_BTN, ID_DESKTOP, ID_STATUS, ID_PROGRESS,
    ID_LOG, ID_GO, ID_CLOSE, ID_MODDB, ID_YOUTUBE, ID_KOFI, ID_PATREON
};

// The worker's messages to the main window. The worker never touches a
// control: it only posts these to g_wnd (never sends them), and the window
// handles them on its own thread in the order one thread posted them, so a
// done message comes after every line and status posted before it.
//   WM_APP_LOG     wParam 0, lParam: a _wcsdup copy of one log line, without
//                  line end (NULL when the copy failed). Posted by say; the
//                  window appends it to the log pane and frees it.
//   WM_APP_STATUS  wParam 0, lParam: a _wcsdup copy of the new status text.
//                  Posted by status; the window shows it and frees it.
//   WM_APP_DONE    wParam 1 when the attempt succeeded, 0 when it failed;
//                  lParam 0. Posted by worker once the install log is closed.
//   WM_APP_ASK     wParam 0, lParam: an ask_t on the asking thread's stack.
//                  Posted by ask, which then waits on the record's event; the
//                  window shows the box, stores the answer, sets the event and
//                  frees nothing (the asker closes the event).
#define WM_APP_LOG (WM_APP + 1)
#define WM_APP_STATUS (WM_APP + 2)
#define WM_APP_DONE (WM_APP + 3)
#define WM_APP_ASK (WM_APP + 4)

#define WINDOW_CLASS L"OrvaneSetup"

// A yes/no question from the worker (WM_APP_ASK): filled by the asker,
// answered by the window.
struct ask_t {
    const wchar_t *text; // the question; owned by the asker
    UINT flags;          // message-box buttons and icon, passed on unchanged
    HANDLE ev;           // manual-reset event, unsignalled; the window sets it
    int answer;          // the box's result (IDYES...); 0 until answered
};

extern HWND g_wnd;
extern HWND g_iso, g_isobtn, g_dir, g_dirbtn, g_desktop, g_status, g_progress, g_log, g_go;
extern volatile LONG g_busy;
extern BOOL g_installed;
extern wchar_t g_iso_path[PATH_CAP];
extern wchar_t g_dir_path[PATH_CAP];
extern BOOL g_want_desktop;
extern HANDLE g_worker; // the last install attempt's thread; NULL before the first
extern const wchar_t *const k_author_urls[4];
extern const wchar_t *const k_youtube_url;

BOOL register_window_class(HINSTANCE inst);
HWND create_main_window(HINSTANCE inst, int show);
int fitting_dpi(int dpi, SIZE frame, SIZE work);
void default_dir(wchar_t *out, size_t cap);
void default_dir_from(const wchar_t *user_programs, wchar_t *out, size_t cap);
void dispatch_message(MSG *m);
void append_log(const wchar_t *text);
void set_enabled(BOOL on);

// ---- install request and pickers -------------------------------------------
void start_install(HWND owner);
void report_no_worker(DWORD error);
void folder_text_for_pick(const wchar_t *picked, wchar_t *out, size_t cap);
void trim_folder(wchar_t *dir);
// The install folder and the ISO as the install uses them, from the fields'
// text; FALSE (out empty) when the text names no usable folder or file path.
BOOL resolve_install_folder(const wchar_t *typed, wchar_t *out, size_t cap);
BOOL resolve_iso_path(const wchar_t *typed, wchar_t *out, size_t cap);

// ---- worker messages and install log ---------------------------------------
extern HANDLE g_logfile;

void say(const wchar_t *fmt, ...);
void status(const wchar_t *text);
int ask(const wchar_t *text, UINT flags);
void log_open(const wchar_t *dir);
void log_close(void);

// ---- child-process runner --------------------------------------------------
// run's result when the child could not be started (all bits set, -1 signed).
// *start_error, when given, is then the Windows error of the start, and 0
// whenever the child did start (a child may end with -1 itself).
#define RUN_NOT_STARTED 0xFFFFFFFF
// Set once the user has confirmed closing the window: from then on run starts
// no child (and ends one it was starting), and the install stops.
extern volatile LONG g_closing;
BOOL closing(void);
DWORD run(const wchar_t *cmdline, const wchar_t *cwd, wchar_t *capture, size_t capture_cap,
          DWORD *start_error = NULL);
// run for one program of the install (program: its full path; cmdline NULL
// when the command line did not fit, which counts as not started). FALSE,
// after the log names the program and the Windows error, when it did not
// start; otherwise its exit code is in *code.
BOOL run_program(const wchar_t *program, const wchar_t *cmdline, const wchar_t *cwd, wchar_t *capture,
                 size_t capture_cap, DWORD *code);
void assemble_lines(const char *bytes, size_t n, size_t *len, wchar_t *capture, size_t capture_cap);
void finish_lines(size_t *len, wchar_t *capture, size_t capture_cap);

// ---- build progress lines ---------------------------------------------------
BOOL status_from_line(const wchar_t *line);

// ---- install sequence -------------------------------------------------------
DWORD WINAPI worker(LPVOID unused);
DWORD make_dirs(const wchar_t *path);
BOOL space_is_enough(ULONGLONG free_bytes);
BOOL should_regenerate(const wchar_t *previous_version);
BOOL same_file(const wchar_t *a, const wchar_t *b);
DWORD replace_uninstaller(const wchar_t *self, const wchar_t *uninst);

// ---- install marker ---------------------------------------------------------
void write_marker(const wchar_t *dir, const wchar_t *version);
void read_marker(const wchar_t *dir, wchar_t *out, size_t cap);

// ---- payload and build script -----------------------------------------------
const BYTE *payload_bytes(DWORD *size);
BOOL unpack_payload(const wchar_t *dir);
BOOL iso_check_command(wchar_t *out, size_t cap, const wchar_t *python, const wchar_t *lang,
                       const wchar_t *iso);
BOOL build_command(wchar_t *out, size_t cap, const wchar_t *python, const wchar_t *lang,
                   const wchar_t *iso, BOOL regenerate);

// ---- checks before anything is created (preflight.cpp) ---------------------------
size_t zip_longest_name(const BYTE *data, size_t size);
size_t payload_longest_member(void);
size_t depth_excess(size_t folder_len, size_t longest_member, size_t margin);
BOOL folder_too_deep(const wchar_t *dir, wchar_t *text, size_t cap);
BOOL folder_is_synced(const wchar_t *dir, wchar_t *text, size_t cap);
BOOL system_drive_fits_vs(wchar_t *drive, size_t cap, ULONGLONG *free_bytes);
BOOL confirmed(HWND owner, const wchar_t *question, UINT flags);
BOOL go_on_anyway(HWND owner, const wchar_t *question);

// ---- Build Tools -------------------------------------------------------------
void vswhere_path(wchar_t *out, size_t cap);
BOOL vswhere(const wchar_t *args, wchar_t *out, size_t cap);
BOOL vswhere_first_line(const wchar_t *answer, wchar_t *out, size_t cap);
BOOL vswhere_install_path(const wchar_t *answer, wchar_t *out, size_t cap);
BOOL find_vs(wchar_t *out, size_t cap);
BOOL install_vs(wchar_t *vs, size_t cap);

// ---- Microsoft signature check ----------------------------------------------
BOOL signed_by_microsoft(const wchar_t *path);
HANDLE hold_if_microsoft(const wchar_t *path);
BOOL open_target(const wchar_t *arg, wchar_t *out, size_t cap);
int signature_mode(const wchar_t *path, BOOL open);

// ---- shell integration and removal ------------------------------------------
BOOL make_link(const wchar_t *link, const wchar_t *target, const wchar_t *workdir, const wchar_t *args);
void make_shortcuts(const wchar_t *dir, BOOL desktop);
void register_uninstall(const wchar_t *dir);
BOOL is_real_folder(DWORD attributes, DWORD reparse_tag);
BOOL location_names_folder(HKEY key, const wchar_t *dir);
int uninstall(BOOL quiet);

// ---- texts (five languages) ---------------------------------------------------
#include "texts.h"
