// The install engine: worker messages and the install log, the child-process
// runner, build progress lines, the install sequence and the install marker.
#include "setup_orvane.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strsafe.h>
#include <wchar.h>

HANDLE g_logfile = INVALID_HANDLE_VALUE;
volatile LONG g_closing;

// With a full barrier: read after the calls it is ordered against (a child put
// into the job), it sees a close that ended the job before them.
BOOL closing(void)
{
    return InterlockedCompareExchange(&g_closing, 0, 0) != 0;
}

// ---- worker messages and install log ----------------------------------------------

// Windows refuses posts once a thread's queue holds 10,000 messages, and a
// flood of build output can get there. A refused post then waits for the
// window to catch up and tries again; a message is lost only when the window
// is gone (or would have to wait for itself), and the caller then still owns
// whatever the message carries.
static BOOL post_to_window(UINT msg, WPARAM wp, LPARAM lp)
{
    HWND wnd = g_wnd;
    if (!wnd) return FALSE; // a post to no window would land in our own queue
    BOOL own_thread = GetWindowThreadProcessId(wnd, NULL) == GetCurrentThreadId();
    while (!PostMessageW(wnd, msg, wp, lp)) {
        if (GetLastError() != ERROR_NOT_ENOUGH_QUOTA || own_thread || !IsWindow(wnd)) return FALSE;
        Sleep(5);
    }
    return TRUE;
}

static void post_text(UINT msg, const wchar_t *text)
{
    wchar_t *copy = _wcsdup(text);
    if (!copy) return; // out of memory: the line is lost for the window only
    if (!post_to_window(msg, 0, (LPARAM)copy)) free(copy);
}

// A log line or status text holds at most 4,095 UTF-16 units.
#define TEXT_CAP 4096

// A text cut to fit never ends in the first half of a surrogate pair: alone
// it would show as a broken character and reach the file as U+FFFD.
static void keep_pair_whole(wchar_t *text, HRESULT cut)
{
    if (cut != STRSAFE_E_INSUFFICIENT_BUFFER) return;
    size_t n = wcslen(text);
    if (n && IS_HIGH_SURROGATE(text[n - 1])) text[n - 1] = 0;
}

static void log_file_write(const wchar_t *text)
{
    if (g_logfile == INVALID_HANDLE_VALUE) return;
    // Room for any text of TEXT_CAP - 1 units: at most three UTF-8 bytes a
    // unit (a surrogate pair takes four for two), the NUL that becomes CR,
    // and LF.
    char buf[(TEXT_CAP - 1) * 3 + 2];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, buf, (int)capacity_of(buf) - 1, NULL, NULL);
    if (n <= 0) return;
    buf[n - 1] = '\r';
    buf[n] = '\n';
    DWORD written;
    WriteFile(g_logfile, buf, (DWORD)n + 1, &written, NULL);
}

void say(const wchar_t *fmt, ...)
{
    wchar_t buf[TEXT_CAP];
    va_list ap;
    va_start(ap, fmt);
    keep_pair_whole(buf, StringCchVPrintfW(buf, capacity_of(buf), fmt, ap));
    va_end(ap);
    log_file_write(buf);
    stdout_line(buf, FALSE);
    post_text(WM_APP_LOG, buf);
}

// Cut as say cuts, so that the window and the file hold the same text.
void status(const wchar_t *text)
{
    wchar_t buf[TEXT_CAP];
    keep_pair_whole(buf, StringCchCopyW(buf, capacity_of(buf), text));
    log_file_write(buf);
    stdout_line(buf, TRUE);
    post_text(WM_APP_STATUS, buf);
}

int ask(const wchar_t *text, UINT flags)
{
    ask_t q;
    q.text = text;
    q.flags = flags;
    q.answer = 0;
    q.ev = CreateEventW(NULL, TRUE, FALSE, NULL);
    if (!q.ev) return 0; // no way to wait for the answer: counts as "no"
    if (post_to_window(WM_APP_ASK, 0, (LPARAM)&q)) WaitForSingleObject(q.ev, INFINITE);
    CloseHandle(q.ev);
    return q.answer;
}

void log_open(const wchar_t *dir)
{
    log_close(); // never two: a handle left open would keep the old file locked
    wchar_t path[PATH_CAP];
    if (!PATH_JOIN(path, dir, LOG_NAME)) return; // as a log that cannot be created: none
    g_logfile = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
}

void log_close(void)
{
    if (g_logfile != INVALID_HANDLE_VALUE) CloseHandle(g_logfile);
    g_logfile = INVALID_HANDLE_VALUE;
}

// The user closed the window during the install: the log ends with one line
// saying so. What fails after that fails only because of the close, so
// nothing more goes into the file.
static void log_cancelled(void)
{
    if (g_logfile == INVALID_HANDLE_VALUE) return;
    log_file_write(tx_cancelled_by_close());
    log_close();
}

// ---- child-process runner ------------------------------------------------------------

#define RAW_LINE_CAP 16384

// One pair for the whole process: run is never nested and runs on one thread.
static char s_raw[RAW_LINE_CAP];
static wchar_t s_line[RAW_LINE_CAP];

// Decodes one raw line of a child's output: UTF-8 when it is valid UTF-8,
// else the OEM code page (console programs), else nothing.
static void decode_line(const char *raw, wchar_t *out, size_t cap)
{
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, raw, -1, out, (int)cap) > 0) return;
    if (MultiByteToWideChar(CP_OEMCP, 0, raw, -1, out, (int)cap) > 0) return;
    if (cap) out[0] = 0;
}

static void emit_raw(size_t len, wchar_t *capture, size_t capture_cap, BOOL last)
{
    s_raw[len] = 0;
    decode_line(s_raw, s_line, capacity_of(s_line));
    if (!status_from_line(s_line)) say(L"%s", s_line);
    if (capture && capture_cap) {
        StringCchCatW(capture, capture_cap, s_line);
        if (!last) StringCchCatW(capture, capture_cap, L"\n");
    }
}

// Emits a line that fills the buffer, cut where a UTF-8 character begins so
// that both pieces decode as what they are: the start of a character still
// arriving (at most three bytes) moves on to the next piece. Returns how many
// bytes the next piece begins with.
static size_t emit_cut_line(size_t len, wchar_t *capture, size_t capture_cap)
{
    size_t first = len - 1; // the first byte of the last character
    while (first > len - 4 && ((unsigned char)s_raw[first] & 0xC0) == 0x80) first--;
    unsigned char lead = (unsigned char)s_raw[first];
    size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    size_t cut = lead >= 0xC0 && first + size > len ? first : len;

    char rest[4];
    size_t kept = len - cut;
    memcpy(rest, s_raw + cut, kept);
    emit_raw(cut, capture, capture_cap, FALSE);
    memcpy(s_raw, rest, kept);
    return kept;
}

// Cuts a child's bytes into lines, as they arrive in pieces of any size: CR
// is dropped wherever it stands, LF ends a line, and a line that reaches
// 16383 bytes is emitted (cut where a character begins) before the next byte
// is added. *len carries the unfinished line's length (its bytes wait in
// s_raw) from one piece to the next.
void assemble_lines(const char *bytes, size_t n, size_t *len, wchar_t *capture, size_t capture_cap)
{
    for (size_t i = 0; i < n; i++) {
        char c = bytes[i];
        if (c == '\r') continue;
        if (c == '\n') {
            emit_raw(*len, capture, capture_cap, FALSE);
            *len = 0;
            continue;
        }
        if (*len == RAW_LINE_CAP - 1) *len = emit_cut_line(*len, capture, capture_cap);
        s_raw[(*len)++] = c;
    }
}

// The unfinished line once the child has ended: emitted as the last line
// (no "\n" after it in the capture).
void finish_lines(size_t *len, wchar_t *capture, size_t capture_cap)
{
    if (*len) emit_raw(*len, capture, capture_cap, TRUE);
    *len = 0;
}

// Reads what the pipe holds when it is called, in pieces of at most 4096
// bytes, and cuts it into lines. Never blocks: only bytes that are already
// there are asked for. It stops at what was there at the start, so that
// writers that keep the pipe full (a grandchild that outlives the child) can
// never keep the caller from looking at the child again.
// Returns the number of bytes read.
static DWORD drain_pipe(HANDLE rd, size_t *len, wchar_t *capture, size_t capture_cap)
{
    char buf[4096];
    DWORD total = 0, budget = 0;
    if (!PeekNamedPipe(rd, NULL, 0, NULL, &budget, NULL)) return 0;
    while (total < budget) {
        DWORD avail = 0, got = 0;
        if (!PeekNamedPipe(rd, NULL, 0, NULL, &avail, NULL) || !avail) break;
        DWORD want = avail < sizeof buf ? avail : (DWORD)sizeof buf;
        if (want > budget - total) want = budget - total;
        if (!ReadFile(rd, buf, want, &got, NULL) || !got) break;
        total += got;
        assemble_lines(buf, got, len, capture, capture_cap);
    }
    return total;
}

DWORD run(const wchar_t *cmdline, const wchar_t *cwd, wchar_t *capture, size_t capture_cap, DWORD *start_error)
{
    DWORD unused;
    if (!start_error) start_error = &unused;
    *start_error = 0;
    if (capture && capture_cap) capture[0] = 0;
    if (closing()) { // no child starts once the window is closing
        log_cancelled();
        *start_error = ERROR_CANCELLED;
        SetLastError(ERROR_CANCELLED);
        return RUN_NOT_STARTED;
    }

    SECURITY_ATTRIBUTES sa = {sizeof sa, NULL, TRUE};
    HANDLE rd, wr;
    if (!CreatePipe(&rd, &wr, &sa, 0)) {
        *start_error = GetLastError();
        return RUN_NOT_STARTED;
    }
    SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, NULL);

    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nul;
    si.hStdOutput = wr;
    si.hStdError = wr;

    PROCESS_INFORMATION pi;
    ZeroMemory(&pi, sizeof pi);
    wchar_t *cmd = _wcsdup(cmdline); // CreateProcessW may write into it
    BOOL started = cmd && CreateProcessW(NULL, cmd, NULL, NULL, TRUE,
                                         CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, NULL,
                                         cwd, &si, &pi);
    if (!started) *start_error = cmd ? GetLastError() : ERROR_NOT_ENOUGH_MEMORY; // before any other call
    free(cmd);
    CloseHandle(wr);
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    if (!started) {
        CloseHandle(rd);
        return RUN_NOT_STARTED;
    }

    // In the job before its first instruction: whatever it starts is in it too.
    if (g_job) AssignProcessToJobObject(g_job, pi.hProcess);
    // A close confirmed while it was being made may have ended the job just
    // before it went in: such a child never runs.
    if (closing())
        TerminateProcess(pi.hProcess, 1);
    else
        ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);

    // The pipe holds a few kilobytes and a child that writes line by line
    // waits whenever it is full. So after a drain that found data we look
    // again at once, and after one that found none we wait 1, 2, 4 ... ms,
    // never more than 50 ms: an idle pipe costs a few looks, then one every
    // 50 ms. Once the child has ended, one more drain takes what is there and
    // we return; what a grandchild writes later is never read.
    size_t len = 0;
    DWORD pause = 1;
    for (;;) {
        BOOL done = WaitForSingleObject(pi.hProcess, pause) == WAIT_OBJECT_0;
        if (drain_pipe(rd, &len, capture, capture_cap))
            pause = 0;
        else
            pause = pause == 0 ? 1 : (pause * 2 < 50 ? pause * 2 : 50);
        if (done) break;
    }
    finish_lines(&len, capture, capture_cap);
    if (closing()) log_cancelled(); // after what the child wrote before it was ended

    DWORD code = RUN_NOT_STARTED;
    if (!GetExitCodeProcess(pi.hProcess, &code)) code = RUN_NOT_STARTED;
    CloseHandle(pi.hProcess);
    CloseHandle(rd);
    return code;
}

BOOL run_program(const wchar_t *program, const wchar_t *cmdline, const wchar_t *cwd, wchar_t *capture,
                 size_t capture_cap, DWORD *code)
{
    DWORD error = ERROR_FILENAME_EXCED_RANGE; // a cut command line is never run
    *code = cmdline ? run(cmdline, cwd, capture, capture_cap, &error) : RUN_NOT_STARTED;
    if (*code != RUN_NOT_STARTED || !error) return TRUE;
    if (!closing()) say(tx_not_started(), program, error); // after a close the log says only that
    return FALSE;
}

// ---- build progress lines --------------------------------------------------------------

static const wchar_t *step_label(const wchar_t *step)
{
    if (!wcscmp(step, L"parse")) return tx_label_parse();
    if (!wcscmp(step, L"disasm")) return tx_label_disasm();
    if (!wcscmp(step, L"identify")) return tx_label_identify();
    if (!wcscmp(step, L"abi")) return tx_label_abi();
    if (!wcscmp(step, L"generate")) return tx_label_generate();
    if (!wcscmp(step, L"compile")) return tx_label_compile();
    return tx_label_other();
}

BOOL status_from_line(const wchar_t *line)
{
    // Searched, not matched at the start: a timer line can land in the middle
    // of a compiler's line when both share the pipe.
    const wchar_t *at = wcsstr(line, L"INSTALL_PROGRESS ");
    if (at) {
        wchar_t step[16];
        int elapsed = 0, remaining = 0;
        if (swscanf_s(at, L"INSTALL_PROGRESS %15ls %d %d", step, (unsigned)capacity_of(step), &elapsed, &remaining) == 3) {
            wchar_t text[256];
            if (remaining < 0)
                FORMAT(text, tx_fmt_elapsed(), step_label(step), elapsed / 60, elapsed % 60);
            else
                FORMAT(text, tx_fmt_left(), step_label(step), remaining / 60, remaining % 60);
            status(text);
            return FALSE;
        }
    }

    BOOL english = g_lang == UI_EN;
    if (!wcsncmp(line, L"Extracting ", 11)) {
        status(tx_status_extracting());
        return !english;
    }
    if (!wcsncmp(line, L"Translating ", 12)) {
        status(tx_status_translating());
        return !english;
    }
    if (!wcsncmp(line, L"Game / Juego", 12)) {
        status(tx_status_game());
        return TRUE;
    }
    if (!wcsncmp(line, L"Launcher / Lanzador", 19)) {
        status(tx_status_launcher());
        return TRUE;
    }
    if (!wcsncmp(line, L"Settings / Configurador", 23)) {
        status(tx_status_settings());
        return TRUE;
    }
    return FALSE;
}

// ---- install marker ---------------------------------------------------------------------

void write_marker(const wchar_t *dir, const wchar_t *version)
{
    wchar_t path[PATH_CAP];
    if (!PATH_JOIN(path, dir, MARKER)) return; // as a marker that cannot be created
    char text[512];
    StringCchPrintfA(text, capacity_of(text),
                     "Quelmar Orvane PC port, installed by Instalar-Orvane.exe\r\nversion=%ls\r\n"
                     "Uninstall keeps saved games, profiles and extracted files.\r\n",
                     version);
    HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written;
    WriteFile(f, text, (DWORD)strlen(text), &written, NULL);
    CloseHandle(f);
}

void read_marker(const wchar_t *dir, wchar_t *out, size_t cap)
{
    if (!cap) return;
    out[0] = 0;
    wchar_t path[PATH_CAP];
    if (!PATH_JOIN(path, dir, MARKER)) return; // as a marker that cannot be read
    HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (f == INVALID_HANDLE_VALUE) return;
    char buf[256];
    ZeroMemory(buf, sizeof buf);
    DWORD got = 0;
    ReadFile(f, buf, sizeof buf - 1, &got, NULL); // the last byte stays NUL
    CloseHandle(f);

    const char *v = strstr(buf, "version=");
    if (!v) return;
    v += 8;
    int n = (int)strcspn(v, "\r\n");
    // A hand-edited value longer than the buffer is cut: it still reads as
    // some version other than ours, never as a finished install of this one.
    wchar_t wide[256];
    int w = MultiByteToWideChar(CP_UTF8, 0, v, n, wide, (int)capacity_of(wide) - 1);
    if (w < 0) w = 0;
    wide[w] = 0;
    StringCchCopyW(out, cap, wide);
}

// ---- install sequence --------------------------------------------------------------------

DWORD make_dirs(const wchar_t *path)
{
    wchar_t buf[PATH_CAP];
    if (FAILED(StringCchCopyW(buf, capacity_of(buf), path))) return ERROR_FILENAME_EXCED_RANGE;
    size_t n = wcslen(buf);
    for (size_t i = 3; i <= n; i++) {
        if (i < n && buf[i] != L'\\') continue;
        wchar_t keep = buf[i];
        buf[i] = 0;
        if (!dir_exists(buf) && !CreateDirectoryW(buf, NULL)) {
            DWORD err = GetLastError();
            if (!(err == ERROR_ALREADY_EXISTS && dir_exists(buf))) return err;
        }
        buf[i] = keep;
    }
    return 0;
}

BOOL space_is_enough(ULONGLONG free_bytes)
{
    return free_bytes >= NEED_BYTES;
}

BOOL should_regenerate(const wchar_t *previous_version)
{
    return previous_version[0] && wcscmp(previous_version, APP_VERSION) != 0;
}

// One file reached through two spellings (a short 8.3 name, say): the same
// volume and file index. Copying the running program onto itself could only
// fail, so such an uninstaller is left as it is.
BOOL same_file(const wchar_t *a, const wchar_t *b)
{
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE fa = CreateFileW(a, 0, share, NULL, OPEN_EXISTING, 0, NULL);
    HANDLE fb = CreateFileW(b, 0, share, NULL, OPEN_EXISTING, 0, NULL);
    BY_HANDLE_FILE_INFORMATION ia, ib;
    BOOL same = fa != INVALID_HANDLE_VALUE && fb != INVALID_HANDLE_VALUE && GetFileInformationByHandle(fa, &ia) &&
                GetFileInformationByHandle(fb, &ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
                ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
    if (fa != INVALID_HANDLE_VALUE) CloseHandle(fa);
    if (fb != INVALID_HANDLE_VALUE) CloseHandle(fb);
    return same;
}

// Drops the download's mark of the web (the Zone.Identifier stream) that
// CopyFileW carries over from the browser's download on Windows, so that
// Installed apps starts the uninstaller without a security warning. Most
// copies carry none: the result does not matter.
static void drop_mark_of_the_web(const wchar_t *path)
{
    wchar_t stream[PATH_CAP + 32];
    if (SUCCEEDED(FORMAT(stream, L"%s:Zone.Identifier", path))) DeleteFileW(stream);
}


static BOOL fail(const wchar_t *fmt, ...)
{
    if (closing()) return FALSE; // the step failed because the window closed: the log says so
    wchar_t buf[4096];
    va_list ap;
    va_start(ap, fmt);
    StringCchVPrintfW(buf, capacity_of(buf), fmt, ap);
    va_end(ap);
    say(L"%s", buf);
    return FALSE;
}

// Shows the status of the next step, unless the window is closing: then no
// step begins.
static BOOL next_step(const wchar_t *text)
{
    if (closing()) return FALSE;
    status(text);
    return TRUE;
}

// Copies the running program over the uninstaller through a temporary name in
// the install folder (so the same volume) and one move: a close or a crash
// during the copy leaves the old uninstaller whole, never a short one.
// Returns 0 or the Windows error of the step that failed.
DWORD replace_uninstaller(const wchar_t *self, const wchar_t *uninst)
{
    wchar_t part[PATH_CAP];
    if (FAILED(FORMAT(part, L"%s.tmp", uninst))) return ERROR_FILENAME_EXCED_RANGE;
    if (!CopyFileW(self, part, FALSE)) {
        DWORD err = GetLastError();
        DeleteFileW(part);
        return err;
    }
    DWORD err = 0;
    if (closing())
        err = ERROR_CANCELLED;
    else if (!MoveFileExW(part, uninst, MOVEFILE_REPLACE_EXISTING))
        err = GetLastError();
    if (err)
        DeleteFileW(part);
    else
        drop_mark_of_the_web(uninst);
    return err;
}

static BOOL do_install(void)
{
    const wchar_t *dir = g_dir_path;
    wchar_t path[PATH_CAP];

    if (!next_step(tx_status_preparing_folder())) return FALSE;
    DWORD err = make_dirs(dir);
    if (err) return fail(tx_folder_error(), dir, err);

    wchar_t previous[64];
    read_marker(dir, previous, capacity_of(previous));
    if (PATH_JOIN(path, dir, MARKER) && !file_exists(path)) write_marker(dir, L"");

    log_open(dir);
    say(L"Instalar-Orvane %s -> %s", APP_VERSION, dir);
    wchar_t log_path[PATH_CAP];
    PATH_JOIN(log_path, dir, LOG_NAME); // only shown: a cut one was never opened
    say(tx_log_where(), log_path);
    for (int i = 0; i < g_unattended.answered_count; i++) say(L"%s", g_unattended.answered[i]);

    ULARGE_INTEGER avail;
    // Shown rounded down: 3.98 GiB must not read as the 4.0 that would pass.
    if (GetDiskFreeSpaceExW(dir, &avail, NULL, NULL) && !space_is_enough(avail.QuadPart))
        return fail(tx_no_space(), (double)(avail.QuadPart * 10 / 1073741824) / 10.0);

    if (!next_step(tx_status_copying())) return FALSE;
    if (!unpack_payload(dir)) return FALSE;

    wchar_t python[PATH_CAP];
    if (!PATH_JOIN(python, dir, L"python\\python.exe") || !file_exists(python))
        return fail(tx_missing_after_unpack(), L"python\\python.exe");

    const wchar_t *lang = k_language_codes[g_lang];
    wchar_t cmd[4096];
    DWORD code;
    if (!next_step(tx_status_checking_iso())) return FALSE;
    // The ISO is blamed only by a Python that ran.
    BOOL fits = iso_check_command(cmd, capacity_of(cmd), python, lang, g_iso_path);
    if (!run_program(python, fits ? cmd : NULL, dir, NULL, 0, &code)) return FALSE;
    if (code != 0) return fail(tx_bad_iso());

    if (!next_step(tx_status_looking_compiler())) return FALSE;
    wchar_t vs[PATH_CAP];
    if (find_vs(vs, capacity_of(vs)))
        say(L"Visual Studio: %s", vs);
    else if (!install_vs(vs, capacity_of(vs)))
        return FALSE;

    fits = build_command(cmd, capacity_of(cmd), python, lang, g_iso_path, should_regenerate(previous));
    if (!next_step(tx_status_preparing_game())) return FALSE;
    if (!run_program(python, fits ? cmd : NULL, dir, NULL, 0, &code)) return FALSE;
    if (code != 0) return fail(tx_build_failed(), (long)code, log_path);

    if (!PATH_JOIN(path, dir, GAME_EXE) || !file_exists(path)) return fail(tx_missing(), GAME_EXE);

    if (!next_step(tx_status_shortcuts())) return FALSE;
    wchar_t self[PATH_CAP] = L"", uninst[PATH_CAP];
    GetModuleFileNameW(NULL, self, capacity_of(self));
    if (!PATH_JOIN(uninst, dir, UNINST_EXE)) return fail(tx_uninstaller_failed(), (DWORD)ERROR_FILENAME_EXCED_RANGE);
    BOOL is_self = ascii_ieq(self, uninst, (size_t)-1) || same_file(self, uninst);
    if (!is_self && (err = replace_uninstaller(self, uninst)) != 0) return fail(tx_uninstaller_failed(), err);

    write_marker(dir, APP_VERSION);
    make_shortcuts(dir, g_want_desktop);
    register_uninstall(dir);
    return TRUE;
}

DWORD WINAPI worker(LPVOID unused)
{
    (void)unused;
    BOOL ok = do_install();
    if (!ok && closing()) log_cancelled();
    log_close();
    post_to_window(WM_APP_DONE, ok ? 1 : 0, 0);
    return 0;
}
