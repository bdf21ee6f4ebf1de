// The checks of the Install button that come before anything is created: the
// payload's longest member read from its central directory, the folder too
// deep for Windows' paths, and the folder that a cloud service syncs. This
// program carries the demo payload as resource 300.
#include "main_window_test.h"

#include <strsafe.h>

#include <string>
#include <vector>

namespace {

// ---- archives made byte by byte ----------------------------------------------------------

struct Member {
    std::string name; // bytes as stored
    bool utf8;        // general-purpose flag bit 11
};

void put16(std::string &s, unsigned v)
{
    s += (char)(v & 0xFF);
    s += (char)((v >> 8) & 0xFF);
}

void put32(std::string &s, unsigned v)
{
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

// A central directory at offset 0 (its readers need no local headers) and the
// end record, with a comment.
std::string zip_of(const std::vector<Member> &members, const std::string &comment = "")
{
    std::string dir;
    for (const Member &m : members) {
        put32(dir, 0x02014b50);
        put16(dir, 20), put16(dir, 20), put16(dir, m.utf8 ? 0x0800 : 0), put16(dir, 8);
        put32(dir, 0), put32(dir, 0), put32(dir, 0), put32(dir, 0);
        put16(dir, (unsigned)m.name.size()), put16(dir, 0), put16(dir, 0), put16(dir, 0), put16(dir, 0);
        put32(dir, 0), put32(dir, 0);
        dir += m.name;
    }
    std::string end;
    put32(end, 0x06054b50);
    put16(end, 0), put16(end, 0), put16(end, (unsigned)members.size()), put16(end, (unsigned)members.size());
    put32(end, (unsigned)dir.size()), put32(end, 0);
    put16(end, (unsigned)comment.size());
    return dir + end + comment;
}

size_t longest(const std::string &zip)
{
    // A copy of exactly its size: a read past the end is a read outside the buffer.
    std::vector<BYTE> bytes(zip.begin(), zip.end());
    return zip_longest_name(bytes.empty() ? NULL : bytes.data(), bytes.size());
}

const std::vector<Member> k_members = {{"python/python.exe", false}, {"tools/instalar_orvane.py", false}, {"a", false}};

TEST(PayloadNames, LongestNameOfTheCentralDirectory)
{
    const std::string good = zip_of(k_members);
    const size_t end_at = good.size() - 22;
    auto patched = [&](size_t at, unsigned v, int width) {
        std::string z = good;
        for (int i = 0; i < width; i++) z[at + i] = (char)((v >> (8 * i)) & 0xFF);
        return z;
    };
    const struct {
        const char *what;
        std::string zip;
        size_t expected;
    } cases[] = {
        {"plain names", good, 24},
        {"a comment after the end record", zip_of(k_members, std::string(300, 'c')), 24},
        // é is two bytes, one UTF-16 unit; 𝄞 is four bytes, two units.
        {"UTF-8 names count UTF-16 units",
         zip_of({{"Jugar \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9.exe", true}, {"\xf0\x9d\x84\x9e\xf0\x9d\x84\x9e", true}}), 14},
        {"names without the UTF-8 flag count bytes", zip_of({{"Jugar \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9.exe", false}}),
         18},
        {"no members", zip_of({}), 0},
        {"empty", std::string(), 0},
        {"shorter than an end record", good.substr(good.size() - 21), 0},
        {"end record cut", good.substr(0, good.size() - 1), 0},
        {"comment longer than the archive", patched(end_at + 20, 5, 2), 0},
        {"directory offset past the end", patched(end_at + 16, 0x7FFFFFF0, 4), 0},
        {"directory size past the end record", patched(end_at + 12, (unsigned)end_at + 1, 4), 0},
        {"more members than the directory holds", patched(end_at + 10, 4, 2), 0},
        {"a name running past the directory", patched(28, 0xFFFF, 2), 0},
        {"an extra field running past the directory", patched(30, 0xFFFF, 2), 0},
        {"an entry without its signature", patched(0, 0x12345678, 4), 0},
        {"ZIP64 member count", patched(end_at + 10, 0xFFFF, 2), 0},
        {"ZIP64 directory offset", patched(end_at + 16, 0xFFFFFFFF, 4), 0},
        {"ZIP64 directory size", patched(end_at + 12, 0xFFFFFFFF, 4), 0},
        {"not an archive", std::string(70000, 'x'), 0},
    };
    for (const auto &c : cases) EXPECT_EQ(longest(c.zip), c.expected) << c.what;
}

// The real member list: the longest relative path of the files packed.
size_t longest_below(const std::wstring &top, const std::wstring &rel)
{
    size_t best = 0;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((top + (rel.empty() ? L"" : L"\\" + rel) + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return 0;
    do {
        std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        std::wstring path = rel.empty() ? name : rel + L"\\" + name;
        best = std::max(best, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? longest_below(top, path) : path.size());
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return best;
}

TEST(PayloadNames, TheEmbeddedPayloadsLongestMemberIsItsLongestFile)
{
    size_t staged = longest_below(DEMO_STAGE, L"");
    ASSERT_GT(staged, 0u) << "nothing staged in " << ui_utf8(DEMO_STAGE);
    EXPECT_EQ(payload_longest_member(), staged);
}

TEST(FolderDepth, CharactersTooManyAreCountedFromTheLongestPath)
{
    const struct {
        size_t folder, member, margin, excess;
    } cases[] = {
        {100, 100, 58, 0}, // 259 characters: the longest path Windows takes
        {101, 100, 58, 1},  {99, 100, 58, 0}, {3, 0, 0, 0},
        {300, 24, 70, 136}, {0, 300, 0, 42},
    };
    for (const auto &c : cases)
        EXPECT_EQ(depth_excess(c.folder, c.member, c.margin), c.excess) << c.folder << " " << c.member << " " << c.margin;
}

// ---- through the Install button -------------------------------------------------------

const wchar_t *const k_suggested = L"C:\\Games\\Quelmar Orvane PC"; // this Wine has no user Programs folder

std::wstring synced_question()
{
    return std::wstring(L"The folder is inside OneDrive or another folder synced with the cloud. Syncing the thousands "
                        L"of files of the build slows it down and can make it fail. Better the default folder:\n") +
           k_suggested + L"\nContinue anyway?";
}

std::wstring too_deep(size_t excess)
{
    return L"The folder is too deep: with the game's files and its build below it, some paths would pass Windows' "
           L"limit of 260 characters. Characters too many: " +
           std::to_wstring(excess) + L". Choose a shorter folder, for example the default one:\n" + k_suggested;
}

const wchar_t *const k_sync_vars[] = {L"OneDrive", L"OneDriveConsumer", L"OneDriveCommercial"};

class Preflight : public MainWindowTest {
protected:
    std::wstring scratch, iso;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowTest::SetUp());
        for (const wchar_t *v : k_sync_vars) SetEnvironmentVariableW(v, NULL);
        scratch = env_scratch(L"preflight");
        iso = scratch + L"\\game.iso";
        ASSERT_TRUE(env_write_file(iso, "iso"));
        SetWindowTextW(g_iso, iso.c_str());
        SetWindowTextW(g_log, L"old log");
    }

    void TearDown() override
    {
        for (const wchar_t *v : k_sync_vars) SetEnvironmentVariableW(v, NULL);
        MainWindowTest::TearDown();
    }

    // Presses Install for folder; the box it shows is answered with answer.
    // False when no box came (the attempt then started).
    static bool press_install(const std::wstring &folder, int answer, ui_msgbox *box)
    {
        SetWindowTextW(g_dir, folder.c_str());
        HANDLE answered;
        ui_answer_later(GetCurrentProcessId(), answer, box, &answered);
        SendMessageW(g_wnd, WM_COMMAND, MAKEWPARAM(ID_GO, BN_CLICKED), (LPARAM)g_go);
        bool seen = WaitForSingleObject(answered, 5000) == WAIT_OBJECT_0;
        CloseHandle(answered);
        return seen;
    }

    static void expect_ready_untouched()
    {
        ui_pump();
        EXPECT_EQ(g_busy, 0);
        EXPECT_EQ(ui_text(g_go), L"Install");
        EXPECT_TRUE(IsWindowEnabled(g_dir));
        EXPECT_EQ(ui_text(g_log), L"old log");
        EXPECT_EQ(ui_text(g_status), L"Pick your ISO and press Install.");
    }
};

// Folders around the limit, with this payload's real longest member: those
// that fit go on to the next check (the cloud question, answered No, so that
// nothing starts), the others are refused with the count.
TEST_F(Preflight, AFolderTooDeepIsRefusedWithTheCountAndNothingIsCreated)
{
    const size_t member = payload_longest_member();
    ASSERT_GT(member, 0u);
    const size_t fits = 259 - 1 - member - BUILD_DEPTH_MARGIN; // the longest folder that fits
    SetEnvironmentVariableW(L"OneDrive", scratch.c_str());
    const std::wstring base = scratch + L"\\d";
    ASSERT_LT(base.size() + 2, fits);
    const struct {
        const char *what;
        size_t length;
        size_t excess; // 0: accepted
    } cases[] = {
        {"one under", fits - 1, 0}, {"at the limit", fits, 0}, {"one over", fits + 1, 1}, {"forty over", fits + 40, 40},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring folder = base + L"\\" + std::wstring(c.length - base.size() - 1, L'x');
        ASSERT_EQ(folder.size(), c.length);
        ui_msgbox box;
        ASSERT_TRUE(press_install(folder, c.excess ? IDOK : IDNO, &box));
        if (c.excess) {
            EXPECT_EQ(box.text, too_deep(c.excess));
            EXPECT_EQ(box.icon, MB_ICONWARNING);
            EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
        } else {
            EXPECT_EQ(box.text, synced_question());
        }
        EXPECT_EQ(box.caption, APP_NAME);
        expect_ready_untouched();
        EXPECT_FALSE(env_exists(base));
    }
}

// ---- past the checks: the install sequence's own refusal of a cut path -----------------

// base, then folders of at most 150 characters, to exactly length characters.
std::wstring folder_of_length(const std::wstring &base, size_t length)
{
    std::wstring d = base;
    while (d.size() < length) {
        size_t left = length - d.size();
        d += L"\\" + std::wstring(left >= 153 ? 150 : left - 1, L'L');
    }
    return d;
}

// The depth check at Install refuses such a folder long before this; the
// sequence itself still never acts on a path cut to fit. Install paths hold
// 1,023 characters: a folder of 1,008 fits, but its copy of the payload
// archive (<folder>\_instalador.zip, 1,024) would not, nor would its marker or
// log. The whole sequence, run on such a folder as the worker runs it, stops
// at the archive with the message that step has, and nothing is made under a
// name cut to fit.
TEST_F(Preflight, TheSequenceRefusesAFolderTooLongForThePayloadArchiveAndMakesNothingUnderACutName)
{
    std::wstring dir = folder_of_length(scratch, 1008);
    ASSERT_EQ(dir.size(), 1008u);
    StringCchCopyW(g_dir_path, PATH_CAP, dir.c_str());
    StringCchCopyW(g_iso_path, PATH_CAP, iso.c_str());
    set_enabled(FALSE);
    g_busy = 1;
    ASSERT_TRUE(as_worker([] { worker(NULL); }));
    ASSERT_TRUE(ui_wait_until([] { return g_busy == 0; }, 10000));
    EXPECT_EQ(ui_text(g_go), L"Retry");
    std::vector<std::wstring> lines = log_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), L"Cannot write to " + dir) << joined(lines);
    // The folder itself was made (a refusal of the installer's own, not of
    // Windows), and it is empty: no archive, marker or log under a cut name.
    ASSERT_TRUE(env_is_dir(dir));
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::vector<std::wstring> names;
    do {
        if (wcscmp(fd.cFileName, L".") && wcscmp(fd.cFileName, L"..")) names.push_back(fd.cFileName);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    EXPECT_TRUE(names.empty()) << ui_utf8(names.front());
}

TEST_F(Preflight, AFolderInOneDriveIsAskedAboutWithNoTheDefault)
{
    const std::wstring cloud = scratch + L"\\Cloud\\OneDrive";
    const struct {
        const char *what;
        const wchar_t *variable;
        std::wstring value;
        std::wstring folder;
        bool asked;
    } cases[] = {
        {"below", L"OneDrive", cloud, cloud + L"\\Games\\Orvane", true},
        {"the folder itself", L"OneDrive", cloud, cloud, true},
        {"letter case differs", L"OneDrive", cloud, scratch + L"\\CLOUD\\onedrive\\Orvane", true},
        {"variable ends in a backslash", L"OneDrive", cloud + L"\\", cloud + L"\\Orvane", true},
        {"consumer account", L"OneDriveConsumer", cloud, cloud + L"\\Orvane", true},
        {"work account", L"OneDriveCommercial", cloud, cloud + L"\\Orvane", true},
        {"a name that only begins alike", L"OneDrive", cloud, cloud + L"X\\Orvane", false},
        {"beside it", L"OneDrive", cloud, scratch + L"\\Cloud\\Games", false},
        {"above it", L"OneDrive", cloud, scratch + L"\\Cloud", false},
        {"an empty variable", L"OneDrive", L"", cloud + L"\\Orvane", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const wchar_t *v : k_sync_vars) SetEnvironmentVariableW(v, NULL);
        SetEnvironmentVariableW(c.variable, c.value.c_str());
        wchar_t text[2400] = L"";
        EXPECT_EQ(folder_is_synced(c.folder.c_str(), text, capacity_of(text)) != FALSE, c.asked);
        if (!c.asked) continue;
        EXPECT_EQ(text, synced_question());
        ui_msgbox box;
        ASSERT_TRUE(press_install(c.folder, IDNO, &box));
        EXPECT_EQ(box.text, synced_question());
        EXPECT_EQ(box.icon, MB_ICONWARNING);
        EXPECT_EQ(box.buttons, (std::vector<int>{IDYES, IDNO}));
        EXPECT_EQ(box.default_button, IDNO);
        expect_ready_untouched();
        EXPECT_FALSE(env_exists(scratch + L"\\Cloud")) << "No created something";
    }
}

// ---- folders marked by a cloud service -------------------------------------------------------
// This Wine never marks a folder as a cloud file: the look-up of the folders
// is answered by a spy in this program's import table.

struct import_patch {
    void **slot = NULL;
    void *old = NULL;
    import_patch(const char *dll, const char *name, void *fn)
    {
        BYTE *base = (BYTE *)GetModuleHandleW(NULL);
        IMAGE_NT_HEADERS *nt = (IMAGE_NT_HEADERS *)(base + ((IMAGE_DOS_HEADER *)base)->e_lfanew);
        IMAGE_DATA_DIRECTORY imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        for (IMAGE_IMPORT_DESCRIPTOR *d = (IMAGE_IMPORT_DESCRIPTOR *)(base + imports.VirtualAddress); d->Name && !slot;
             d++) {
            if (_stricmp((const char *)(base + d->Name), dll) != 0) continue;
            IMAGE_THUNK_DATA *names = (IMAGE_THUNK_DATA *)(base + d->OriginalFirstThunk);
            IMAGE_THUNK_DATA *slots = (IMAGE_THUNK_DATA *)(base + d->FirstThunk);
            for (; names->u1.AddressOfData; names++, slots++) {
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
                IMAGE_IMPORT_BY_NAME *by_name = (IMAGE_IMPORT_BY_NAME *)(base + names->u1.AddressOfData);
                if (strcmp((const char *)by_name->Name, name) == 0) slot = (void **)&slots->u1.Function;
            }
        }
        old = slot ? *slot : NULL;
        if (slot) put(fn);
    }
    ~import_patch()
    {
        if (slot) put(old);
    }
    void put(void *fn)
    {
        DWORD prot;
        VirtualProtect(slot, sizeof fn, PAGE_READWRITE, &prot);
        *slot = fn;
        VirtualProtect(slot, sizeof fn, prot, &prot);
    }
};

std::wstring g_marked;         // the folder the spy reports as a cloud folder
DWORD g_marked_attributes;     // what it reports for it
DWORD g_marked_tag;            // and its reparse tag
decltype(&FindFirstFileW) g_real_find;

HANDLE WINAPI spy_find(LPCWSTR name, LPWIN32_FIND_DATAW fd)
{
    HANDLE h = g_real_find(name, fd);
    if (h != INVALID_HANDLE_VALUE && _wcsicmp(name, g_marked.c_str()) == 0) {
        fd->dwFileAttributes |= g_marked_attributes;
        fd->dwReserved0 = g_marked_tag;
    }
    return h;
}

TEST_F(Preflight, AFolderBelowACloudFileFolderIsAskedAbout)
{
    import_patch patch("kernel32.dll", "FindFirstFileW", (void *)spy_find);
    ASSERT_TRUE(patch.slot != NULL);
    g_real_find = (decltype(&FindFirstFileW))patch.old;
    const std::wstring cloud = scratch + L"\\Synced";
    ASSERT_TRUE(env_make_dirs(cloud + L"\\Sub"));
    const DWORD reparse = FILE_ATTRIBUTE_REPARSE_POINT;
    const struct {
        const char *what;
        DWORD attributes, tag;
        std::wstring folder;
        bool asked;
    } cases[] = {
        {"recall on data access, folder below", 0x00400000, 0, cloud + L"\\Sub\\New\\Orvane", true},
        {"recall on open, the folder itself", 0x00040000, 0, cloud, true},
        {"cloud reparse tag", reparse, 0x9000001A, cloud + L"\\Orvane", true},
        {"numbered cloud reparse tag", reparse, 0x9000601A, cloud + L"\\Sub", true},
        {"symbolic link", reparse, 0xA000000C, cloud + L"\\Orvane", false},
        {"cloud tag without the reparse attribute", 0, 0x9000001A, cloud + L"\\Orvane", false},
        {"an ordinary folder", 0, 0, cloud + L"\\Orvane", false},
        {"beside the marked folder", 0x00400000, 0, scratch + L"\\SyncedX\\Orvane", false},
    };
    for (const auto &c : cases) {
        g_marked = cloud;
        g_marked_attributes = c.attributes;
        g_marked_tag = c.tag;
        wchar_t text[2400] = L"";
        EXPECT_EQ(folder_is_synced(c.folder.c_str(), text, capacity_of(text)) != FALSE, c.asked) << c.what;
        if (c.asked) EXPECT_EQ(text, synced_question()) << c.what;
    }
    g_marked.clear();
}

} // namespace
