// Hostile input against the installer's own parsers. Every input is placed
// so that it ends exactly where an inaccessible page begins, and every result
// buffer ends there too, with guard characters in front: a read or write past
// the end faults, one before the start shows in the guards. Five kinds:
//   stream    a child's bytes, split at random points, through the runner's
//             line assembly, decoding and status_from_line (and wide lines
//             straight into status_from_line)
//   cmdline   command lines through run_mode and the open mode's open_target
//   marker    marker files of any size and content through read_marker
//   vswhere   vswhere answers through its parser
//   location  InstallLocation values of every type and length through the
//             uninstall guard's registry check
// Invariants on every input: no fault, each result NUL-terminated inside its
// buffer, guards intact, every status text shorter than 256 characters.
//
// usage: fuzz_installer [--seed N] [--streams N] [--each N] [--only KIND --index I]
// The seed is printed first; --seed with --only and --index runs one input
// again. Exit code 0 when every input kept the invariants.
#include "setup_orvane.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wctype.h>

#include <string>
#include <vector>

namespace {

enum Kind { K_STREAM, K_CMDLINE, K_MARKER, K_VSWHERE, K_LOCATION, K_COUNT };
const char *const k_kind_names[K_COUNT] = {"stream", "cmdline", "marker", "vswhere", "location"};

// ---- random numbers: one generator per input, so any input can be replayed ---------

uint64_t splitmix(uint64_t *s)
{
    uint64_t z = (*s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

struct Rng {
    uint64_t s;
    uint32_t below(uint32_t n) { return n ? (uint32_t)(splitmix(&s) % n) : 0; }
    bool chance(uint32_t percent) { return below(100) < percent; }
};

Rng rng_for(uint64_t seed, int kind, uint64_t index)
{
    Rng r = {seed ^ ((uint64_t)(kind + 1) << 56) ^ (index * 0x2545F4914F6CDD1Dull)};
    splitmix(&r.s);
    return r;
}

// ---- guarded memory ------------------------------------------------------------------

// size bytes of read-write memory followed by an inaccessible page.
struct Guarded {
    BYTE *base;
    size_t size;
};

Guarded guarded(size_t size)
{
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    size = (size + si.dwPageSize - 1) / si.dwPageSize * si.dwPageSize;
    BYTE *p = (BYTE *)VirtualAlloc(NULL, size + si.dwPageSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    DWORD old;
    if (!p || !VirtualProtect(p + size, si.dwPageSize, PAGE_NOACCESS, &old)) {
        fprintf(stderr, "cannot set up guarded memory\n");
        exit(2);
    }
    return {p, size};
}

// n bytes copied to end exactly at the inaccessible page.
const void *place(Guarded g, const void *data, size_t n)
{
    BYTE *at = g.base + g.size - n;
    memcpy(at, data, n);
    return at;
}

const wchar_t *place_text(Guarded g, const std::wstring &s) // with its NUL as the last character
{
    return (const wchar_t *)place(g, s.c_str(), (s.size() + 1) * sizeof(wchar_t));
}

#define GUARD_CHARS 16
#define GUARD_VALUE 0xA5A5
#define FILL_VALUE 0xCCCC

// A result buffer of cap characters ending at the inaccessible page, filled
// with junk, behind GUARD_CHARS guard characters.
wchar_t *out_buffer(Guarded g, size_t cap)
{
    wchar_t *end = (wchar_t *)(g.base + g.size);
    wchar_t *p = end - cap;
    for (wchar_t *q = p - GUARD_CHARS; q < end; q++) *q = q < p ? GUARD_VALUE : FILL_VALUE;
    return p;
}

// Guards intact, and (for a buffer of at least one character) a NUL inside.
bool out_ok(const wchar_t *p, size_t cap, std::string *why)
{
    for (const wchar_t *q = p - GUARD_CHARS; q < p; q++)
        if (*q != GUARD_VALUE) {
            *why = "written before the buffer";
            return false;
        }
    if (!cap) return true;
    for (size_t i = 0; i < cap; i++)
        if (!p[i]) return true;
    *why = "no NUL inside the buffer";
    return false;
}

// ---- the window that receives the worker's messages ----------------------------------

size_t g_status_seen, g_log_seen;
std::string g_message_fault;

LRESULT CALLBACK receiver(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_APP_STATUS || msg == WM_APP_LOG) {
        wchar_t *text = (wchar_t *)lp;
        if (text) {
            size_t limit = msg == WM_APP_STATUS ? 256 : 4096;
            if (wcsnlen(text, limit) >= limit && g_message_fault.empty())
                g_message_fault = msg == WM_APP_STATUS ? "status text of 256 characters or more"
                                                       : "log line of 4096 characters or more";
            (msg == WM_APP_STATUS ? g_status_seen : g_log_seen)++;
            free(text);
        }
        return 0;
    }
    return DefWindowProcW(wnd, msg, wp, lp);
}

void pump(void)
{
    MSG m;
    while (PeekMessageW(&m, NULL, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

// ---- what a fault or a broken invariant reports ------------------------------------------

uint64_t g_seed;
int g_kind;
uint64_t g_index;
std::string g_input; // the current input's bytes, saved when something goes wrong

void save_input(void)
{
    char name[128];
    snprintf(name, sizeof name, "fuzz-%s-%llu-%llu.bin", k_kind_names[g_kind], (unsigned long long)g_seed,
             (unsigned long long)g_index);
    FILE *f = fopen(name, "wb");
    if (f) {
        fwrite(g_input.data(), 1, g_input.size(), f);
        fclose(f);
    }
    fprintf(stderr, "input saved as %s; again: fuzz_installer --seed %llu --only %s --index %llu\n", name,
            (unsigned long long)g_seed, k_kind_names[g_kind], (unsigned long long)g_index);
}

LONG WINAPI on_fault(EXCEPTION_POINTERS *e)
{
    fprintf(stderr, "FAULT 0x%08lX at %p, reading/writing %p: seed %llu kind %s input %llu\n",
            e->ExceptionRecord->ExceptionCode, e->ExceptionRecord->ExceptionAddress,
            e->ExceptionRecord->NumberParameters > 1 ? (void *)e->ExceptionRecord->ExceptionInformation[1] : NULL,
            (unsigned long long)g_seed, k_kind_names[g_kind], (unsigned long long)g_index);
    save_input();
    fflush(stderr);
    ExitProcess(3);
    return EXCEPTION_EXECUTE_HANDLER;
}

[[noreturn]] void broken(const std::string &why)
{
    fprintf(stderr, "BROKEN: %s: seed %llu kind %s input %llu\n", why.c_str(), (unsigned long long)g_seed,
            k_kind_names[g_kind], (unsigned long long)g_index);
    save_input();
    exit(1);
}

void check_out(const wchar_t *p, size_t cap, const char *what)
{
    std::string why;
    if (!out_ok(p, cap, &why)) broken(std::string(what) + ": " + why);
}

// ---- input generators ----------------------------------------------------------------------

// Pieces of a child's output: the progress keyword with good, huge, negative
// and missing numbers, the fixed line beginnings, line ends, NULs and UTF-8
// of every kind, valid or not.
const std::string k_stream_pieces[] = {
    "INSTALL_PROGRESS ", "INSTALL_PROGRESS ", "INSTALL_PROGRESS\t", "INSTALL_PROGRESS", "parse", "disasm",
    "identify", "abi", "generate", "compile", "stepwordlongerthanfifteen", "x", " ", " ", "\t", "0", "-1", "7",
    "120", "210", "2147483647", "-2147483648", "2147483648", "99999999999999999999", "-99999999999999999999",
    "+5", "0x10", "1e9", "Extracting ", "Translating ", "Game / Juego", "Launcher / Lanzador",
    "Settings / Configurador", "\r\n", "\n", "\n", "\r", std::string(1, '\0'), "\xC3", "\xC3\xA9",
    "\xE2\x80\xA6", "\xF0\x9F\x98\x80", "\xFF", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "%s%n%d%ls",
    "caf\xC3\xA9", "\x81", "\xE2\x80",
};

std::string piece_sequence(Rng &r, uint32_t max_pieces)
{
    std::string s;
    uint32_t n = 1 + r.below(max_pieces);
    for (uint32_t i = 0; i < n; i++) s += k_stream_pieces[r.below(sizeof k_stream_pieces / sizeof k_stream_pieces[0])];
    return s;
}

void mutate(Rng &r, std::string *s)
{
    uint32_t n = 1 + r.below(8);
    for (uint32_t i = 0; i < n; i++) {
        uint32_t what = r.below(4), at = r.below((uint32_t)s->size() + 1);
        if (what == 0 && !s->empty() && at < s->size()) (*s)[at] ^= (char)(1u << r.below(8));
        if (what == 1) s->insert(s->begin() + at, "\0\r\n\xFF"[r.below(4)]);
        if (what == 2 && at < s->size()) s->erase(at, 1 + r.below(16));
        if (what == 3) s->insert(at, k_stream_pieces[r.below(sizeof k_stream_pieces / sizeof k_stream_pieces[0])]);
    }
}

std::string random_bytes(Rng &r, uint32_t max)
{
    std::string s(r.below(max + 1), '\0');
    for (char &c : s) c = (char)r.below(256);
    return s;
}

std::string stream_input(Rng &r)
{
    uint32_t mode = r.below(100);
    if (mode < 40) return piece_sequence(r, 40);
    if (mode < 60) return random_bytes(r, 600);
    if (mode < 70) {
        // Lines around the 16,383-byte cut, of one- and multi-byte characters,
        // sometimes with a progress line inside.
        static const char *const fill[] = {"a", "\xC3\xA9", "\xE2\x80\xA6", "\xF0\x9F\x98\x80", "\xFF"};
        const char *f = fill[r.below(5)];
        size_t target = r.chance(50) ? 16380 + r.below(12) : 16383 + r.below(24000);
        std::string s;
        while (s.size() < target) s += f;
        if (r.chance(30)) s.insert(r.below((uint32_t)s.size()), "INSTALL_PROGRESS compile 120 -1");
        if (r.chance(60)) s += "\n";
        if (r.chance(30)) s += piece_sequence(r, 10);
        return s;
    }
    std::string s = piece_sequence(r, 30);
    mutate(r, &s);
    return s;
}

std::wstring widen(Rng &r, const std::string &s)
{
    std::wstring w;
    for (unsigned char c : s) w += (wchar_t)(c >= 0x80 && r.chance(50) ? 0xD800 + r.below(0x800) : c);
    return w;
}

wchar_t random_wchar(Rng &r)
{
    static const wchar_t special[] = {L'"', L'\\', L'/', L':', L'.', L' ', L'\t', L'*', L'?', L'\n',
                                      0xD800, 0xDC00, 0xFFFF, 0x2026, 0x00E9, L'%'};
    if (r.chance(50)) return special[r.below(sizeof special / sizeof special[0])];
    wchar_t c = (wchar_t)r.below(0x10000);
    return c ? c : L'x';
}

// A wide text from pieces; long runs reach past every buffer of the installer.
std::wstring wide_input(Rng &r, const std::vector<std::wstring> &pieces, uint32_t max_pieces)
{
    std::wstring s;
    uint32_t n = r.below(max_pieces + 1);
    for (uint32_t i = 0; i < n; i++) {
        uint32_t what = r.below(10);
        if (what < 6) s += pieces[r.below((uint32_t)pieces.size())];
        else if (what < 9) s += random_wchar(r);
        else s += std::wstring(1 + r.below(2100), r.chance(50) ? L'a' : random_wchar(r));
    }
    return s;
}

size_t random_cap(Rng &r, size_t usual)
{
    uint32_t what = r.below(10);
    if (what == 0) return 0;
    if (what < 4) return 1 + r.below(8);
    if (what < 7) return 1 + r.below((uint32_t)usual + 16);
    return usual;
}

// ---- one input of each kind ---------------------------------------------------------------

Guarded g_in, g_out, g_out2;
std::wstring g_scratch;
HKEY g_fuzz_key;

void one_stream(Rng &r)
{
    std::string bytes = stream_input(r);
    g_input = bytes;
    const char *at = (const char *)place(g_in, bytes.data(), bytes.size());

    size_t cap = r.chance(50) ? 0 : random_cap(r, 8192);
    wchar_t *capture = NULL;
    if (r.chance(50) || cap) {
        capture = out_buffer(g_out, cap);
        if (cap) capture[0] = 0; // as run starts it
    }
    size_t len = 0, done = 0;
    while (done < bytes.size()) {
        size_t piece = r.chance(20) ? bytes.size() - done : 1 + r.below((uint32_t)(bytes.size() - done));
        assemble_lines(at + done, piece, &len, capture, cap);
        done += piece;
        if (len >= 16384) broken("line length past its buffer");
    }
    finish_lines(&len, capture, cap);
    if (capture) check_out(capture, cap, "capture");

    // The same text as wide characters, straight into status_from_line.
    std::wstring line = widen(r, bytes.substr(0, bytes.find('\0')));
    status_from_line(place_text(g_in, line.substr(0, line.find(L'\n'))));
    pump();
    if (!g_message_fault.empty()) broken(g_message_fault);
}

const std::vector<std::wstring> k_cmdline_pieces = {
    L"/desinstalar", L"/comprobar-firma ", L"/comprobar-firma-y-abrir ", L"/comprobar-firma", L"\"", L"\"", L" ",
    L"C:\\t\\setup", L".exe", L".", L"\\\\server\\share\\", L"\\\\?\\C:\\", L"\\\\.\\", L":", L"*", L"..", L"\\",
    L"a b", L"CON", L"NUL.exe", L"x:stream", L"C:", L"setup.exe ", L"\t",
};

void one_cmdline(Rng &r)
{
    std::wstring cmd = wide_input(r, k_cmdline_pieces, 12);
    g_input.assign((const char *)cmd.c_str(), cmd.size() * sizeof(wchar_t));
    const wchar_t *at = place_text(g_in, cmd);
    size_t cap = random_cap(r, PATH_CAP);
    wchar_t *file = out_buffer(g_out, cap);
    RunMode mode = run_mode(at, file, cap);
    check_out(file, cap, "run_mode's file");
    if (mode != MODE_SIGCHECK && mode != MODE_SIGCHECK_OPEN) return;

    // The open mode's own look at the extracted name, from where it ends.
    std::wstring name = cap ? std::wstring(file) : std::wstring();
    size_t cap2 = random_cap(r, PATH_CAP);
    wchar_t *target = out_buffer(g_out2, cap2);
    BOOL ok = open_target(place_text(g_in, name), target, cap2);
    check_out(target, cap2, "open_target's path");
    if (ok && (!cap2 || !target[0])) broken("open_target accepted without a path");
}

void one_marker(Rng &r)
{
    std::string content;
    uint32_t mode = r.below(4);
    if (mode == 0) content = random_bytes(r, 1200);
    else {
        content = r.chance(50) ? "Quelmar Orvane PC port, installed by Instalar-Orvane.exe\r\n" : "";
        if (mode == 3) content += std::string(r.below(400), r.chance(50) ? 'x' : '\0');
        content += "version=";
        uint32_t vlen = r.chance(50) ? r.below(12) : r.below(600);
        for (uint32_t i = 0; i < vlen; i++) content += (char)(r.chance(70) ? "0.4.\xC3\xA9\xFF\r\n"[r.below(9)] : r.below(256));
        content += piece_sequence(r, 6);
        if (r.chance(30)) mutate(r, &content);
    }
    g_input = content;
    std::wstring marker = g_scratch + L"\\" MARKER;
    HANDLE f = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (f == INVALID_HANDLE_VALUE) broken("cannot write the marker file");
    DWORD written;
    WriteFile(f, content.data(), (DWORD)content.size(), &written, NULL);
    CloseHandle(f);

    size_t cap = random_cap(r, 64);
    wchar_t *out = out_buffer(g_out, cap);
    read_marker(place_text(g_in, g_scratch), out, cap);
    check_out(out, cap, "read_marker's version");
}

void one_vswhere(Rng &r)
{
    std::vector<std::wstring> pieces = {L"C:\\windows", L"C:\\windows\\", L"C:\\windows\\\\", g_scratch,
                                        g_scratch + L"\\", L"C:\\nowhere", L"\"", L"\\", L"\n", L"\n", L"\r",
                                        L"C:", L"C:\\", L"\\\\server\\share", L"\\\\?\\C:\\windows", L"..", L" "};
    std::wstring answer = wide_input(r, pieces, 8);
    g_input.assign((const char *)answer.c_str(), answer.size() * sizeof(wchar_t));
    const wchar_t *at = place_text(g_in, answer);
    size_t cap = random_cap(r, PATH_CAP);
    wchar_t *out = out_buffer(g_out, cap);
    BOOL ok = vswhere_install_path(at, out, cap);
    check_out(out, cap, "vswhere_install_path's folder");
    if (ok && (wcschr(out, L'"') || !out[0] || out[wcslen(out) - 1] == L'\\'))
        broken("a folder that would break the quoted command line was accepted");
    cap = random_cap(r, PATH_CAP);
    out = out_buffer(g_out, cap);
    vswhere_first_line(at, out, cap);
    check_out(out, cap, "vswhere_first_line's line");
    pump();
    if (!g_message_fault.empty()) broken(g_message_fault);
}

void one_location(Rng &r)
{
    static const DWORD types[] = {REG_SZ, REG_SZ, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_MULTI_SZ, REG_DWORD, REG_NONE, 77};
    DWORD type = types[r.below(sizeof types / sizeof types[0])];
    std::wstring dir = r.chance(50) ? L"C:\\Games\\Quelmar Orvane PC" : wide_input(r, {L"C:\\", L"a", L"\\"}, 6);
    std::string data;
    uint32_t mode = r.below(5);
    if (mode == 0) { // the folder itself, with or without its NUL, in some letter case
        std::wstring v = dir;
        for (wchar_t &c : v)
            if (r.chance(30) && c < 128) c = (wchar_t)towupper(c);
        data.assign((const char *)v.c_str(), (v.size() + (r.chance(50) ? 1 : 0)) * sizeof(wchar_t));
    } else if (mode == 1) { // around the 2,048-byte buffer
        size_t n = 2040 + r.below(20);
        data.assign(n, 'a');
        for (size_t i = 1; i < n; i += 2) data[i] = 0;
    } else if (mode == 2) {
        data = random_bytes(r, 5000);
    } else if (mode == 3) {
        data.clear(); // empty
    } else {
        data = random_bytes(r, 9);
    }
    g_input = std::string((const char *)&type, sizeof type) + data;
    if (r.chance(5))
        RegDeleteValueW(g_fuzz_key, L"InstallLocation");
    else if (RegSetValueExW(g_fuzz_key, L"InstallLocation", 0, type, (const BYTE *)data.data(), (DWORD)data.size()) !=
             ERROR_SUCCESS)
        broken("cannot write the registry value");
    BOOL names = location_names_folder(g_fuzz_key, place_text(g_in, dir));
    if (names && (type != REG_SZ || data.size() > 2048)) broken("a value that is not a REG_SZ of 2,048 bytes named the folder");
}

void one_input(int kind, uint64_t seed, uint64_t index)
{
    g_kind = kind;
    g_index = index;
    g_input.clear();
    Rng r = rng_for(seed, kind, index);
    g_lang = (UiLanguage)r.below(5);
    switch (kind) {
    case K_STREAM: one_stream(r); break;
    case K_CMDLINE: one_cmdline(r); break;
    case K_MARKER: one_marker(r); break;
    case K_VSWHERE: one_vswhere(r); break;
    case K_LOCATION: one_location(r); break;
    }
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    uint64_t seed = ((uint64_t)GetTickCount() << 32) ^ GetCurrentProcessId() ^ (uint64_t)time(NULL);
    uint64_t counts[K_COUNT] = {20000, 2000, 2000, 2000, 2000};
    int only = -1;
    uint64_t index = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::wstring a = argv[i];
        uint64_t v = wcstoull(argv[i + 1], NULL, 10);
        if (a == L"--seed") seed = v;
        else if (a == L"--streams") counts[K_STREAM] = v;
        else if (a == L"--each") for (int k = 1; k < K_COUNT; k++) counts[k] = v;
        else if (a == L"--index") index = v;
        else if (a == L"--only") {
            for (int k = 0; k < K_COUNT; k++)
                if (std::wstring(argv[i + 1]) == std::wstring(k_kind_names[k], k_kind_names[k] + strlen(k_kind_names[k]))) only = k;
        } else {
            fprintf(stderr, "unknown argument\n");
            return 2;
        }
    }
    g_seed = seed;
    printf("fuzz seed %llu\n", (unsigned long long)seed);
    fflush(stdout);
    SetUnhandledExceptionFilter(on_fault);

    g_in = guarded(128 * 1024);
    g_out = guarded(32 * 1024);
    g_out2 = guarded(8 * 1024);
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    g_scratch = std::wstring(tmp) + L"orvane-fuzz-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(g_scratch.c_str(), NULL);
    std::wstring key = L"Software\\Orvane-fuzz-" + std::to_wstring(GetCurrentProcessId());
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &g_fuzz_key, NULL) != ERROR_SUCCESS) {
        fprintf(stderr, "cannot create the registry key\n");
        return 2;
    }
    WNDCLASSW wc = {};
    wc.lpfnWndProc = receiver;
    wc.hInstance = GetModuleHandleW(NULL);
    wc.lpszClassName = L"OrvaneFuzzReceiver";
    RegisterClassW(&wc);
    g_wnd = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, wc.hInstance, NULL);

    int status = 0;
    if (only >= 0) {
        one_input(only, seed, index);
        printf("%s input %llu: kept every invariant\n", k_kind_names[only], (unsigned long long)index);
    } else {
        for (int k = 0; k < K_COUNT; k++) {
            DWORD start = GetTickCount();
            for (uint64_t i = 0; i < counts[k]; i++) one_input(k, seed, i);
            printf("%-8s %10llu inputs, 0 faults, 0 broken invariants, %.1f s\n", k_kind_names[k],
                   (unsigned long long)counts[k], (GetTickCount() - start) / 1000.0);
            fflush(stdout);
        }
        printf("status texts %llu, log lines %llu, seed %llu\n", (unsigned long long)g_status_seen,
               (unsigned long long)g_log_seen, (unsigned long long)seed);
    }
    DestroyWindow(g_wnd);
    g_wnd = NULL;
    RegCloseKey(g_fuzz_key);
    RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
    DeleteFileW((g_scratch + L"\\" MARKER).c_str());
    RemoveDirectoryW(g_scratch.c_str());
    return status;
}
