// Checks made before anything is created, for what would otherwise fail many
// minutes later: a folder too deep for Windows' paths, a folder that a cloud
// service syncs, and a system drive too full for Microsoft's compiler.
#include "setup_orvane.h"

#include <strsafe.h>

// ---- the payload's member names -------------------------------------------------------

static DWORD read16(const BYTE *p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8);
}

static DWORD read32(const BYTE *p)
{
    return read16(p) | (read16(p + 2) << 16);
}

#define ZIP_END_SIG 0x06054b50
#define ZIP_END_SIZE 22
#define ZIP_ENTRY_SIG 0x02014b50
#define ZIP_ENTRY_SIZE 46
#define ZIP_FLAG_UTF8 0x0800

// A name's length as Windows will spell it: UTF-16 units of a UTF-8 name, one
// per byte otherwise (code page 437 maps every byte to one character).
static size_t name_chars(const BYTE *name, DWORD len, DWORD flags)
{
    if (!(flags & ZIP_FLAG_UTF8) || len == 0) return len;
    int n = MultiByteToWideChar(CP_UTF8, 0, (const char *)name, (int)len, NULL, 0);
    return n > 0 ? (size_t)n : len; // not UTF-8 after all: as the bytes
}

// The archive's bytes are input: every offset and length is checked against
// the buffer before it is read. 0 when the directory cannot be read (no
// archive, a cut or inconsistent one, or ZIP64, which the producer never writes).
size_t zip_longest_name(const BYTE *data, size_t size)
{
    if (!data || size < ZIP_END_SIZE) return 0;
    // The end record sits in the last 22 bytes plus at most a 65535-byte comment.
    size_t lowest = size - ZIP_END_SIZE > 0xFFFF ? size - ZIP_END_SIZE - 0xFFFF : 0;
    const BYTE *end = NULL;
    for (size_t at = size - ZIP_END_SIZE + 1; at-- > lowest;) {
        if (read32(data + at) == ZIP_END_SIG && at + ZIP_END_SIZE + read16(data + at + 20) <= size) {
            end = data + at;
            break;
        }
    }
    if (!end) return 0;
    DWORD count = read16(end + 10), dir_size = read32(end + 12), dir_at = read32(end + 16);
    if (count == 0xFFFF || dir_size == 0xFFFFFFFF || dir_at == 0xFFFFFFFF) return 0; // ZIP64
    size_t end_at = (size_t)(end - data);
    if (dir_at > end_at || dir_size > end_at - dir_at) return 0;

    size_t longest = 0, at = dir_at, stop = (size_t)dir_at + dir_size;
    for (DWORD i = 0; i < count; i++) {
        if (stop - at < ZIP_ENTRY_SIZE || read32(data + at) != ZIP_ENTRY_SIG) return 0;
        DWORD flags = read16(data + at + 8), name_len = read16(data + at + 28);
        size_t entry = (size_t)ZIP_ENTRY_SIZE + name_len + read16(data + at + 30) + read16(data + at + 32);
        if (entry > stop - at) return 0;
        size_t n = name_chars(data + at + ZIP_ENTRY_SIZE, name_len, flags);
        if (n > longest) longest = n;
        at += entry;
    }
    return longest;
}

// The longest member of the embedded payload (resource 300); 0 without one.
size_t payload_longest_member(void)
{
    DWORD size;
    const BYTE *data = payload_bytes(&size);
    return data ? zip_longest_name(data, size) : 0;
}

// ---- a folder too deep -------------------------------------------------------------

// Characters by which folder\member plus what the build adds passes Windows'
// longest path (MAX_PATH less its terminating null); 0 when it fits.
size_t depth_excess(size_t folder_len, size_t longest_member, size_t margin)
{
    size_t need = folder_len + 1 + longest_member + margin;
    return need > MAX_PATH - 1 ? need - (MAX_PATH - 1) : 0;
}

// The depth check of the Install button: TRUE, with the refusal in text, when
// the folder is too deep.
BOOL folder_too_deep(const wchar_t *dir, wchar_t *text, size_t cap)
{
    size_t excess = depth_excess(wcslen(dir), payload_longest_member(), BUILD_DEPTH_MARGIN);
    if (!excess) return FALSE;
    wchar_t suggested[PATH_CAP];
    default_dir(suggested, capacity_of(suggested));
    StringCchPrintfW(text, cap, tx_folder_too_deep(), (unsigned)excess, suggested);
    return TRUE;
}

// ---- a folder that a cloud service syncs -----------------------------------------------

// path is root or lies below it, compared on whole components with A-Z folded.
static BOOL path_at_or_below(const wchar_t *path, const wchar_t *root)
{
    size_t n = wcslen(root);
    while (n && root[n - 1] == L'\\') n--;
    if (n == 0 || wcslen(path) < n || !ascii_ieq(path, root, n)) return FALSE;
    return path[n] == 0 || path[n] == L'\\';
}

static const wchar_t *const k_sync_variables[] = {L"OneDrive", L"OneDriveConsumer", L"OneDriveCommercial"};

static BOOL below_sync_variable(const wchar_t *dir)
{
    for (size_t i = 0; i < ARRAYSIZE(k_sync_variables); i++) {
        wchar_t root[PATH_CAP];
        DWORD n = GetEnvironmentVariableW(k_sync_variables[i], root, (DWORD)capacity_of(root));
        if (n == 0 || n >= capacity_of(root)) continue; // unset, or no folder of ours could lie below it
        if (path_at_or_below(dir, root)) return TRUE;
    }
    return FALSE;
}

#ifndef FILE_ATTRIBUTE_RECALL_ON_OPEN
#define FILE_ATTRIBUTE_RECALL_ON_OPEN 0x00040000
#endif
#ifndef FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS
#define FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS 0x00400000
#endif
#define CLOUD_TAG 0x9000001A      // IO_REPARSE_TAG_CLOUD; _CLOUD_1 to _F differ in bits 12-15
#define CLOUD_TAG_MASK 0xFFFF0FFF

static BOOL is_cloud_entry(const WIN32_FIND_DATAW *fd)
{
    if (fd->dwFileAttributes & (FILE_ATTRIBUTE_RECALL_ON_OPEN | FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS)) return TRUE;
    return (fd->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && (fd->dwReserved0 & CLOUD_TAG_MASK) == CLOUD_TAG;
}

// The folder, if it exists, and each existing folder above it, up to the drive.
static BOOL below_cloud_folder(const wchar_t *dir)
{
    wchar_t path[PATH_CAP];
    // A wildcard would make the look-up match other names.
    if (wcspbrk(dir, L"*?") || FAILED(StringCchCopyW(path, capacity_of(path), dir))) return FALSE;
    while (wcslen(path) > 3) { // the drive's root is no cloud folder
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW(path, &fd);
        if (h != INVALID_HANDLE_VALUE) {
            FindClose(h);
            if (is_cloud_entry(&fd)) return TRUE;
        }
        wchar_t *cut = wcsrchr(path, L'\\');
        if (!cut) return FALSE;
        *cut = 0;
    }
    return FALSE;
}

// The cloud check of the Install button: TRUE, with the question in text, when
// a cloud service syncs the folder.
BOOL folder_is_synced(const wchar_t *dir, wchar_t *text, size_t cap)
{
    if (!below_sync_variable(dir) && !below_cloud_folder(dir)) return FALSE;
    wchar_t suggested[PATH_CAP];
    default_dir(suggested, capacity_of(suggested));
    StringCchPrintfW(text, cap, tx_synced_question(), suggested);
    return TRUE;
}

// ---- the system drive and Microsoft's compiler -------------------------------------------

// FALSE with the drive and its free bytes when the system drive (where Visual
// Studio installs whatever folder it is given) holds less than the Build Tools
// need; a drive that cannot be asked counts as enough.
BOOL system_drive_fits_vs(wchar_t *drive, size_t cap, ULONGLONG *free_bytes)
{
    wchar_t root[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"SystemDrive", root, (DWORD)capacity_of(root));
    if (n == 0 || n >= capacity_of(root) - 1) StringCchCopyW(root, capacity_of(root), L"C:");
    StringCchCopyW(drive, cap, root);
    StringCchCatW(root, capacity_of(root), L"\\");
    ULARGE_INTEGER avail;
    *free_bytes = 0;
    if (!GetDiskFreeSpaceExW(root, &avail, NULL, NULL)) return TRUE;
    *free_bytes = avail.QuadPart;
    return avail.QuadPart >= VS_NEED_BYTES;
}

// ---- the questions ------------------------------------------------------------------

// A warning with Yes and No (flags add the default button): from the
// window's thread with its owner, from the worker (owner NULL) through the
// window. TRUE: go on. Unattended: Yes, and the log shows the question; the
// worker says it at once, the request's questions wait until the log is open.
BOOL confirmed(HWND owner, const wchar_t *question, UINT flags)
{
    if (g_unattended.on) {
        if (owner)
            note_answered(question);
        else
            say(L"%s", question);
        return TRUE;
    }
    flags |= MB_YESNO | MB_ICONWARNING;
    return (owner ? show_box(owner, question, flags) : ask(question, flags)) == IDYES;
}

// Every question of these checks, No the default.
BOOL go_on_anyway(HWND owner, const wchar_t *question)
{
    return confirmed(owner, question, MB_DEFBUTTON2);
}
