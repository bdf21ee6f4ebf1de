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

// ---- application shell ----------------------------------------------------
enum RunMode { MODE_INSTALL, MODE_UNINSTALL, MODE_SIGCHECK, MODE_SIGCHECK_OPEN };

extern HANDLE g_job;
extern int g_dpi;
extern HFONT g_font, g_title_font, g_mono_font;

int S(int v);
RunMode run_mode(const wchar_t *cmdline, wchar_t *file, size_t cap);
void set_child_environment(void);
HANDLE create_job(void);
void create_fonts(void);

// ---- main window ----------------------------------------------------------
enum {
    ID_ISO = 100, ID_ISO_BTN, ID_DIR, ID_DIR_BTN, ID_DESKTOP, ID_STATUS, ID_PROGRESS,
    ID_LOG, ID_GO, ID_CLOSE, ID_MODDB, ID_YOUTUBE, ID_KOFI, ID_PATREON
};

#define WM_APP_LOG (WM_APP + 1)
#define WM_APP_STATUS (WM_APP + 2)
#define WM_APP_DONE (WM_APP + 3)
#define WM_APP_ASK (WM_APP + 4)

#define WINDOW_CLASS L"OrvaneSetup"

struct ask_t {
    const wchar_t *text;
    UINT flags;
    HANDLE ev;
    int answer;
};

extern HWND g_wnd;
extern HWND g_iso, g_isobtn, g_dir, g_dirbtn, g_desktop, g_status, g_progress, g_log, g_go;
extern volatile LONG g_busy;
extern BOOL g_installed;
extern wchar_t g_iso_path[PATH_CAP];
extern wchar_t g_dir_path[PATH_CAP];
extern BOOL g_want_desktop;
extern const wchar_t *const k_author_urls[4];
extern const wchar_t *const k_youtube_url;

LRESULT CALLBACK wndproc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
BOOL register_window_class(HINSTANCE inst);
HWND create_main_window(HINSTANCE inst, int show);
void default_dir(wchar_t *out, size_t cap);
void default_dir_from(const wchar_t *user_programs, wchar_t *out, size_t cap);
BOOL is_ascii(const wchar_t *s);
void append_log(const wchar_t *text);
void set_enabled(BOOL on);

// ---- install request and pickers -------------------------------------------
void start_install(HWND owner);
void report_no_worker(DWORD error);
void pick_iso(HWND owner);
void pick_dir(HWND owner);
void folder_text_for_pick(const wchar_t *picked, wchar_t *out, size_t cap);
BOOL dir_empty(const wchar_t *dir);
BOOL file_exists(const wchar_t *path);
BOOL dir_exists(const wchar_t *path);
void trim_folder(wchar_t *dir);

// ---- worker messages and install log ---------------------------------------
extern HANDLE g_logfile;

void say(const wchar_t *fmt, ...);
void status(const wchar_t *text);
int ask(const wchar_t *text, UINT flags);
void log_file_write(const wchar_t *text);
void log_open(const wchar_t *dir);
void log_close(void);

// ---- child-process runner --------------------------------------------------
DWORD run(const wchar_t *cmdline, const wchar_t *cwd, wchar_t *capture, size_t capture_cap);
void emit_line(const char *raw, wchar_t *out, size_t cap);

// ---- build progress lines ---------------------------------------------------
BOOL status_from_line(const wchar_t *line);

// ---- install sequence -------------------------------------------------------
DWORD WINAPI worker(LPVOID unused);
BOOL do_install(void);
DWORD make_dirs(const wchar_t *path);
BOOL space_is_enough(ULONGLONG free_bytes);
BOOL should_regenerate(const wchar_t *previous_version);
BOOL same_file(const wchar_t *a, const wchar_t *b);

// ---- install marker ---------------------------------------------------------
void write_marker(const wchar_t *dir, const wchar_t *version);
void read_marker(const wchar_t *dir, wchar_t *out, size_t cap);

// ---- payload and build script -----------------------------------------------
BOOL unpack_payload(const wchar_t *dir);
void iso_check_command(wchar_t *out, size_t cap, const wchar_t *python, const wchar_t *lang,
                       const wchar_t *iso);
void build_command(wchar_t *out, size_t cap, const wchar_t *python, const wchar_t *lang,
                   const wchar_t *iso, BOOL regenerate);

// ---- Build Tools -------------------------------------------------------------
void vswhere_path(wchar_t *out, size_t cap);
BOOL vswhere(const wchar_t *args, wchar_t *out, size_t cap);
BOOL find_vs(wchar_t *out, size_t cap);
BOOL install_vs(wchar_t *vs, size_t cap);
void vs_parameters(const wchar_t *existing, wchar_t *out, size_t cap);

// ---- Microsoft signature check ----------------------------------------------
BOOL signed_by_microsoft(const wchar_t *path);
HANDLE hold_if_microsoft(const wchar_t *path);
int signature_mode(const wchar_t *path, BOOL open);

// ---- shell integration and removal ------------------------------------------
void known_folder(REFKNOWNFOLDERID id, wchar_t *out, size_t cap);
BOOL make_link(const wchar_t *link, const wchar_t *target, const wchar_t *workdir, const wchar_t *args);
void remove_own_link(const wchar_t *link, const wchar_t *dir);
BOOL link_points_into(const wchar_t *target, const wchar_t *dir);
void make_shortcuts(const wchar_t *dir, BOOL desktop);
void register_uninstall(const wchar_t *dir);
void reg_str(HKEY key, const wchar_t *name, const wchar_t *value);
int uninstall(void);
BOOL ascii_ieq(const wchar_t *a, const wchar_t *b, size_t n);
BOOL env_is_zero(const wchar_t *name);

// ---- run-time libraries, loaded from System32 only ---------------------------
void *system_proc(const wchar_t *dll, const char *name);

// ---- texts (five languages) ---------------------------------------------------
#include "texts.h"
