// The small helpers that several subsystems share: file and folder tests,
// path joins, text tests, known folders, System32 look-ups, the layout scale
// and the one message box.
#include "setup_orvane.h"

#include <objbase.h>
#include <strsafe.h>

// ---- files and folders ------------------------------------------------------------

BOOL file_exists(const wchar_t *path)
{
    DWORD a = GetFileAttributesW(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

BOOL dir_exists(const wchar_t *path)
{
    DWORD a = GetFileAttributesW(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// dir, a backslash and name. A path that does not fit is never used: out then
// holds what fitted and the result is FALSE, for the caller to refuse it.
BOOL path_join(wchar_t *out, size_t cap, const wchar_t *dir, const wchar_t *name)
{
    return SUCCEEDED(StringCchPrintfW(out, cap, L"%s\\%s", dir, name));
}

void known_folder(REFKNOWNFOLDERID id, wchar_t *out, size_t cap)
{
    if (cap) out[0] = 0;
    wchar_t *path = NULL;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, NULL, &path))) StringCchCopyW(out, cap, path);
    CoTaskMemFree(path);
}

// ---- texts ---------------------------------------------------------------------------

// Paths are compared with only A-Z folded, as Windows' file system would for
// the names this installer makes, without any locale's idea of letter case.
BOOL ascii_ieq(const wchar_t *a, const wchar_t *b, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        wchar_t x = a[i], y = b[i];
        if (x >= L'A' && x <= L'Z') x += 32;
        if (y >= L'A' && y <= L'Z') y += 32;
        if (x != y) return FALSE;
        if (!x) return TRUE;
    }
    return TRUE;
}

// ---- the window's look and the one message box ---------------------------------------

// The layout's DPI: the screen's, or a smaller one for a window that would
// not fit its work area otherwise.
int layout_dpi(void)
{
    return g_layout_dpi ? g_layout_dpi : g_dpi;
}

// The one place layout numbers (given at 96 DPI) are scaled.
int S(int v)
{
    return MulDiv(v, layout_dpi(), 96);
}

// A font height Windows gives at the screen's DPI, at the layout's.
int scaled_font_height(int height)
{
    return MulDiv(height, layout_dpi(), g_dpi);
}

// Every box of the program comes from here, so each carries the product's name.
int show_box(HWND owner, const wchar_t *text, UINT flags)
{
    return MessageBoxW(owner, text, APP_NAME, flags);
}

// ---- run-time libraries ------------------------------------------------------------------

// wintrust, crypt32, urlmon and comdlg32 are not KnownDLLs: a copy planted
// beside the downloaded installer must never be picked up, so they come from
// System32 only.
void *system_proc(const wchar_t *dll, const char *name)
{
    HMODULE mod = LoadLibraryExW(dll, NULL, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return mod ? (void *)GetProcAddress(mod, name) : NULL; // stays loaded for the process
}
