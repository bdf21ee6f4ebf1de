// Unpacking the payload: this program carries a small payload of its own as
// resource 300 (tests/toolchain/make_payloads.py). tar.exe is the real one in
// the prefix's system folder (libarchive's bsdtar, as Windows ships it); the
// scripted stand-in replaces it where a test needs a record of how it ran.
#include "main_window_test.h"

#include <string>
#include <vector>

namespace {

class Unpack : public MainWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowTest::SetUp());
        ASSERT_TRUE(env_real_tar_ready()) << "the prefix has not got the real tar.exe";
        g_job = create_job();
    }
    void TearDown() override
    {
        env_restore_tar();
        MainWindowTest::TearDown();
    }

    static std::string file(const std::wstring &path)
    {
        std::string s;
        return env_read_file(path, &s) ? s : std::string("<missing>");
    }
    static std::string tar_record() { return file(env_system_tar() + L".record"); }
};

TEST_F(Unpack, OverAnEarlierInstallReplacesMembersAndKeepsTheRest)
{
    std::wstring dir = env_scratch(L"unpack over é install");
    struct {
        const wchar_t *path;
        const char *bytes;
    } earlier[] = {
        {L"python\\python.exe", "old python"},
        {L"tools\\instalar_orvane.py", "old build script"},
        {L"private\\game\\default.xbe", "extracted from the ISO"},
        {L"build\\orvane-velden-completo-9\\orvane_recomp.exe", "built"},
        {L"src\\recomp\\gen\\part1.c", "generated code"},
        {L"saves\\slot1.sav", "a saved game"},
    };
    for (const auto &e : earlier) {
        std::wstring path = dir + L"\\" + e.path;
        ASSERT_TRUE(env_make_dirs(path.substr(0, path.rfind(L'\\'))));
        ASSERT_TRUE(env_write_file(path, e.bytes));
    }

    EXPECT_TRUE(unpack_payload(dir.c_str()));
    ui_pump();
    EXPECT_EQ(log_lines(), std::vector<std::wstring>{});

    EXPECT_EQ(file(dir + L"\\python\\python.exe"), "new python\n");
    EXPECT_EQ(file(dir + L"\\tools\\instalar_orvane.py"), "new build script\n");
    EXPECT_EQ(file(dir + L"\\work\\a\\b\\c\\deep.txt"), "deep member\n");
    EXPECT_EQ(file(dir + L"\\docs\\léame.txt"), "contenido en español\n");
    EXPECT_EQ(file(dir + L"\\blob.bin").size(), 1536u * 1024u);
    for (size_t i = 2; i < sizeof earlier / sizeof earlier[0]; i++)
        EXPECT_EQ(file(dir + L"\\" + earlier[i].path), earlier[i].bytes) << ui_utf8(earlier[i].path);
    EXPECT_FALSE(env_exists(dir + L"\\_instalador.zip"));
}

// Windows' own tar, by full path, run in the install folder and in the job.
// Its main() takes narrow arguments in the ANSI code page, so nothing but
// ASCII may reach it: the archive by its plain name, no folder argument.
TEST_F(Unpack, WindowsTarIsRunInTheFolderWithOnlyAsciiArguments)
{
    ASSERT_TRUE(env_place_scripted_tar());
    std::wstring dir = env_scratch(L"unpack \u0141\u00f3d\u017a \u20ac");
    EXPECT_TRUE(unpack_payload(dir.c_str()));
    ui_pump();
    EXPECT_EQ(log_lines(), std::vector<std::wstring>{});
    EXPECT_EQ(file(dir + L"\\python\\python.exe"), "new python\n");

    std::string r = tar_record();
    EXPECT_NE(r.find("cmdline=\"" + ui_utf8(env_system_tar()) + "\" -xf _instalador.zip\n"), std::string::npos) << r;
    EXPECT_NE(r.find("cwd=" + ui_utf8(dir) + "\n"), std::string::npos) << r;
    EXPECT_NE(r.find("in_job=1\n"), std::string::npos) << r;
}

TEST_F(Unpack, ALeftoverArchiveIsReplacedThenRemoved)
{
    std::wstring dir = env_scratch(L"unpack-leftover");
    ASSERT_TRUE(env_write_file(dir + L"\\_instalador.zip", "half an archive from an interrupted attempt"));
    EXPECT_TRUE(unpack_payload(dir.c_str()));
    ui_pump();
    EXPECT_EQ(log_lines(), std::vector<std::wstring>{});
    EXPECT_EQ(file(dir + L"\\python\\python.exe"), "new python\n");
    EXPECT_FALSE(env_exists(dir + L"\\_instalador.zip"));
}

// A tar.exe that cannot start is named, with the Windows error: never a
// "code -1" without a cause.
TEST_F(Unpack, WithoutTarItNamesTheProgramAndTheErrorAndLeavesNoArchive)
{
    ASSERT_TRUE(env_hide_tar());
    const std::wstring tar = env_system_tar();
    struct {
        UiLanguage lang;
        std::wstring line;
    } cases[] = {
        {UI_EN, L"Could not start " + tar + L" (Windows error 2)."},
        {UI_ES, L"No se pudo iniciar " + tar + L" (error de Windows 2)."},
    };
    for (const auto &c : cases) {
        g_lang = c.lang;
        SetWindowTextW(g_log, L"");
        std::wstring dir = env_scratch(L"unpack-no-tar");
        EXPECT_FALSE(unpack_payload(dir.c_str()));
        ui_pump();
        EXPECT_EQ(log_lines(), std::vector<std::wstring>{c.line});
        EXPECT_FALSE(env_exists(dir + L"\\_instalador.zip"));
    }
}

TEST_F(Unpack, TarsOwnErrorsReachTheLogBeforeItsExitCode)
{
    std::wstring dir = env_scratch(L"unpack-tar-fails");
    // A folder of the player's where the build script has to go (tar removes
    // an empty one).
    ASSERT_TRUE(env_make_dirs(dir + L"\\tools\\instalar_orvane.py"));
    ASSERT_TRUE(env_write_file(dir + L"\\tools\\instalar_orvane.py\\mine.txt", "mine"));
    EXPECT_FALSE(unpack_payload(dir.c_str()));
    ui_pump();
    // bsdtar names the member, then says it goes on, and ends with 1.
    std::vector<std::wstring> lines = log_lines();
    ASSERT_EQ(lines.size(), 3u) << joined(lines);
    EXPECT_EQ(lines[0].find(L"tools/instalar_orvane.py: "), 0u) << joined(lines);
    EXPECT_EQ(lines[1], L"tar.exe: Error exit delayed from previous errors.");
    EXPECT_EQ(lines[2], L"Unpacking failed (tar.exe, code 1).");
    EXPECT_FALSE(env_exists(dir + L"\\_instalador.zip"));
    EXPECT_EQ(file(dir + L"\\python\\python.exe"), "new python\n"); // what tar wrote stays
}

// Whether a link can be opened as itself here, as Windows does with
// FILE_FLAG_OPEN_REPARSE_POINT (the handle then reports the reparse point).
bool opens_link_itself(const std::wstring &link)
{
    HANDLE h = CreateFileW(link.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           NULL, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool itself = GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    CloseHandle(h);
    return itself;
}

// A link left at the archive's name: the archive never goes through it, so
// a file outside the folder is neither overwritten nor created.
TEST_F(Unpack, ALinkAtTheArchiveNameIsRemovedNotFollowed)
{
    std::wstring top = env_scratch(L"unpack-link");
    std::wstring dir = top + L"\\install", outside = top + L"\\outside";
    ASSERT_TRUE(env_make_dirs(dir));
    ASSERT_TRUE(env_make_dirs(outside));
    struct {
        const char *what;
        std::wstring target;
        const char *content; // NULL: the target does not exist and must not come to
    } cases[] = {
        {"link to a file", outside + L"\\precious.txt", "the user's own file"},
        {"dangling link", outside + L"\\made-through-the-link.zip", NULL},
    };
    for (const auto &c : cases) {
        SetWindowTextW(g_log, L"");
        if (c.content) ASSERT_TRUE(env_write_file(c.target, c.content));
        std::wstring zip = dir + L"\\_instalador.zip";
        ASSERT_TRUE(env_make_unix_link(zip, c.target)) << c.what;
        bool opens_links = opens_link_itself(zip);
        BOOL ok = unpack_payload(dir.c_str());
        ui_pump();
        EXPECT_EQ(file(c.target), c.content ? c.content : "<missing>") << c.what << ": written through the link";
        if (opens_links) { // Windows: the link goes, the archive is made new
            EXPECT_TRUE(ok) << c.what;
            EXPECT_EQ(log_lines(), std::vector<std::wstring>{}) << c.what;
            EXPECT_EQ(file(dir + L"\\python\\python.exe"), "new python\n") << c.what;
            EXPECT_FALSE(env_exists(zip)) << c.what;
        } else { // this Wine can only reach the target: the link stays, nothing is written
            printf("note: this Wine opens a link's target, not the link; the link is left in place\n");
            EXPECT_FALSE(ok) << c.what;
            EXPECT_EQ(log_lines(), std::vector<std::wstring>{L"Cannot write to " + dir}) << c.what;
        }
        env_remove_unix_link(zip);
    }
}

TEST_F(Unpack, AnArchiveThatCannotBeCreatedNamesTheFolder)
{
    ASSERT_TRUE(env_place_scripted_tar()); // its record shows that it never ran
    std::wstring dir = env_scratch(L"unpack-blocked");
    ASSERT_TRUE(env_make_dirs(dir + L"\\_instalador.zip"));
    EXPECT_FALSE(unpack_payload(dir.c_str()));
    ui_pump();
    EXPECT_EQ(log_lines(), std::vector<std::wstring>{L"Cannot write to " + dir});
    EXPECT_EQ(tar_record(), "<missing>");
}

TEST_F(Unpack, AFullDiskIsNoticedAndThePartialArchiveDeleted)
{
    // A 512 KiB drive (the small_drive fixture); the payload is 1.5 MB.
    ASSERT_TRUE(env_place_scripted_tar()); // its record shows that it never ran
    std::wstring root = std::wstring(TC_SMALL_DRIVE) + L"\\";
    ASSERT_TRUE(env_is_dir(root)) << "the small test drive is not there";
    std::wstring dir = root + L"full";
    env_remove_tree(dir);
    ASSERT_TRUE(env_make_dirs(dir));

    EXPECT_FALSE(unpack_payload(dir.c_str()));
    ui_pump();
    EXPECT_EQ(log_lines(), std::vector<std::wstring>{L"Cannot write to " + dir});
    EXPECT_FALSE(env_exists(dir + L"\\_instalador.zip"));
    EXPECT_EQ(tar_record(), "<missing>");
    env_remove_tree(dir);
}

// The stand-in itself must refuse what Windows' tar refuses, or the tests
// above would trust an unpacker that writes outside the install folder.
TEST(TarStandin, RefusesMembersThatLeaveTheFolderAndUnpacksTheRest)
{
    std::wstring top = env_scratch(L"tar-escape");
    std::wstring dir = top + L"\\inside\\target";
    ASSERT_TRUE(env_make_dirs(dir));
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(ui_start(env_bin_dir() + L"\\standin_tar_scripted.exe",
                         L"-xf \"" + std::wstring(TC_PAYLOADS_DIR) + L"\\escape.zip\" -C \"" + dir + L"\"", &pi));
    DWORD code = 0;
    EXPECT_TRUE(ui_wait_exit(pi.hProcess, 30000, &code));
    ui_kill(&pi);
    EXPECT_EQ(code, 1u);
    EXPECT_TRUE(env_exists(dir + L"\\ok.txt"));
    EXPECT_TRUE(env_exists(dir + L"\\last.txt"));
    for (const wchar_t *p : {L"\\inside\\outside1.txt", L"\\inside\\outside2.txt"})
        EXPECT_FALSE(env_exists(top + p)) << ui_utf8(p);
    EXPECT_FALSE(env_exists(L"C:\\outside3.txt"));
    EXPECT_FALSE(env_exists(L"C:\\outside4.txt"));
}

} // namespace
