/*
 * Drives the installer's processes and windows from a test. It starts processes and captures their
 * output, finds top-level windows and their controls, clicks and types through window messages,
 * reads and answers message boxes, saves screenshots as PNG and converts UTF-8. Clicks and answers
 * are posted rather than sent, so a modal box opened by the target does not block the test thread,
 * and ui_wait_until keeps pumping this thread's messages while it polls. Three helpers run their
 * own threads: ui_start_captured reads a pipe until ui_wait_captured joins it, ui_answer_later
 * answers one box, and ui_watch_boxes answers every box until ui_stop_watching.
 */
#include "ui_driver.h"

#include <zlib.h>

#include <stdio.h>

// ---- processes --------------------------------------------------------------------

BOOL ui_create_process(const wchar_t *app, wchar_t *cmdline, BOOL inherit, DWORD flags, void *env, const wchar_t *cwd,
                       STARTUPINFOW *si, PROCESS_INFORMATION *pi)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (CreateProcessW(app, cmdline, NULL, NULL, inherit, flags, env, cwd, si, pi)) return TRUE;
        DWORD error = GetLastError();
        if (GetTickCount() - start > 3000) {
            SetLastError(error);
            return FALSE;
        }
        Sleep(100);
    }
}

// Quotes the executable so a path with spaces survives the command-line split. The line is copied
// into a writable buffer because CreateProcessW may modify it. env must be a UTF-16
// double-NUL-terminated block such as env_block_with returns; NULL inherits this process's
// environment.
bool ui_start(const std::wstring &exe, const std::wstring &args, PROCESS_INFORMATION *pi, const wchar_t *cwd,
              const wchar_t *env)
{
    std::wstring cmd = L"\"" + exe + L"\"";
    if (!args.empty()) cmd += L" " + args;
    std::vector<wchar_t> buf(cmd.begin(), cmd.end());
    buf.push_back(0);
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    ZeroMemory(pi, sizeof *pi);
    return ui_create_process(exe.c_str(), buf.data(), FALSE, CREATE_UNICODE_ENVIRONMENT, (LPVOID)env, cwd, &si, pi) !=
           0;
}

// Returns false on timeout or a failed wait and leaves *code untouched. The exit code is read only
// once the process has ended.
bool ui_wait_exit(HANDLE process, DWORD timeout_ms, DWORD *code)
{
    if (WaitForSingleObject(process, timeout_ms) != WAIT_OBJECT_0) return false;
    if (code) GetExitCodeProcess(process, code);
    return true;
}

// Exit code 99 marks a forced end. The wait of up to 5 seconds lets the process go before its
// handles close, and zeroing pi makes a second call do nothing.
void ui_kill(PROCESS_INFORMATION *pi)
{
    if (pi->hProcess) {
        TerminateProcess(pi->hProcess, 99);
        WaitForSingleObject(pi->hProcess, 5000);
        CloseHandle(pi->hProcess);
    }
    if (pi->hThread) CloseHandle(pi->hThread);
    ZeroMemory(pi, sizeof *pi);
}

// Appends until ReadFile fails or returns zero bytes, which happens once every write end of the
// pipe is closed. c->out should be read only after ui_wait_captured has joined this thread.
static DWORD WINAPI read_pipe_thread(LPVOID p)
{
    ui_captured *c = (ui_captured *)p;
    char buf[4096];
    DWORD got;
    while (ReadFile(c->pipe, buf, sizeof buf, &got, NULL) && got) c->out.append(buf, got);
    return 0;
}

// Standard output and standard error share one inheritable pipe. The read end is made
// non-inheritable so the child holds only the write end. The whole command line is passed with no
// application name, so its first token is searched for.
bool ui_start_captured(const std::wstring &cmdline, ui_captured *c, const wchar_t *env)
{
    SECURITY_ATTRIBUTES sa = {sizeof sa, NULL, TRUE};
    HANDLE rd, wr;
    if (!CreatePipe(&rd, &wr, &sa, 0)) return false;
    SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);
    std::vector<wchar_t> buf(cmdline.begin(), cmdline.end());
    buf.push_back(0);
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = wr;
    si.hStdError = wr;
    ZeroMemory(&c->pi, sizeof c->pi);
    BOOL ok = ui_create_process(NULL, buf.data(), TRUE, CREATE_UNICODE_ENVIRONMENT, (LPVOID)env, NULL, &si, &c->pi);
    CloseHandle(wr); // only the child's copy keeps the pipe open
    c->out.clear();
    c->pipe = rd;
    if (!ok) {
        CloseHandle(rd);
        c->pipe = NULL;
        return false;
    }
    // From here the reader thread uses c until ui_wait_captured, so c must outlive that call.
    c->reader = CreateThread(NULL, 0, read_pipe_thread, c, 0, NULL);
    return c->reader != NULL;
}

// Waits for the child and terminates it with 99 on timeout, then joins the reader. The result is
// true only when the child ended in time and its output was read to the end.
bool ui_wait_captured(ui_captured *c, DWORD timeout_ms, DWORD *code)
{
    bool ended = c->pi.hProcess && ui_wait_exit(c->pi.hProcess, timeout_ms, code);
    if (!ended && c->pi.hProcess) TerminateProcess(c->pi.hProcess, 99);
    // The output ends when the last writer is gone; a child that inherited
    // the pipe could hold it longer, so the wait is bounded.
    if (c->reader && WaitForSingleObject(c->reader, 10000) != WAIT_OBJECT_0) {
        // CancelSynchronousIo breaks the reader's blocked ReadFile so the thread can exit before
        // the pipe is closed.
        CancelSynchronousIo(c->reader);
        WaitForSingleObject(c->reader, 5000);
        ended = false;
    }
    if (c->reader) CloseHandle(c->reader);
    if (c->pipe) CloseHandle(c->pipe);
    if (c->pi.hProcess) CloseHandle(c->pi.hProcess);
    if (c->pi.hThread) CloseHandle(c->pi.hThread);
    // Everything is cleared so the same ui_captured can be passed to another ui_start_captured.
    c->reader = c->pipe = NULL;
    ZeroMemory(&c->pi, sizeof c->pi);
    return ended;
}

// ---- windows ------------------------------------------------------------------------

std::wstring ui_text(HWND wnd)
{
    LRESULT n = SendMessageW(wnd, WM_GETTEXTLENGTH, 0, 0);
    std::wstring s((size_t)n + 1, L'\0');
    LRESULT got = SendMessageW(wnd, WM_GETTEXT, (WPARAM)(n + 1), (LPARAM)&s[0]);
    s.resize((size_t)got);
    return s;
}

// Class names longer than 127 characters are truncated, and a failure gives an empty string.
std::wstring ui_class(HWND wnd)
{
    wchar_t cls[128];
    int n = GetClassNameW(wnd, cls, 128);
    return std::wstring(cls, n > 0 ? n : 0);
}

struct find_ctx {
    DWORD pid;
    const wchar_t *cls;
    HWND found;
};

// Returning FALSE stops EnumWindows at the first visible top-level window of the process whose
// class matches, in enumeration order.
static BOOL CALLBACK find_proc(HWND wnd, LPARAM lp)
{
    find_ctx *c = (find_ctx *)lp;
    DWORD pid = 0;
    GetWindowThreadProcessId(wnd, &pid);
    if (pid != c->pid || !IsWindowVisible(wnd)) return TRUE;
    if (c->cls && ui_class(wnd) != c->cls) return TRUE;
    c->found = wnd;
    return FALSE;
}

// A NULL cls matches any class. The result is NULL when no window matches.
HWND ui_find_window(DWORD pid, const wchar_t *cls)
{
    find_ctx c = {pid, cls, NULL};
    EnumWindows(find_proc, (LPARAM)&c);
    return c.found;
}

// Dispatches everything queued for this thread without waiting, so windows owned by the test
// thread keep working while it polls.
void ui_pump()
{
    MSG m;
    while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// cond is checked first, so a true condition returns at once even with a timeout of 0. Between
// checks the thread waits up to 20 ms or until input arrives, so the timeout is overshot by
// roughly one step.
bool ui_wait_until(const std::function<bool()> &cond, DWORD timeout_ms)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (cond()) return true;
        if (GetTickCount() - start > timeout_ms) return false;
        ui_pump();
        MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
    }
}

HWND ui_wait_window(DWORD pid, const wchar_t *cls, DWORD timeout_ms)
{
    HWND w = NULL;
    // w keeps the result of the last lookup, which is NULL on timeout.
    ui_wait_until([&] { return (w = ui_find_window(pid, cls)) != NULL; }, timeout_ms);
    return w;
}

// SendMessageTimeoutW returns only once the window's thread has processed this WM_NULL, which
// shows that thread is responding. The result is false after timeout_ms or for an invalid window.
bool ui_sync(HWND wnd, DWORD timeout_ms)
{
    DWORD_PTR r;
    return SendMessageTimeoutW(wnd, WM_NULL, 0, 0, SMTO_NORMAL, timeout_ms, &r) != 0;
}

// Records each descendant with its rectangle mapped from screen coordinates into its own parent's
// client coordinates. The RECT's two corners are mapped as two POINTs.
static BOOL CALLBACK child_proc(HWND wnd, LPARAM lp)
{
    std::vector<ui_control> *v = (std::vector<ui_control> *)lp;
    HWND parent = GetParent(wnd);
    ui_control c;
    c.hwnd = wnd;
    c.id = GetDlgCtrlID(wnd);
    c.cls = ui_class(wnd);
    c.text = ui_text(wnd);
    GetWindowRect(wnd, &c.rect);
    MapWindowPoints(NULL, parent, (POINT *)&c.rect, 2);
    c.style = GetWindowLongW(wnd, GWL_STYLE);
    c.exstyle = GetWindowLongW(wnd, GWL_EXSTYLE);
    c.enabled = IsWindowEnabled(wnd) != 0;
    c.visible = IsWindowVisible(wnd) != 0;
    v->push_back(c);
    return TRUE;
}

std::vector<ui_control> ui_controls(HWND parent)
{
    std::vector<ui_control> all, direct;
    // EnumChildWindows visits all descendants, not only direct children, hence the filter below.
    EnumChildWindows(parent, child_proc, (LPARAM)&all);
    for (const ui_control &c : all)
        if (GetParent(c.hwnd) == parent) direct.push_back(c); // not the children of children
    return direct;
}

HWND ui_item(HWND parent, int id)
{
    return GetDlgItem(parent, id);
}

SIZE ui_client_size(HWND wnd)
{
    RECT r;
    GetClientRect(wnd, &r);
    SIZE s = {r.right - r.left, r.bottom - r.top};
    return s;
}

bool ui_set_text(HWND edit, const std::wstring &text)
{
    return SendMessageW(edit, WM_SETTEXT, 0, (LPARAM)text.c_str()) != 0;
}

bool ui_checked(HWND button)
{
    return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void ui_set_checked(HWND button, bool on)
{
    SendMessageW(button, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

// A disabled or hidden button is refused, as it would be for a user.
bool ui_click(HWND button)
{
    if (!button || !IsWindowEnabled(button) || !IsWindowVisible(button)) return false;
    // As the button itself reports a click; posted, so a modal box it opens
    // does not block the caller.
    HWND parent = GetParent(button);
    return PostMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), (LPARAM)button) != 0;
}

// ---- message boxes --------------------------------------------------------------------

// A top-down 32-bit bitmap of w x h pixels whose pixels are at *bits.
static HBITMAP make_bitmap32(HDC dc, int w, int h, void **bits)
{
    BITMAPINFO bi;
    ZeroMemory(&bi, sizeof bi);
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // A negative height makes row 0 the top row, so pixel (x, y) sits at index y * w + x.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    *bits = NULL;
    return CreateDIBSection(dc, &bi, DIB_RGB_COLORS, bits, NULL, 0);
}

// 32-bit pixels of a w x h area: of the screen, or of an icon drawn on a plain background.
static std::vector<DWORD> grab_pixels(int x, int y, int w, int h, HICON icon, COLORREF background)
{
    std::vector<DWORD> px((size_t)w * h, 0);
    HDC screen = GetDC(NULL);
    HDC mem = CreateCompatibleDC(screen);
    void *bits;
    HBITMAP bmp = make_bitmap32(screen, w, h, &bits);
    HGDIOBJ old = SelectObject(mem, bmp);
    if (icon) {
        HBRUSH brush = CreateSolidBrush(background);
        RECT r = {0, 0, w, h};
        FillRect(mem, &r, brush);
        DeleteObject(brush);
        DrawIconEx(mem, 0, 0, icon, w, h, 0, NULL, DI_NORMAL);
    } else {
        BitBlt(mem, 0, 0, w, h, screen, x, y, SRCCOPY);
    }
    // GdiFlush ensures queued drawing has reached the DIB's memory before it is read.
    GdiFlush();
    // The top byte is masked off so it never affects comparisons, leaving only the colour bytes.
    for (size_t i = 0; i < px.size(); i++) px[i] = ((const DWORD *)bits)[i] & 0xFFFFFF;
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(NULL, screen);
    return px;
}

// The icon of another process's box cannot be asked for its image (its
// handle means nothing here), so its pixels on the screen are compared with
// each standard icon's opaque pixels, drawn here at the same size.
static int icon_kind_by_pixels(HWND icon_static, const LPCWSTR *res, const int *kinds, int n)
{
    // The box is raised so no other window covers its icon on the screen.
    SetWindowPos(GetParent(icon_static), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RECT r;
    GetWindowRect(icon_static, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return -1;
    // The loop makes up to 25 tries 80 ms apart, about two seconds, for the box to be painted.
    for (int attempt = 0; attempt < 25; attempt++) {
        RedrawWindow(icon_static, NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW);
        std::vector<DWORD> shown = grab_pixels(r.left, r.top, w, h, NULL, 0);
        for (int k = 0; k < n; k++) {
            HICON icon = LoadIconW(NULL, res[k]);
            std::vector<DWORD> on_black = grab_pixels(0, 0, w, h, icon, RGB(0, 0, 0));
            std::vector<DWORD> on_white = grab_pixels(0, 0, w, h, icon, RGB(255, 255, 255));
            size_t opaque = 0, same = 0;
            for (size_t i = 0; i < shown.size(); i++) {
                // A pixel that differs on the black and white backgrounds belongs to the icon's
                // transparent area and is left out.
                if (on_black[i] != on_white[i]) continue;
                opaque++;
                same += shown[i] == on_black[i];
            }
            // A match needs more than a quarter of the area opaque and at least 90% of those
            // pixels equal. For a 32 x 32 icon that means over 256 opaque pixels; with 300 opaque,
            // 270 must match.
            if (opaque > shown.size() / 4 && same * 10 >= opaque * 9) return kinds[k];
        }
        Sleep(80); // not painted yet
    }
    return -1;
}

// Returns the MB_ICON value of the first icon static holding an icon, 0 when the box shows none,
// and -1 for an icon it cannot recognise. The handle comparison with LoadIconW is tried first. For
// another process's box, pixels decide when the handles differ.
static int icon_kind(HWND dlg)
{
    const LPCWSTR res[4] = {IDI_HAND, IDI_EXCLAMATION, IDI_QUESTION, IDI_ASTERISK};
    const int kinds[4] = {MB_ICONERROR, MB_ICONWARNING, MB_ICONQUESTION, MB_ICONINFORMATION};
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (ui_class(c) != L"Static" && ui_class(c) != L"STATIC") continue;
        if ((GetWindowLongW(c, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) continue;
        HICON icon = (HICON)SendMessageW(c, STM_GETICON, 0, 0);
        if (!icon) continue;
        for (int k = 0; k < 4; k++)
            if (LoadIconW(NULL, res[k]) == icon) return kinds[k];
        DWORD pid = 0;
        GetWindowThreadProcessId(dlg, &pid);
        if (pid != GetCurrentProcessId()) return icon_kind_by_pixels(c, res, kinds, 4);
        return -1; // an icon, but none of the four
    }
    return 0;
}

// Visible buttons are listed in child order, and the one with BS_DEFPUSHBUTTON is the default.
// Among the statics that are not icons, the last one with text becomes box->text. DM_GETDEFID is
// the fallback when no button carries the default style.
static bool read_msgbox(HWND dlg, ui_msgbox *box)
{
    box->hwnd = dlg;
    box->caption = ui_text(dlg);
    box->text.clear();
    box->buttons.clear();
    box->default_button = 0;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        std::wstring cls = ui_class(c);
        int id = GetDlgCtrlID(c);
        LONG style = GetWindowLongW(c, GWL_STYLE);
        if (cls == L"Button" || cls == L"BUTTON") {
            if (!IsWindowVisible(c)) continue;
            box->buttons.push_back(id);
            if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) box->default_button = id;
        } else if ((cls == L"Static" || cls == L"STATIC") && (style & SS_TYPEMASK) != SS_ICON) {
            std::wstring t = ui_text(c);
            if (!t.empty()) box->text = t;
        }
    }
    if (!box->default_button) {
        LRESULT def = SendMessageW(dlg, DM_GETDEFID, 0, 0);
        if (HIWORD(def) == DC_HASDEFID) box->default_button = LOWORD(def);
    }
    box->icon = icon_kind(dlg);
    return true;
}

bool ui_find_msgbox(DWORD pid, ui_msgbox *box)
{
    // #32770 is the dialog class that message boxes use. The first visible one of the process is
    // taken.
    HWND dlg = ui_find_window(pid, L"#32770");
    if (!dlg) return false;
    return read_msgbox(dlg, box);
}

bool ui_wait_msgbox(DWORD pid, DWORD timeout_ms, ui_msgbox *box)
{
    HWND dlg = NULL;
    // A box is complete once its buttons exist.
    if (!ui_wait_until(
            [&] {
                dlg = ui_find_window(pid, L"#32770");
                // The wait also needs a non-empty caption, not only children.
                return dlg && GetWindow(dlg, GW_CHILD) && ui_text(dlg).size();
            },
            timeout_ms))
        return false;
    // A short pause lets the remaining controls and text be filled in before they are read.
    Sleep(50);
    return read_msgbox(dlg, box);
}

// Posts the WM_COMMAND the button itself would send, so the box closes on its own thread without
// blocking the caller. The result is false when the box has no control with that id.
bool ui_answer(const ui_msgbox &box, int button_id)
{
    HWND b = GetDlgItem(box.hwnd, button_id);
    if (!b) return false;
    return PostMessageW(box.hwnd, WM_COMMAND, MAKEWPARAM(button_id, BN_CLICKED), (LPARAM)b) != 0;
}

// Owned by answer_thread, which deletes it. done is the thread's own duplicate of the event the
// caller receives.
struct answer_job {
    DWORD pid;
    int id;
    ui_msgbox *seen;
    HANDLE done;
};

// Waits up to 20 seconds. done is set whether or not a box appeared, so a caller waiting on it
// does not hang, but seen is written only when one did.
static DWORD WINAPI answer_thread(LPVOID p)
{
    answer_job *j = (answer_job *)p;
    ui_msgbox box;
    if (ui_wait_msgbox(j->pid, 20000, &box)) {
        if (j->seen) *j->seen = box;
        ui_answer(box, j->id);
    }
    SetEvent(j->done);
    CloseHandle(j->done);
    delete j;
    return 0;
}

// The duplicate lets the thread close its handle while the caller closes ev independently. The
// thread handle is closed at once, so the thread runs detached, and *seen must stay valid until
// the event is set.
void ui_answer_later(DWORD pid, int button_id, ui_msgbox *seen, HANDLE *done_event)
{
    HANDLE ev = CreateEventW(NULL, TRUE, FALSE, NULL), mine = NULL;
    DuplicateHandle(GetCurrentProcess(), ev, GetCurrentProcess(), &mine, 0, FALSE, DUPLICATE_SAME_ACCESS);
    *done_event = ev;
    answer_job *j = new answer_job{pid, button_id, seen, mine};
    CloseHandle(CreateThread(NULL, 0, answer_thread, j, 0, NULL));
}

// ---- screenshots ------------------------------------------------------------------------

static void put_u32(std::string &s, unsigned v)
{
    s += (char)(v >> 24);
    s += (char)(v >> 16);
    s += (char)(v >> 8);
    s += (char)v;
}

// A chunk is its length, its type, its data, then a CRC-32 over type and data, computed here with
// zlib's crc32.
static void png_chunk(std::string &out, const char *kind, const std::string &data)
{
    put_u32(out, (unsigned)data.size());
    std::string body = std::string(kind, 4) + data;
    out += body;
    put_u32(out, (unsigned)crc32(0, (const Bytef *)body.data(), (uInt)body.size()));
}

// Copies the window's area of the screen, so anything overlapping the window appears in the
// picture. Each row becomes a PNG scanline of filter byte 0 followed by RGB taken from the BGRA
// DIB, and the whole image is compressed into a single IDAT.
bool ui_screenshot(HWND wnd, const std::wstring &png_path)
{
    RECT r;
    GetWindowRect(wnd, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return false;
    HDC screen = GetDC(NULL);
    HDC mem = CreateCompatibleDC(screen);
    void *bits;
    HBITMAP bmp = make_bitmap32(screen, w, h, &bits);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    SelectObject(mem, old);

    std::string raw;
    // Each row needs 3 bytes per pixel plus its filter byte, so a 100 x 50 window needs 301 * 50 =
    // 15050 bytes.
    raw.reserve((size_t)(w * 3 + 1) * h);
    const unsigned char *p = (const unsigned char *)bits;
    for (int y = 0; y < h; y++) {
        raw += '\0';
        for (int x = 0; x < w; x++) {
            const unsigned char *px = p + ((size_t)y * w + x) * 4;
            raw += (char)px[2];
            raw += (char)px[1];
            raw += (char)px[0];
        }
    }
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(NULL, screen);

    uLongf zlen = compressBound((uLong)raw.size());
    std::string z(zlen, '\0');
    if (compress2((Bytef *)&z[0], &zlen, (const Bytef *)raw.data(), (uLong)raw.size(), 6) != Z_OK) return false;
    z.resize(zlen);
    std::string png("\x89PNG\r\n\x1a\n", 8), ihdr;
    put_u32(ihdr, (unsigned)w);
    put_u32(ihdr, (unsigned)h);
    // Bit depth 8 and colour type 2 (truecolour RGB), then compression 0, filter 0 and no
    // interlace.
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    png_chunk(png, "IHDR", ihdr);
    png_chunk(png, "IDAT", z);
    png_chunk(png, "IEND", "");

    HANDLE f = CreateFileW(png_path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD wr;
    BOOL ok = WriteFile(f, png.data(), (DWORD)png.size(), &wr, NULL);
    CloseHandle(f);
    return ok && wr == png.size();
}

// ---- text --------------------------------------------------------------------------------

std::string ui_utf8(const std::wstring &w)
{
    // The first call measures and the second converts. An empty input gives n of 0 and an empty
    // result.
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), NULL, 0, NULL, NULL);
    std::string s((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), (int)w.size(), &s[0], n, NULL, NULL);
    return s;
}

// Without MB_ERR_INVALID_CHARS, invalid UTF-8 is replaced rather than making the conversion fail.
std::wstring ui_wide(const std::string &s)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), NULL, 0);
    std::wstring w((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), (int)s.size(), &w[0], n);
    return w;
}

// ---- watching for boxes -----------------------------------------------------------------

struct ui_box_watch {
    DWORD pid;
    // Set by ui_stop_watching with InterlockedExchange; volatile makes the watcher read it afresh
    // on every loop.
    volatile LONG stop;
    HANDLE thread;
    // Filled only by the watcher thread and read only after that thread has ended.
    std::vector<ui_msgbox> seen;
};

// Polls every 10 ms. Each box is answered with its default button, else its first button, else
// IDOK. The loop then waits up to 5 seconds for that box to close, so the same box is not recorded
// twice.
static DWORD WINAPI watch_thread(LPVOID p)
{
    ui_box_watch *w = (ui_box_watch *)p;
    while (!w->stop) {
        ui_msgbox box;
        if (ui_find_msgbox(w->pid, &box) && GetWindow(box.hwnd, GW_CHILD)) {
            Sleep(50); // a box is complete once its buttons exist
            // Read again after the pause, so the recorded box includes controls that were still
            // being created.
            ui_find_msgbox(w->pid, &box);
            w->seen.push_back(box);
            int id = box.default_button ? box.default_button : box.buttons.empty() ? IDOK : box.buttons[0];
            ui_answer(box, id);
            for (int i = 0; i < 250 && IsWindow(box.hwnd); i++) Sleep(20);
        }
        Sleep(10);
    }
    return 0;
}

// The watch lives on the heap and is handed back; only ui_stop_watching frees it.
ui_box_watch *ui_watch_boxes(DWORD pid)
{
    ui_box_watch *w = new ui_box_watch{pid, 0, NULL, {}};
    w->thread = CreateThread(NULL, 0, watch_thread, w, 0, NULL);
    return w;
}

// Waits up to 10 seconds for the watcher to finish before copying seen and deleting the watch.
std::vector<ui_msgbox> ui_stop_watching(ui_box_watch *w)
{
    InterlockedExchange(&w->stop, 1);
    if (w->thread) {
        WaitForSingleObject(w->thread, 10000);
        CloseHandle(w->thread);
    }
    std::vector<ui_msgbox> seen = w->seen;
    delete w;
    return seen;
}
