// The unattended mode for launchers and scripts: the install-mode switches,
// standard output, the help box, and the start and end of an unattended
// install in the window.
#include "setup_orvane.h"

#include <shellapi.h>
#include <stdlib.h>
#include <strsafe.h>

unattended_t g_unattended;
HANDLE g_stdout = INVALID_HANDLE_VALUE;

static BOOL s_own_console_handle; // g_stdout was opened here (CONOUT$), not given

// ---- switches ---------------------------------------------------------------------------

#define SWITCH_UNATTENDED L"/desatendido"
#define SWITCH_ISO L"/iso"
#define SWITCH_FOLDER L"/carpeta"
#define SWITCH_NO_DESKTOP L"/sin-escritorio"
#define SWITCH_TOOLS L"/herramientas"
#define SWITCH_HELP L"/?"

static const wchar_t *const k_switches[5] = {SWITCH_UNATTENDED, SWITCH_ISO, SWITCH_FOLDER, SWITCH_NO_DESKTOP,
                                             SWITCH_TOOLS};

static BOOL is_switch(const wchar_t *arg, const wchar_t *name)
{
    return wcslen(arg) == wcslen(name) && ascii_ieq(arg, name, (size_t)-1);
}

static BOOL is_known_switch(const wchar_t *arg)
{
    for (size_t i = 0; i < ARRAYSIZE(k_switches); i++)
        if (is_switch(arg, k_switches[i])) return TRUE;
    return FALSE;
}

// The arguments after the program's name, split by Windows' own rules
// (quotes, backslashes before quotes). A stand-in program name goes first,
// since the rules for the first word differ. LocalFree the result.
static wchar_t **split_arguments(const wchar_t *cmdline, int *argc)
{
    *argc = 0;
    if (!cmdline) cmdline = L"";
    size_t cap = wcslen(cmdline) + 3;
    wchar_t *line = (wchar_t *)malloc(cap * sizeof(wchar_t));
    if (!line) return NULL;
    StringCchPrintfW(line, cap, L"x %s", cmdline);
    wchar_t **argv = CommandLineToArgvW(line, argc);
    free(line);
    if (!argv) *argc = 0;
    return argv;
}

BOOL has_switch(const wchar_t *cmdline, const wchar_t *name)
{
    int argc;
    wchar_t **argv = split_arguments(cmdline, &argc);
    BOOL found = FALSE;
    for (int i = 1; i < argc && !found; i++) found = is_switch(argv[i], name);
    if (argv) LocalFree(argv);
    return found;
}

// The argument after argv[*i], into out; FALSE after the message naming the
// switch when there is none (the end, an empty one or another switch) or it
// does not fit.
static BOOL take_argument(wchar_t **argv, int argc, int *i, wchar_t *out, size_t cap, wchar_t *message,
                          size_t message_cap)
{
    const wchar_t *name = argv[*i];
    if (*i + 1 >= argc || !argv[*i + 1][0] || is_known_switch(argv[*i + 1])) {
        StringCchPrintfW(message, message_cap, tx_switch_without_argument(), name);
        return FALSE;
    }
    (*i)++;
    if (FAILED(StringCchCopyW(out, cap, argv[*i]))) { // a cut path would name some other file
        StringCchPrintfW(message, message_cap, tx_switch_too_long(), name);
        return FALSE;
    }
    return TRUE;
}

// The switches of one unattended install, after the first pass found
// /desatendido. FALSE after the message naming what is wrong.
static BOOL parse_unattended(wchar_t **argv, int argc, unattended_t *out, wchar_t *message, size_t cap)
{
    BOOL have_iso = FALSE;
    for (int i = 1; i < argc; i++) {
        const wchar_t *a = argv[i];
        if (is_switch(a, SWITCH_UNATTENDED)) continue;
        if (is_switch(a, SWITCH_NO_DESKTOP)) {
            out->no_desktop = TRUE;
        } else if (is_switch(a, SWITCH_TOOLS)) {
            out->tools = TRUE;
        } else if (is_switch(a, SWITCH_FOLDER)) {
            if (!take_argument(argv, argc, &i, out->folder, capacity_of(out->folder), message, cap)) return FALSE;
        } else if (is_switch(a, SWITCH_ISO)) {
            wchar_t given[PATH_CAP];
            if (!take_argument(argv, argc, &i, given, capacity_of(given), message, cap)) return FALSE;
            // Made full here: the build script runs in the install folder,
            // where a path relative to the caller's folder would lead nowhere.
            DWORD n = GetFullPathNameW(given, (DWORD)capacity_of(out->iso), out->iso, NULL);
            if (!n || n >= capacity_of(out->iso)) {
                StringCchPrintfW(message, cap, tx_switch_too_long(), a);
                return FALSE;
            }
            have_iso = TRUE;
        } else {
            StringCchPrintfW(message, cap, tx_unknown_switch(), a);
            return FALSE;
        }
    }
    if (!have_iso) {
        StringCchPrintfW(message, cap, tx_switch_required(), SWITCH_ISO);
        return FALSE;
    }
    return TRUE;
}

// Install mode's command line: /? asks for the help box; /desatendido an
// unattended install with the switches in out. Without either, the window
// opens as always, whatever else the line holds.
SwitchResult read_install_switches(const wchar_t *cmdline, unattended_t *out, wchar_t *message, size_t cap)
{
    ZeroMemory(out, sizeof *out);
    out->exit_code = EXIT_CLOSED;
    if (cap) message[0] = 0;

    int argc;
    wchar_t **argv = split_arguments(cmdline, &argc);
    BOOL help = FALSE, unattended = FALSE;
    for (int i = 1; i < argc; i++) {
        if (is_switch(argv[i], SWITCH_HELP)) help = TRUE;
        if (is_switch(argv[i], SWITCH_UNATTENDED)) unattended = TRUE;
    }
    SwitchResult r = SWITCHES_NONE;
    if (help)
        r = SWITCHES_HELP;
    else if (unattended)
        r = parse_unattended(argv, argc, out, message, cap) ? SWITCHES_UNATTENDED : SWITCHES_BAD;
    if (argv) LocalFree(argv);
    out->on = r == SWITCHES_UNATTENDED;
    return r;
}

// ---- standard output ------------------------------------------------------------------------

// The program is a GUI one: it has a standard output only when its starter
// gave it one (a redirected file or pipe), or a console to attach to when it
// was started from one with nothing given.
void open_standard_output(void)
{
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    if (h && h != INVALID_HANDLE_VALUE) {
        if (GetFileType(h) == FILE_TYPE_UNKNOWN) return;
    } else {
        if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
        h = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                        OPEN_EXISTING, 0, NULL);
        if (h == INVALID_HANDLE_VALUE) return;
        s_own_console_handle = TRUE;
    }
    // The build's children get pipes of their own: a copy of this handle in
    // a long-lived grandchild would keep the caller's pipe open after we end.
    SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
    g_stdout = h;
}

void close_standard_output(void)
{
    if (s_own_console_handle && g_stdout != INVALID_HANDLE_VALUE) CloseHandle(g_stdout);
    s_own_console_handle = FALSE;
    g_stdout = INVALID_HANDLE_VALUE;
}

// A question of the request answered Yes in advance: kept, for the worker
// to log once the install log is open.
void note_answered(const wchar_t *question)
{
    if (g_unattended.answered_count >= ANSWERED_MAX) return;
    wchar_t *slot = g_unattended.answered[g_unattended.answered_count++];
    StringCchCopyW(slot, capacity_of(g_unattended.answered[0]), question);
}

// One line on standard output, status lines marked: UTF-8 to a file or pipe,
// the text itself to a console. A reader that has gone away only loses lines.
void stdout_line(const wchar_t *text, BOOL is_status)
{
    if (g_stdout == INVALID_HANDLE_VALUE || !text) return;
    wchar_t line[4200];
    FORMAT(line, L"%s%s\r\n", is_status ? STATUS_MARK : L"", text);
    DWORD mode, written;
    if (GetConsoleMode(g_stdout, &mode)) {
        WriteConsoleW(g_stdout, line, (DWORD)wcslen(line), &written, NULL);
        return;
    }
    char buf[capacity_of(line) * 3]; // three bytes at most for each UTF-16 unit
    int n = WideCharToMultiByte(CP_UTF8, 0, line, -1, buf, (int)capacity_of(buf), NULL, NULL);
    if (n > 1) WriteFile(g_stdout, buf, (DWORD)n - 1, &written, NULL);
}

// ---- help and the unattended install ---------------------------------------------------------

void show_unattended_help(void)
{
    wchar_t dir[PATH_CAP], text[4096];
    default_dir(dir, capacity_of(dir));
    FORMAT(text, tx_unattended_help(), dir);
    show_box(NULL, text, MB_ICONINFORMATION);
}

// The window, just made: the fields take the switches, nothing can be edited,
// and the install starts through the window's own request, with its checks.
void begin_unattended_install(void)
{
    SetWindowTextW(g_iso, g_unattended.iso);
    if (g_unattended.folder[0]) SetWindowTextW(g_dir, g_unattended.folder);
    SendMessageW(g_desktop, BM_SETCHECK, g_unattended.no_desktop ? BST_UNCHECKED : BST_CHECKED, 0);
    set_enabled(FALSE);
    start_install(g_wnd);
}

// The unattended install has its outcome: the window closes itself and the
// program ends with code.
void end_unattended(int code)
{
    g_unattended.exit_code = code;
    DestroyWindow(g_wnd);
}
