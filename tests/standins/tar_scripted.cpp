// Stand-in for Windows' tar.exe where a test needs a record of how the
// installer ran it (command line, working folder, job); everywhere else the
// tests use the real one, libarchive's bsdtar. Extracts ZIP archives with
// "-x -f <archive> [-C <folder>]" (also written "-xf"). Creates folders,
// overwrites files, keeps everything else in the folder. Like the real one it
// refuses members whose path would leave the folder (absolute paths, drive
// letters, ".."), goes on with the others and exits with 1; a damaged archive
// stops it with 1 too. Messages go to stderr. Records its command line.
#include "record.h"

#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

// Counts every message fail_msg has printed; extract ends with 1 when it is non-zero, so a member
// that was refused and skipped still makes the whole run fail.
int g_errors = 0;

// Prints one stderr line, "tar.exe: " followed by fmt filled with what, and flushes it at once. It
// also counts it as an error, so fmt must hold exactly one %s.
void fail_msg(const char *fmt, const std::string &what)
{
    fprintf(stderr, "tar.exe: ");
    fprintf(stderr, fmt, what.c_str());
    fprintf(stderr, "\n");
    fflush(stderr);
    g_errors++;
}

// Little-endian readers for ZIP header fields. The top byte is cast to unsigned before the shift
// of 24, so a byte of 0x80 or more does not land in an int's sign bit.
unsigned u16(const unsigned char *p) { return p[0] | p[1] << 8; }
unsigned u32(const unsigned char *p) { return p[0] | p[1] << 8 | p[2] << 16 | (unsigned)p[3] << 24; }

// Reads the whole file with a single ReadFile, sized from GetFileSizeEx. An empty file counts as
// success without a read; a short read or a file that cannot be opened gives false.
bool read_all(const std::wstring &path, std::vector<unsigned char> *out)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (f == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    GetFileSizeEx(f, &size);
    out->resize((size_t)size.QuadPart);
    DWORD got = 0;
    BOOL ok = out->empty() || ReadFile(f, out->data(), (DWORD)out->size(), &got, NULL);
    CloseHandle(f);
    return ok && got == out->size();
}

// A member path that stays inside the target folder, with backslashes; empty
// when it would leave it.
std::wstring safe_member_path(const std::wstring &name)
{
    std::wstring p = name;
    for (wchar_t &c : p)
        if (c == L'/') c = L'\\';
    // Refuses an empty name, a leading backslash (a rooted or UNC path) and a drive letter such as
    // "C:x" or "c:/x".
    if (p.empty() || p[0] == L'\\' || (p.size() > 1 && p[1] == L':')) return L"";
    size_t start = 0;
    // Checks each backslash-separated part for exactly "..", so "a/../b" becomes "a\..\b" and is
    // refused, while "..a" passes. The <= also checks the part after the last backslash.
    while (start <= p.size()) {
        size_t end = p.find(L'\\', start);
        if (end == std::wstring::npos) end = p.size();
        if (p.compare(start, end - start, L"..") == 0) return L"";
        start = end + 1;
    }
    return p;
}

// Creates each folder above the last backslash in path. Starting at 3 skips a drive root such as
// "C:\", and an existing folder counts as success, so a path ending in a backslash also makes that
// folder itself.
bool make_parents(const std::wstring &path)
{
    for (size_t i = 3; i < path.size(); i++) {
        if (path[i] != L'\\') continue;
        std::wstring part = path.substr(0, i);
        if (!CreateDirectoryW(part.c_str(), NULL) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return true;
}

// Negative window bits mean raw deflate with no zlib header, as ZIP stores it. One Z_FINISH call
// must reach the stream end and fill exactly out_len bytes, so a wrong stated size fails.
bool inflate_raw(const unsigned char *in, size_t in_len, std::vector<unsigned char> *out, size_t out_len)
{
    out->resize(out_len);
    z_stream z;
    memset(&z, 0, sizeof z);
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    z.next_in = (Bytef *)in;
    z.avail_in = (uInt)in_len;
    z.next_out = out->data();
    z.avail_out = (uInt)out_len;
    int r = inflate(&z, Z_FINISH);
    bool ok = (r == Z_STREAM_END) && z.total_out == out_len;
    inflateEnd(&z);
    return ok;
}

// Falls back to p unchanged when GetFullPathNameW fails or needs more than the 4096-character
// buffer.
std::wstring absolute(const std::wstring &p)
{
    wchar_t buf[4096];
    DWORD n = GetFullPathNameW(p.c_str(), 4096, buf, NULL);
    return (n && n < 4096) ? std::wstring(buf) : p;
}

int extract(const std::wstring &archive, const std::wstring &target)
{
    std::vector<unsigned char> zip;
    if (!read_all(archive, &zip)) {
        fail_msg("Error opening archive: Failed to open '%s'", record_utf8(archive.c_str()));
        return 1;
    }
    // End of central directory: the last signature within the final 64 KiB.
    size_t eocd = std::string::npos;
    if (zip.size() >= 22) {
        // The end record is 22 bytes plus a comment of at most 65535, so it cannot start more than
        // 65557 bytes before the end.
        size_t lowest = zip.size() > 65557 ? zip.size() - 65557 : 0;
        // The test against lowest comes before the decrement, so the scan stops there without
        // wrapping below zero.
        for (size_t i = zip.size() - 22;; i--) {
            if (u32(&zip[i]) == 0x06054b50) {
                eocd = i;
                break;
            }
            if (i == lowest) break;
        }
    }
    if (eocd == std::string::npos) {
        fail_msg("Error opening archive: %s", "Unrecognized archive format");
        return 1;
    }
    // Entry count at offset 10 and central directory start at offset 16 of the end record.
    size_t count = u16(&zip[eocd + 10]), cd = u32(&zip[eocd + 16]);
    std::wstring root = absolute(target);
    // Drops a trailing backslash so that out_path gets exactly one separator, e.g. "C:\out\" plus
    // "a" gives "C:\out\a".
    if (!root.empty() && root.back() == L'\\') root.pop_back();
    DWORD attr = GetFileAttributesW(root.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_DIRECTORY)) {
        fail_msg("could not chdir to '%s'", record_utf8(target.c_str()));
        return 1;
    }

    for (size_t n = 0; n < count; n++) {
        // 46 is the fixed size of a central directory header.
        if (cd + 46 > zip.size() || u32(&zip[cd]) != 0x02014b50) {
            fail_msg("Damaged archive: %s", "bad central directory");
            return 1;
        }
        const unsigned char *h = &zip[cd];
        unsigned flags = u16(h + 8), method = u16(h + 10);
        unsigned long crc = u32(h + 16);
        size_t csize = u32(h + 20), usize = u32(h + 24);
        size_t name_len = u16(h + 28), extra_len = u16(h + 30), comment_len = u16(h + 32);
        size_t local = u32(h + 42);
        if (cd + 46 + name_len > zip.size()) {
            fail_msg("Damaged archive: %s", "bad name");
            return 1;
        }
        std::string raw((const char *)h + 46, name_len);
        // cd moves past this entry before the name is judged, so a refused member's continue still
        // reaches the next entry.
        cd += 46 + name_len + extra_len + comment_len;

        // Flag bit 11 marks a UTF-8 name; otherwise the name is decoded with the OEM code page.
        UINT cp = (flags & 0x800) ? CP_UTF8 : CP_OEMCP;
        wchar_t wname[4096];
        int wn = MultiByteToWideChar(cp, 0, raw.data(), (int)raw.size(), wname, 4095);
        std::wstring name(wname, wn > 0 ? (size_t)wn : 0);
        std::wstring rel = safe_member_path(name);
        if (rel.empty()) {
            fail_msg("%s: Path contains '..' or is absolute", raw);
            continue;
        }
        std::wstring out_path = root + L"\\" + rel;
        // A name ending in a slash is a folder entry: only its folders are created and no data is
        // read.
        bool is_dir = out_path.back() == L'\\';
        if (is_dir) {
            out_path.pop_back();
            if (!make_parents(out_path + L"\\")) fail_msg("%s: Can't create directory", raw);
            continue;
        }

        if (local + 30 > zip.size() || u32(&zip[local]) != 0x04034b50) {
            fail_msg("Damaged archive: %s", "bad local header");
            return 1;
        }
        // The local header's own name and extra lengths, at 26 and 28, decide where the data
        // starts, since they may differ from the central copy.
        size_t data = local + 30 + u16(&zip[local + 26]) + u16(&zip[local + 28]);
        if (data + csize > zip.size()) {
            fail_msg("Damaged archive: %s", "truncated member");
            return 1;
        }
        std::vector<unsigned char> bytes;
        // A stored member is copied as is; one whose two sizes differ falls through to
        // unsupported.
        if (method == 0 && csize == usize) {
            bytes.assign(zip.begin() + data, zip.begin() + data + csize);
        } else if (method == 8) {
            if (!inflate_raw(&zip[data], csize, &bytes, usize)) {
                fail_msg("%s: Damaged compressed data", raw);
                return 1;
            }
        } else {
            fail_msg("%s: Unsupported compression", raw);
            continue;
        }
        // A CRC mismatch stops the whole run with 1, unlike a refused path, which only skips that
        // member.
        if (crc32(0, bytes.data(), (uInt)bytes.size()) != crc) {
            fail_msg("%s: ZIP bad CRC", raw);
            return 1;
        }
        if (!make_parents(out_path)) {
            fail_msg("%s: Can't create directory", raw);
            continue;
        }
        // CREATE_ALWAYS overwrites an existing file; nothing else in the folder is removed.
        HANDLE f = CreateFileW(out_path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        DWORD written = 0;
        bool ok = f != INVALID_HANDLE_VALUE &&
                  (bytes.empty() || (WriteFile(f, bytes.data(), (DWORD)bytes.size(), &written, NULL) &&
                                     written == bytes.size()));
        if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
        if (!ok) fail_msg("%s: Can't create file", raw);
    }
    return g_errors ? 1 : 0;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    // Recorded before parsing, so a test sees even a command line that is rejected below.
    record_append(record_basics());
    bool x = false;
    std::wstring archive, target = L".";
    for (int i = 1; i < argc; i++) {
        std::wstring a = argv[i];
        // Only options are accepted; a bare "-" or a plain word ends the run with 2.
        if (a.size() < 2 || a[0] != L'-') {
            fail_msg("unexpected argument %s", record_utf8(a.c_str()));
            return 2;
        }
        if (a == L"-C") {
            if (i + 1 >= argc) return 2;
            target = argv[++i];
            continue;
        }
        // Bundled letters: -x, -f FILE, -xf FILE.
        for (size_t k = 1; k < a.size(); k++) {
            if (a[k] == L'x') {
                x = true;
            } else if (a[k] == L'f' && i + 1 < argc) {
                archive = argv[++i];
            } else {
                fail_msg("unknown option %s", record_utf8(a.c_str()));
                return 2;
            }
        }
    }
    // Usage errors end with 2, while extract's own failures end with 1.
    if (!x || archive.empty()) {
        fail_msg("%s", "usage: tar -x -f <archive> -C <folder>");
        return 2;
    }
    return extract(archive, target);
}
