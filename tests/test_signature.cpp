// The Microsoft signature check: which signatures pass, the lock it hands
// out, and the two command-line modes run as separate processes.
//
// The signed files are copies of the bootstrapper stand-in, signed on the
// build host by a throw-away CA (tests/toolchain/sign_variants.py). This
// Wine's WinVerifyTrust checks the file's hash and reports the signer but does
// not insist on a trusted root, so a file signed under an untrusted root
// cannot be told apart here: on Windows those files would all be refused, and
// "microsoft.exe" passes only because of that gap. What is tested is
// everything this Wine can show: the hash, the signer's exact name, the lock.
#include "setup_orvane.h"

#include "test_env.h"

#include <gtest/gtest.h>

#include <string>
#include <wctype.h>

namespace {

std::wstring signed_copy(const std::wstring &dir, const wchar_t *variant, const std::wstring &as = L"")
{
    std::wstring to = dir + L"\\" + (as.empty() ? std::wstring(variant) : as);
    EXPECT_TRUE(env_copy_file(std::wstring(TC_SIGNED_DIR) + L"\\" + variant, to)) << ui_utf8(variant);
    return to;
}

bool can_open(const std::wstring &path, DWORD access)
{
    HANDLE h = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                           OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

TEST(Signature, OnlyTheExactNameMicrosoftCorporationWithAnIntactFilePasses)
{
    std::wstring dir = env_scratch(L"signature-names");
    struct {
        const wchar_t *variant;
        bool passes;
    } cases[] = {
        {L"microsoft.exe", true},       // "Microsoft Corporation"
        {L"microsoft_case.exe", false}, // "Microsoft corporation"
        {L"microsoft_nul.exe", false},  // "Microsoft Corporation", a NUL, "Evil Inc"
        {L"other.exe", false},          // "Other Corp"
        {L"unsigned.exe", false},
        {L"tampered.exe", false}, // one byte of code changed after signing
    };
    for (const auto &c : cases) {
        std::wstring file = signed_copy(dir, c.variant);
        EXPECT_EQ(signed_by_microsoft(file.c_str()) != FALSE, c.passes) << ui_utf8(c.variant);
        HANDLE lock = hold_if_microsoft(file.c_str());
        EXPECT_EQ(lock != INVALID_HANDLE_VALUE, c.passes) << ui_utf8(c.variant);
        if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
        // A refusal leaves nothing open.
        EXPECT_TRUE(can_open(file, GENERIC_WRITE)) << ui_utf8(c.variant);
    }
    std::wstring missing = dir + L"\\missing.exe";
    EXPECT_FALSE(signed_by_microsoft(missing.c_str()));
    EXPECT_EQ(hold_if_microsoft(missing.c_str()), INVALID_HANDLE_VALUE);
}

TEST(Signature, TheLockKeepsTheFileAsItIsButLetsItBeReadAndRun)
{
    std::wstring dir = env_scratch(L"signature-lock");
    std::wstring file = signed_copy(dir, L"microsoft.exe");
    HANDLE lock = hold_if_microsoft(file.c_str());
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);

    EXPECT_FALSE(can_open(file, GENERIC_WRITE));
    EXPECT_FALSE(DeleteFileW(file.c_str()));
    EXPECT_FALSE(MoveFileW(file.c_str(), (dir + L"\\moved.exe").c_str()));
    EXPECT_FALSE(env_copy_file(signed_copy(dir, L"unsigned.exe"), file)); // no replacing it either
    EXPECT_TRUE(can_open(file, GENERIC_READ));

    std::wstring record = dir + L"\\run.record";
    std::wstring env = env_block_with({{L"ORVANE_BOOT_RECORD", record.c_str()}, {L"ORVANE_BOOT_EXIT", L"7"}});
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(ui_start(file, L"", &pi, NULL, env.c_str()));
    DWORD code = 0;
    EXPECT_TRUE(ui_wait_exit(pi.hProcess, 30000, &code));
    ui_kill(&pi);
    EXPECT_EQ(code, 7u);

    CloseHandle(lock);
    EXPECT_TRUE(DeleteFileW(file.c_str()));
}

// The lock must hold the file that was named: a link at that name, or a
// folder link on the way to it, could point the check at one file and the
// start at another.
TEST(Signature, ALinkIsRefusedEvenToASignedFile)
{
    std::wstring dir = env_scratch(L"signature-links");
    std::wstring real = dir + L"\\real";
    ASSERT_TRUE(env_make_dirs(real));
    std::wstring file = signed_copy(real, L"microsoft.exe");
    std::wstring file_link = dir + L"\\linked.exe", dir_link = dir + L"\\through";
    ASSERT_TRUE(env_make_unix_link(file_link, file));
    ASSERT_TRUE(env_make_unix_link(dir_link, real));
    for (const std::wstring &path : {file_link, dir_link + L"\\microsoft.exe"}) {
        EXPECT_TRUE(signed_by_microsoft(path.c_str())) << ui_utf8(path) << ": the signature itself is good";
        HANDLE lock = hold_if_microsoft(path.c_str());
        EXPECT_EQ(lock, INVALID_HANDLE_VALUE) << ui_utf8(path);
        if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
    }
    // The file itself, by its own path and by a short or differently cased one.
    std::wstring upper = file;
    for (wchar_t &c : upper) c = (wchar_t)towupper(c);
    for (const std::wstring &path : {file, upper}) {
        HANDLE lock = hold_if_microsoft(path.c_str());
        EXPECT_NE(lock, INVALID_HANDLE_VALUE) << ui_utf8(path);
        if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
    }
    env_remove_unix_link(file_link);
    env_remove_unix_link(dir_link);
}

TEST(Signature, AFileOpenForWritingElsewhereIsRefused)
{
    std::wstring dir = env_scratch(L"signature-writer");
    std::wstring file = signed_copy(dir, L"microsoft.exe");
    HANDLE writer = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(hold_if_microsoft(file.c_str()), INVALID_HANDLE_VALUE);
    CloseHandle(writer);
    HANDLE lock = hold_if_microsoft(file.c_str());
    EXPECT_NE(lock, INVALID_HANDLE_VALUE);
    if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
}

// ---- the command-line modes, each run as its own process -----------------------------

DWORD run_installer(const std::wstring &args, const std::wstring &env = L"")
{
    PROCESS_INFORMATION pi;
    if (!ui_start(env_setup_exe(), args, &pi, NULL, env.empty() ? NULL : env.c_str())) return 0xDEAD;
    DWORD code = 0xBAD;
    if (!ui_wait_exit(pi.hProcess, 60000, &code)) code = 0xBAD;
    ui_kill(&pi);
    return code;
}

TEST(SignatureMode, CheckExitsWith0ForMicrosoftAnd1Otherwise)
{
    std::wstring dir = env_scratch(L"signature mode check");
    struct {
        std::wstring args;
        DWORD code;
    } cases[] = {
        {L"/comprobar-firma \"" + signed_copy(dir, L"microsoft.exe", L"signed by ms.exe") + L"\"", 0},
        {L"/comprobar-firma " + signed_copy(dir, L"microsoft.exe"), 0}, // unquoted
        {L"/comprobar-firma \"" + signed_copy(dir, L"microsoft_case.exe") + L"\"", 1},
        {L"/comprobar-firma \"" + signed_copy(dir, L"other.exe") + L"\"", 1},
        {L"/comprobar-firma \"" + signed_copy(dir, L"unsigned.exe") + L"\"", 1},
        {L"/comprobar-firma \"" + signed_copy(dir, L"tampered.exe") + L"\"", 1},
        {L"/comprobar-firma \"" + dir + L"\\missing.exe\"", 1},
    };
    for (const auto &c : cases) EXPECT_EQ(run_installer(c.args), c.code) << ui_utf8(c.args);
    // The lock is gone with the process.
    EXPECT_TRUE(DeleteFileW((dir + L"\\signed by ms.exe").c_str()));
}

struct Record {
    std::string text;
    bool has(const std::string &line) const { return text.find(line + "\n") != std::string::npos; }
};

TEST(SignatureMode, CheckAndOpenRunsTheProgramWhileLockedAndEndsWithItsCode)
{
    std::wstring dir = env_scratch(L"signature mode open");
    std::wstring file = signed_copy(dir, L"microsoft.exe", L"signed program.exe");
    std::wstring record = dir + L"\\run.record";
    std::wstring env = env_block_with({{L"ORVANE_BOOT_RECORD", record.c_str()}, {L"ORVANE_BOOT_EXIT", L"5"}});

    EXPECT_EQ(run_installer(L"/comprobar-firma-y-abrir \"" + file + L"\"", env), 5u);
    Record r;
    ASSERT_TRUE(env_read_file(record, &r.text));
    EXPECT_TRUE(r.has("args=")) << r.text; // no parameters
    // While it ran, its file could be read but not changed, moved or deleted.
    EXPECT_TRUE(r.has("self_read=allowed")) << r.text;
    EXPECT_TRUE(r.has("self_write=denied")) << r.text;
    EXPECT_TRUE(r.has("self_move=denied")) << r.text;
    EXPECT_TRUE(r.has("self_delete=denied")) << r.text;
    EXPECT_TRUE(r.has("in_job=0")) << r.text; // these modes set up no job
    EXPECT_TRUE(DeleteFileW(file.c_str())); // released once the program had ended
}

TEST(SignatureMode, CheckAndOpenEndsWith1WhenRefusedAnd2WhenItCannotStart)
{
    std::wstring dir = env_scratch(L"signature-mode-refused");
    std::wstring record = dir + L"\\run.record";
    std::wstring env = env_block_with({{L"ORVANE_BOOT_RECORD", record.c_str()}, {L"ORVANE_BOOT_EXIT", L"5"}});

    for (const wchar_t *variant : {L"unsigned.exe", L"other.exe", L"tampered.exe"}) {
        std::wstring file = signed_copy(dir, variant);
        EXPECT_EQ(run_installer(L"/comprobar-firma-y-abrir \"" + file + L"\"", env), 1u) << ui_utf8(variant);
    }
    EXPECT_FALSE(env_exists(record)) << "a refused file was started";

    // Signed by Microsoft, but a library, not a program.
    std::wstring odd = signed_copy(dir, L"microsoft_library.exe", L"signed library.exe");
    EXPECT_EQ(run_installer(L"/comprobar-firma \"" + odd + L"\""), 0u);
    EXPECT_EQ(run_installer(L"/comprobar-firma-y-abrir \"" + odd + L"\"", env), 2u);
    EXPECT_FALSE(env_exists(record));
    EXPECT_TRUE(DeleteFileW(odd.c_str()));
}

// The shell completes a name without an extension (setup → setup.exe), so a
// checked "setup" could start an unchecked "setup.exe" beside it; and a link
// could be checked as its target. Nothing unchecked runs: exit code 1.
TEST(SignatureMode, CheckAndOpenRunsExactlyTheCheckedFile)
{
    std::wstring dir = env_scratch(L"signature-mode-exact");
    std::wstring record = dir + L"\\run.record";
    std::wstring env = env_block_with({{L"ORVANE_BOOT_RECORD", record.c_str()}, {L"ORVANE_BOOT_EXIT", L"5"}});
    signed_copy(dir, L"microsoft.exe", L"setup");   // checked, signed
    signed_copy(dir, L"unsigned.exe", L"setup.exe"); // what the shell would start
    std::wstring real = signed_copy(dir, L"microsoft.exe", L"real.exe");
    std::wstring link = dir + L"\\link.exe";
    ASSERT_TRUE(env_make_unix_link(link, real)); // signed: only the link is wrong
    struct {
        const char *what;
        std::wstring arg;
    } refused[] = {
        {"no extension", dir + L"\\setup"},
        {"a trailing dot", dir + L"\\setup."},
        {"a link", link},
        {"a stream", dir + L"\\real.exe:x.exe"},
        {"empty", L""},
    };
    for (const auto &c : refused) {
        EXPECT_EQ(run_installer(L"/comprobar-firma-y-abrir \"" + c.arg + L"\"", env), 1u) << c.what;
        EXPECT_FALSE(env_exists(record)) << c.what << ": something was started";
        DeleteFileW(record.c_str());
    }

    // A relative name is resolved against the current folder and run as checked.
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(ui_start(env_setup_exe(), L"/comprobar-firma-y-abrir real.exe", &pi, dir.c_str(), env.c_str()));
    DWORD code = 0;
    EXPECT_TRUE(ui_wait_exit(pi.hProcess, 60000, &code));
    ui_kill(&pi);
    EXPECT_EQ(code, 5u);
    Record r;
    ASSERT_TRUE(env_read_file(record, &r.text));
    EXPECT_TRUE(r.has("self=" + ui_utf8(real))) << r.text;
    env_remove_unix_link(link);
}

TEST(OpenTarget, FullPathsWithAnExtensionOnly)
{
    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    std::wstring here = cwd;
    if (here.back() != L'\\') here += L'\\';
    struct {
        std::wstring arg;
        const wchar_t *target; // NULL: refused
    } cases[] = {
        {L"C:\\t\\setup.exe", L"C:\\t\\setup.exe"},
        {L"C:\\t\\a b\\..\\setup.exe", L"C:\\t\\setup.exe"},
        {L"\\\\server\\share\\setup.msi", L"\\\\server\\share\\setup.msi"},
        {L"setup.exe", NULL}, // relative: completed below
        {L"C:\\t\\setup", NULL},
        {L"C:\\t\\setup.", NULL},
        {L"C:\\t.d\\setup", NULL},
        {L"C:\\t\\setup.exe:evil.exe", NULL},
        {L"C:\\t\\*.exe", NULL},
        {L"\\\\?\\C:\\t\\setup.exe", NULL},
        {L"\\\\.\\C:\\t\\setup.exe", NULL},
        {L"", NULL},
    };
    for (const auto &c : cases) {
        wchar_t out[PATH_CAP];
        wmemset(out, L'?', PATH_CAP);
        BOOL ok = open_target(c.arg.c_str(), out, PATH_CAP);
        std::wstring expected = c.target ? c.target : c.arg == L"setup.exe" ? here + c.arg : L"";
        EXPECT_EQ(ok != FALSE, !expected.empty()) << ui_utf8(c.arg);
        EXPECT_EQ(std::wstring(out), expected) << ui_utf8(c.arg);
    }
    // A full path that does not fit is refused, not cut.
    std::wstring huge = L"C:\\" + std::wstring(PATH_CAP, L'a') + L".exe";
    wchar_t out[PATH_CAP];
    EXPECT_FALSE(open_target(huge.c_str(), out, PATH_CAP));
    EXPECT_EQ(std::wstring(out), L"");
}

TEST(SignatureMode, AFileOpenForWritingElsewhereIsRefusedInBothModes)
{
    std::wstring dir = env_scratch(L"signature-mode-writer");
    std::wstring file = signed_copy(dir, L"microsoft.exe");
    std::wstring record = dir + L"\\run.record";
    std::wstring env = env_block_with({{L"ORVANE_BOOT_RECORD", record.c_str()}});
    HANDLE writer = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(run_installer(L"/comprobar-firma \"" + file + L"\""), 1u);
    EXPECT_EQ(run_installer(L"/comprobar-firma-y-abrir \"" + file + L"\"", env), 1u);
    EXPECT_FALSE(env_exists(record));
    CloseHandle(writer);
    EXPECT_EQ(run_installer(L"/comprobar-firma \"" + file + L"\""), 0u);
}

} // namespace
