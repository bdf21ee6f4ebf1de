// The payload producer's archive through Windows' real tar.exe (libarchive's
// bsdtar in the prefix's system folder). This program carries as resource 300
// what tools/hacer_payload_setup.py made of a fixture repository (accented,
// "€" and Ł names, blanks, deep folders, an executable script, an empty file;
// tests/toolchain/make_roundtrip_payload.py), or, built with
// ROUNDTRIP_DAMAGED, the same archive with one member's data damaged.
#include "main_window_test.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

class RoundTrip : public MainWindowTest {
protected:
    std::wstring dir;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowTest::SetUp());
        ASSERT_TRUE(env_real_tar_ready()) << "the prefix has not got the real tar.exe";
        g_job = create_job();
        dir = env_scratch(L"roundtrip") + L"\\Quelmar Orvane PC";
        ASSERT_TRUE(env_make_dirs(dir));
    }
};

#ifndef ROUNDTRIP_DAMAGED

struct Member {
    std::string name, bytes;
};

// The producer's members as Python's own ZIP reader gave them: "name<TAB>hex".
std::vector<Member> producer_members()
{
    std::string text;
    EXPECT_TRUE(env_read_file(std::wstring(TC_PAYLOADS_DIR) + L"\\roundtrip.members", &text));
    std::vector<Member> members;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos), tab = text.find('\t', pos);
        if (end == std::string::npos || tab == std::string::npos || tab > end) break;
        Member m;
        m.name = text.substr(pos, tab - pos);
        for (size_t i = tab + 1; i + 1 < end; i += 2) m.bytes += (char)std::stoi(text.substr(i, 2), nullptr, 16);
        members.push_back(m);
        pos = end + 1;
    }
    return members;
}

// Every file and folder below root, as "a/b/c" in UTF-8.
void list_tree(const std::wstring &root, const std::wstring &rel, std::set<std::string> *files,
               std::set<std::string> *dirs)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((root + (rel.empty() ? L"" : L"\\" + rel) + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        std::wstring path = rel.empty() ? name : rel + L"\\" + name;
        std::string shown = ui_utf8(path);
        std::replace(shown.begin(), shown.end(), '\\', '/');
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            dirs->insert(shown);
            list_tree(root, path, files, dirs);
        } else {
            files->insert(shown);
        }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

std::wstring member_path(const std::wstring &dir, const std::string &name)
{
    std::wstring w = ui_wide(name);
    std::replace(w.begin(), w.end(), L'/', L'\\');
    return dir + L"\\" + w;
}

// Twice into the same folder: the second time tar has to replace every file,
// which it cannot do to one it made read-only.
TEST_F(RoundTrip, TheProducersArchiveUnpacksToExactlyItsMembersTwice)
{
    std::vector<Member> members = producer_members();
    ASSERT_GT(members.size(), 30u);
    for (int round = 1; round <= 2; round++) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(unpack_payload(dir.c_str()));
        ui_pump();
        EXPECT_EQ(log_lines(), std::vector<std::wstring>{});
    }

    std::set<std::string> files, dirs, want_files, want_dirs;
    list_tree(dir, L"", &files, &dirs);
    for (const Member &m : members) {
        want_files.insert(m.name);
        for (size_t slash = m.name.find('/'); slash != std::string::npos; slash = m.name.find('/', slash + 1))
            want_dirs.insert(m.name.substr(0, slash));
    }
    EXPECT_EQ(files, want_files);
    EXPECT_EQ(dirs, want_dirs);

    for (const Member &m : members) {
        std::wstring path = member_path(dir, m.name);
        std::string bytes;
        EXPECT_TRUE(env_read_file(path, &bytes)) << m.name;
        EXPECT_TRUE(bytes == m.bytes) << m.name << ": " << bytes.size() << " bytes, the producer's "
                                      << m.bytes.size();
        DWORD attr = GetFileAttributesW(path.c_str());
        EXPECT_FALSE(attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_READONLY)) << m.name;
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
        EXPECT_NE(f, INVALID_HANDLE_VALUE) << m.name << " cannot be written (error " << GetLastError() << ")";
        if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    }
}

#else

// tar's complaint about the member is a child's output line of the install
// log, then tar's own last word, then the unpack message.
TEST_F(RoundTrip, ADamagedMemberFailsWithTarsComplaintInTheInstallLog)
{
    log_open(dir.c_str());
    EXPECT_FALSE(unpack_payload(dir.c_str()));
    log_close();
    ui_pump();
    std::vector<std::wstring> lines = log_lines();
    ASSERT_EQ(lines.size(), 3u) << joined(lines);
    EXPECT_EQ(lines[0].find(L"docs/manual largo.txt: "), 0u) << joined(lines);
    EXPECT_EQ(lines[1], L"tar.exe: Error exit delayed from previous errors.");
    EXPECT_EQ(lines[2], L"Unpacking failed (tar.exe, code 1).");

    std::string log;
    ASSERT_TRUE(env_read_file(dir + L"\\instalacion.log", &log));
    std::string expected;
    for (const std::wstring &l : lines) expected += ui_utf8(l) + "\r\n";
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(env_exists(dir + L"\\_instalador.zip"));
}

#endif

} // namespace
