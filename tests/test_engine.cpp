// The install engine: worker messages and the install log, the child-process
// runner (through a real stand-in child), build progress lines and the
// install marker.
#include "engine_fixture.h"
#include "import_patch.h"
#include "main_window_test.h"

#include <psapi.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// ---- helpers -----------------------------------------------------------------------

std::wstring hex(const std::string &bytes)
{
    // Each byte becomes two lowercase hex digits, high half first, so a line feed gives "0a" and a
    // NUL gives "00". The child's steps carry raw output bytes in this form, which lets NUL, CR
    // and bytes above 0x7F appear in its command line as plain letters.
    static const char digits[] = "0123456789abcdef";
    std::wstring h;
    for (unsigned char c : bytes) {
        // The byte is read as unsigned char, so bytes above 0x7F shift to an index of 8 to 15
        // rather than a negative one; c >> 4 picks the high half and c & 15 the low half.
        h += (wchar_t)digits[c >> 4];
        h += (wchar_t)digits[c & 15];
    }
    return h;
}

// A step of the stand-in child that writes these bytes to stdout.
std::wstring out(const std::string &bytes)
{
    // For example, out("a\n") gives L"out:610a".
    return L"out:" + hex(bytes);
}

std::wstring child_cmd(const std::wstring &steps)
{
    // The executable path is quoted because env_bin_dir may contain blanks. The steps follow after
    // a single blank, separated from each other by blanks, as the tests build them (for example
    // "rep:16383:78 out:0a").
    return L"\"" + env_bin_dir() + L"\\standin_child.exe\" " + steps;
}

// Decodes bytes with the OEM code page, for the cases where the runner is expected to fall back to
// it for output that is not UTF-8.
std::wstring oem(const std::string &bytes)
{
    wchar_t w[64];
    // The 64-unit buffer is enough for the one- or two-byte inputs the cases pass. A failed
    // conversion returns 0 and gives an empty string.
    int n = MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), (int)bytes.size(), w, 64);
    return std::wstring(w, n > 0 ? (size_t)n : 0);
}

std::string read_all(const std::wstring &path)
{
    std::string s;
    // The result of env_read_file is ignored, so a missing or unreadable file reads as an empty
    // string.
    env_read_file(path, &s);
    return s;
}

// Equality of long texts without printing them whole.
::testing::AssertionResult same_text(const std::wstring &got, const std::wstring &want)
{
    // On a mismatch, the first differing index is found and only 40 units from there are printed
    // for each side. For example, got "abcX…" and want "abcY…" report index 3, so a 9,000-unit
    // text never floods the test output.
    if (got == want) return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) i++;
    return ::testing::AssertionFailure() << "lengths " << got.size() << " and " << want.size()
                                         << ", first difference at " << i << ": got \""
                                         << utf8(got.substr(i, 40)) << "\" want \"" << utf8(want.substr(i, 40))
                                         << "\"";
}

// The exit code of one run_child call and what run left in the capture buffer, up to its
// terminator.
struct ran_t {
    DWORD code;
    std::wstring capture;
};

// ---- worker messages and the install log ------------------------------------------------

using InstallLog = EngineWindow;

// Each say and each status posts one message to the window. Each also appends the same text to
// instalacion.log as one UTF-8 record ending in CR LF, in call order, so statuses land in the file
// too. Empty texts still produce an empty record.
TEST_F(InstallLog, RecordsAreUtf8WithCrLfInTheOrderProduced)
{
    std::wstring dir = env_scratch(L"log-records");
    ASSERT_TRUE(as_worker([&] {
        log_open(dir.c_str());
        say(L"%s", L"plain ASCII");
        say(L"%s", L"acentos: canción, über, ça");
        status(L"Checking your ISO…");
        // say is printf-like with wide arguments. The two non-BMP characters are surrogate pairs
        // in UTF-16 and four bytes each in the file.
        say(L"non-BMP %s and %d", L"🎮𝄞", 7);
        say(L"");
        status(L"");
        // The percent sign comes through an argument and not through the format, so it reaches
        // both window and file unchanged.
        say(L"%s", L"100% done");
        log_close();
    }));
    // Expected file bytes: the accented letters take two bytes each, the ellipsis three, the two
    // game symbols four each, and every record, the empty ones included, ends in CR LF.
    EXPECT_EQ(read_all(dir + L"\\instalacion.log"),
              "plain ASCII\r\n"
              "acentos: canci\xC3\xB3n, \xC3\xBC"
              "ber, \xC3\xA7"
              "a\r\n"
              "Checking your ISO\xE2\x80\xA6\r\n"
              "non-BMP \xF0\x9F\x8E\xAE\xF0\x9D\x84\x9E and 7\r\n"
              "\r\n"
              "\r\n"
              "100% done\r\n");
    // Only the message id and text of each posted_t are compared below; the third field is not
    // checked.
    std::vector<posted_t> want = {
        {WM_APP_LOG, L"plain ASCII", 0}, {WM_APP_LOG, L"acentos: canción, über, ça", 0},
        {WM_APP_STATUS, L"Checking your ISO…", 0}, {WM_APP_LOG, L"non-BMP 🎮𝄞 and 7", 0},
        {WM_APP_LOG, L"", 0}, {WM_APP_STATUS, L"", 0}, {WM_APP_LOG, L"100% done", 0}};
    // This is an ASSERT and not an EXPECT, so the index loop below never reads past the end of
    // posted().
    ASSERT_EQ(posted().size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(posted()[i].msg, want[i].msg) << i;
        EXPECT_EQ(posted()[i].text, want[i].text) << i;
    }
}

// say keeps at most 4,095 characters in the window and in the file. With 4,094 'c' and "%d" of 12,
// the formatted text is 4,096 units long, so the cut falls inside the number and leaves "1".
TEST_F(InstallLog, SayCutsAt4095CharactersInWindowAndFileAlike)
{
    std::wstring dir = env_scratch(L"log-cut");
    ASSERT_TRUE(as_worker([&] {
        log_open(dir.c_str());
        say(L"%s", std::wstring(4095, L'a').c_str());
        say(L"%s", std::wstring(4096, L'b').c_str());
        // Here the cut lands one character into the formatted number, not at the end of the %s
        // argument.
        say(L"%s%d", std::wstring(4094, L'c').c_str(), 12); // the cut falls in a formatted number
        say(L"%s", std::wstring(9000, L'd').c_str());
        log_close();
    }));
    // Expected window texts, in call order: 4,095 'a' untouched, and 4,096 'b' and 9,000 'd' cut
    // to 4,095.
    std::vector<std::wstring> want = {std::wstring(4095, L'a'), std::wstring(4095, L'b'),
                                      std::wstring(4094, L'c') + L"1", std::wstring(4095, L'd')};
    std::vector<std::wstring> got = logs();
    ASSERT_EQ(got.size(), want.size());
    std::string file;
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_TRUE(same_text(got[i], want[i])) << i;
        // The file must hold exactly the cut text the window got, one CR LF-ended record per call.
        file += utf8(want[i]) + "\r\n";
    }
    EXPECT_EQ(read_all(dir + L"\\instalacion.log"), file);
}

// Whatever the window is given, the file gets the same text whole: a record
// holds 4,095 UTF-16 units of any kind, and a cut at 4,095 never leaves half
// a surrogate pair.
TEST_F(InstallLog, EveryTextReachesTheFileWholeAsTheWindowHasIt)
{
    // Each copy of this character takes two UTF-16 units, so 2,047 copies fill 4,094 units and one
    // more 'x' reaches the 4,095 limit exactly.
    const std::wstring game = L"🎮"; // a surrogate pair, 4 bytes in UTF-8
    std::wstring g2047;
    for (int i = 0; i < 2047; i++) g2047 += game;
    // by_say picks say over status. given is the text passed in, and kept is what both the window
    // and the file must receive. A pair that would straddle unit 4,095 is dropped whole: 4,094 'a'
    // plus the pair is 4,096 units, and only the 'a's remain.
    struct {
        bool by_say;
        std::wstring given, kept;
    } cases[] = {
        {true, std::wstring(4095, L'\u20AC'), std::wstring(4095, L'\u20AC')}, // 12,285 bytes
        {true, std::wstring(4096, L'\u20AC'), std::wstring(4095, L'\u20AC')},
        {true, std::wstring(4095, L'ñ'), std::wstring(4095, L'ñ')},             // 8,190 bytes
        {true, g2047 + L"x", g2047 + L"x"},                                      // 4,095 units
        {true, std::wstring(4093, L'a') + game, std::wstring(4093, L'a') + game}, // 4,095 units
        {true, std::wstring(4094, L'a') + game, std::wstring(4094, L'a')},        // the pair would be cut
        {true, std::wstring(4094, L'a') + game + L"bc", std::wstring(4094, L'a')},
        {false, std::wstring(4095, L'\u20AC'), std::wstring(4095, L'\u20AC')},
        {false, std::wstring(8190, L'x'), std::wstring(4095, L'x')},
        {false, std::wstring(4094, L'b') + game, std::wstring(4094, L'b')},
        {true, L"short after the long ones", L"short after the long ones"},
    };
    // One log and one worker run for all cases, so a long record cannot spill into the one after
    // it; the short final case checks exactly that.
    std::wstring dir = env_scratch(L"log-whole");
    ASSERT_TRUE(as_worker([&] {
        log_open(dir.c_str());
        for (auto &c : cases) {
            // status texts go through the same 4,095-unit cut and surrogate rule as say texts; the
            // rows with false cover that.
            if (c.by_say)
                say(L"%s", c.given.c_str());
            else
                status(c.given.c_str());
        }
        log_close();
    }));
    std::string file;
    // Every call posts exactly one message, even when its text is cut.
    ASSERT_EQ(posted().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        // The id comparison confirms each text came through the route its case chose.
        EXPECT_EQ(posted()[i].msg, (UINT)(cases[i].by_say ? WM_APP_LOG : WM_APP_STATUS)) << i;
        EXPECT_TRUE(same_text(posted()[i].text, cases[i].kept)) << i;
        file += utf8(cases[i].kept) + "\r\n";
    }
    std::string log = read_all(dir + L"\\instalacion.log");
    // The sizes are compared first so a mismatch prints two numbers. The whole bytes are then
    // compared through EXPECT_TRUE, which keeps tens of kilobytes out of the failure output.
    EXPECT_EQ(log.size(), file.size());
    EXPECT_TRUE(log == file);
}

// log_open starts each attempt with an empty file. While the log is open, its handle lets others
// read it but not write or delete it.
TEST_F(InstallLog, ANewAttemptReplacesTheFileAndOthersMayOnlyRead)
{
    std::wstring dir = env_scratch(L"log-attempts");
    std::wstring path = dir + L"\\instalacion.log";
    ASSERT_TRUE(as_worker([&] {
        log_open(dir.c_str());
        say(L"first attempt, line one");
        say(L"first attempt, line two");
        log_close();
        // The folder is reopened without deleting the file; the two first-attempt lines must then
        // be gone.
        log_open(dir.c_str());
        say(L"second attempt");
    }));
    // Each record is in the file as soon as it is produced: another program
    // reads it while the log is still open, but may not write or delete it.
    HANDLE r = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0,
                           NULL);
    // The test opens the file with both read and write sharing, so its open is compatible with the
    // log's own write handle. The open succeeding shows the log shares reading.
    ASSERT_NE(r, INVALID_HANDLE_VALUE);
    char buf[256];
    DWORD got = 0;
    // 256 bytes is enough for the single 16-byte record expected.
    ReadFile(r, buf, sizeof buf, &got, NULL);
    CloseHandle(r);
    EXPECT_EQ(std::string(buf, got), "second attempt\r\n");
    // A write open fails because the log's handle does not share writing.
    HANDLE w = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0,
                           NULL);
    EXPECT_EQ(w, INVALID_HANDLE_VALUE);
    if (w != INVALID_HANDLE_VALUE) CloseHandle(w);
    // The delete fails too while the log holds the file without delete sharing.
    EXPECT_FALSE(DeleteFileW(path.c_str()));
    // log_close runs on the test thread here, after the worker returned with the log still open.
    // The content read after closing is unchanged.
    log_close();
    EXPECT_EQ(read_all(path), "second attempt\r\n");
}

// The holder shares only reading, so log_open cannot get write access. The second log_open names a
// folder that does not exist. Both failures leave no log handle, and say and status still reach
// the window.
TEST_F(InstallLog, ALogThatCannotBeCreatedIsSkippedSilently)
{
    std::wstring dir = env_scratch(L"log-blocked");
    std::wstring path = dir + L"\\instalacion.log";
    ASSERT_TRUE(env_write_file(path, "held by another program\r\n"));
    // FILE_SHARE_READ alone denies any later open that asks for write access.
    HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(as_worker([&] {
        log_open(dir.c_str());
        say(L"shown anyway");
        // A second failing open while no log is held, and status afterwards, must also post
        // without error.
        log_open((dir + L"\\no such folder").c_str());
        status(L"status anyway");
        log_close();
    }));
    CloseHandle(holder);
    // The failed opens and log_close leave g_logfile at INVALID_HANDLE_VALUE.
    EXPECT_EQ(g_logfile, INVALID_HANDLE_VALUE);
    EXPECT_EQ(read_all(path), "held by another program\r\n");
    EXPECT_EQ(logs(), std::vector<std::wstring>{L"shown anyway"});
    EXPECT_EQ(statuses(), std::vector<std::wstring>{L"status anyway"});
}

// Without log_open, say only posts and no file is created in the scratch folder.
TEST_F(InstallLog, NoLogOpenMeansWindowOnly)
{
    std::wstring dir = env_scratch(L"log-none");
    ASSERT_TRUE(as_worker([] { say(L"before the log is open"); }));
    EXPECT_EQ(logs(), std::vector<std::wstring>{L"before the log is open"});
    // env_scratch gives an empty folder, so its absence means say created nothing.
    EXPECT_FALSE(env_exists(dir + L"\\instalacion.log"));
}

// Runs the whole worker twice against the same install folder. on_done is called when the done
// message is handled, and checks that the log is complete and released by then. It also checks
// that the second attempt's file holds only its own lines.
TEST_F(InstallLog, CompleteAndClosedBeforeTheDoneMessage)
{
    std::wstring dir = env_scratch(L"log-worker") + L"\\install";
    std::wstring path = dir + L"\\instalacion.log";
    // The worker reads the install folder and ISO path from these globals; they are cleared at the
    // end so later tests start empty.
    wcscpy(g_dir_path, dir.c_str());
    wcscpy(g_iso_path, (dir + L".iso").c_str());
    g_want_desktop = FALSE;
    bool closed = false;
    std::string at_done;
    size_t posted_at_done = 0;
    // Opening with share mode 0 succeeds only if no handle to the file is open anywhere, so closed
    // becomes true only if the worker closed the log before posting the done message.
    on_done() = [&](WPARAM) {
        // Nobody may hold it any more: opening it without sharing succeeds.
        HANDLE f = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
        closed = f != INVALID_HANDLE_VALUE;
        if (closed) CloseHandle(f);
        at_done = read_all(path);
        posted_at_done = posted().size();
    };
    // posted() is cleared before each attempt, so want is built from the second attempt's messages
    // alone. A leftover first-attempt line in the file then shows as a mismatch.
    for (int attempt = 1; attempt <= 2; attempt++) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        posted().clear();
        closed = false;
        ASSERT_TRUE(as_worker([] { worker(NULL); }));
        ASSERT_FALSE(posted().empty());
        EXPECT_EQ(posted().back().msg, (UINT)WM_APP_DONE);
        // The count taken in on_done equals the final count: nothing is posted after the done
        // message.
        EXPECT_EQ(posted_at_done, posted().size());
        EXPECT_TRUE(closed);
        // Every text from the first log line on, and nothing of an earlier attempt.
        std::string want;
        bool open = false;
        for (const posted_t &p : posted()) {
            // Collection starts at the first log line that begins with the header prefix the test
            // looks for. From there, every log and status text is expected in the file, one CR
            // LF-ended record each.
            if (p.msg == WM_APP_LOG && p.text.rfind(L"Instalar-Orvane 0.4.0 -> ", 0) == 0) open = true;
            if (open && (p.msg == WM_APP_LOG || p.msg == WM_APP_STATUS)) want += utf8(p.text) + "\r\n";
        }
        // rfind with position 0 is a starts-with check: the file must open with the header naming
        // the install folder.
        EXPECT_EQ(at_done.rfind("Instalar-Orvane 0.4.0 -> " + utf8(dir) + "\r\n", 0), 0u) << at_done;
        // At least three line feeds, so the attempt produced more than the header before stopping.
        EXPECT_GE(std::count(at_done.begin(), at_done.end(), '\n'), 3);
        EXPECT_EQ(at_done, want);
    }
    // The globals are cleared so later tests do not inherit this install folder.
    g_dir_path[0] = 0;
    g_iso_path[0] = 0;
}

// ---- ask -----------------------------------------------------------------------------------

using Ask = EngineWindow;

// The on_ask handler plays the window's part. It keeps the question open for 400 ms while pumping
// messages, stores IDNO, and waits 200 ms more before signalling. The worker must still be blocked
// then, which shows ask waits for the event and does not return on the stored answer alone.
TEST_F(Ask, BlocksTheWorkerUntilTheAnswerIsStored)
{
    // These are static so the captureless worker lambda can reach them. returned is written with
    // InterlockedExchange on the worker thread and read in the handler on the test thread.
    static volatile LONG returned;
    static int answer_seen;
    returned = 0;
    answer_seen = -1;
    size_t messages_while_open = 0;
    bool returned_before_event = true;
    UINT flags_seen = 0;
    // flags_seen records the MB_ flags passed to ask, to check they arrive unchanged.
    on_ask() = [&](ask_t *q) {
        flags_seen = q->flags;
        // Hold the question a while, handling messages as a message box would.
        DWORD start = GetTickCount();
        // GetTickCount differences stay correct across a wrap because the subtraction is unsigned.
        while (GetTickCount() - start < 400) {
            ui_pump();
            Sleep(20);
        }
        // The minus one removes the WM_APP_ASK message itself; zero means the worker posted
        // nothing while it was waiting.
        messages_while_open = posted().size() - 1;
        q->answer = IDNO;
        Sleep(200);
        // Sampled 200 ms after the answer was stored but before the event; returned must still be
        // 0 here.
        returned_before_event = returned != 0;
        // ask returns only after this event, and it then returns the answer stored above.
        SetEvent(q->ev);
    };
    // The lambda captures nothing, so it uses only statics and the globals set above.
    ASSERT_TRUE(as_worker([] {
        answer_seen = ask(L"Download it?", MB_YESNO | MB_ICONQUESTION);
        InterlockedExchange(&returned, 1);
        say(L"after the question");
    }));
    EXPECT_EQ(answer_seen, IDNO);
    EXPECT_EQ(flags_seen, (UINT)(MB_YESNO | MB_ICONQUESTION));
    EXPECT_FALSE(returned_before_event);
    // Expected: no messages while the question was open, then exactly the question and the line
    // said after it.
    EXPECT_EQ(messages_while_open, 0u);
    ASSERT_EQ(posted().size(), 2u);
    EXPECT_EQ(posted()[0].msg, (UINT)WM_APP_ASK);
    EXPECT_EQ(posted()[0].text, L"Download it?");
    EXPECT_EQ(posted()[1].text, L"after the question");
}

// ---- posting to the window ---------------------------------------------------------------

// Refuses the first few posts as a full queue does on Windows (this Wine
// never refuses), by replacing PostMessageW in this program's import table.
decltype(&PostMessageW) g_real_post;
// g_refusals_left counts down the posts still to refuse. g_post_calls counts every attempt,
// refused or passed on.
volatile LONG g_refusals_left, g_post_calls;

// The counter is decremented before the test, so with N refusals, calls 1 to N see values N-1 down
// to 0 and fail with ERROR_NOT_ENOUGH_QUOTA. Call N+1 sees -1 and reaches the real PostMessageW.
// With 40 refusals, the 41st call is delivered.
BOOL WINAPI refusing_post(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    InterlockedIncrement(&g_post_calls);
    // InterlockedDecrement keeps the count exact if several threads post at once.
    if (InterlockedDecrement(&g_refusals_left) >= 0) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return FALSE;
    }
    return g_real_post(w, m, wp, lp);
}

// import_patch swaps the PostMessageW entry in this program's import table for refusing_post and
// keeps the previous pointer in old. That pointer is saved in g_real_post so accepted posts are
// forwarded. The counters are reset here, so each hook starts fresh.
struct post_hook : import_patch {
    explicit post_hook(LONG refusals) : import_patch("user32.dll", "PostMessageW", (void *)refusing_post)
    {
        // The saved pointer is what refusing_post forwards to once the refusals run out.
        g_real_post = (decltype(&PostMessageW))old;
        g_refusals_left = refusals;
        g_post_calls = 0;
    }
};

using Posting = EngineWindow;

// The say is refused 40 times and then delivered on the 41st call, and the status goes through at
// once. That makes 42 calls in all, and each text arrives exactly once.
TEST_F(Posting, ARefusedPostIsRetriedWhileTheWindowExists)
{
    {
        post_hook hook(40);
        ASSERT_TRUE(hook.slot != NULL);
        ASSERT_TRUE(as_worker([] {
            say(L"kept through a full queue");
            status(L"status through a full queue");
        }));
        // 40 refused calls plus one delivered call for say and one for status.
        EXPECT_EQ(g_post_calls, 42);
    }
    // Checked after the hook's scope ends, once the posts are handled.
    EXPECT_EQ(logs(), std::vector<std::wstring>{L"kept through a full queue"});
    EXPECT_EQ(statuses(), std::vector<std::wstring>{L"status through a full queue"});
}

// Committed private memory (this Wine reports PrivateUsage as 0).
SIZE_T private_bytes()
{
    // The structure is zeroed so that if GetProcessMemoryInfo fails, the function returns 0 and
    // not stack garbage.
    PROCESS_MEMORY_COUNTERS pmc;
    ZeroMemory(&pmc, sizeof pmc);
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    // PagefileUsage is the process's committed private memory, read here in place of PrivateUsage.
    return pmc.PagefileUsage;
}

// The window is destroyed first, so every post fails. Each text is about 8 KB (4,095 wide
// characters), and 40,000 texts would commit over 300 MB if a copy kept for a failed post were
// never freed. Growth must stay under 32 MiB, ask must return 0 and not block, and the file must
// still hold every line.
TEST_F(Posting, AGoneWindowLosesTheLineButNotTheMemoryOrTheWorker)
{
    std::wstring dir = env_scratch(L"post-gone");
    // g_wnd keeps the old handle value, so the posts go to a window that no longer exists.
    DestroyWindow(g_wnd); // g_wnd still names it, as after the user closed it
    std::wstring line(4095, L'z');
    SIZE_T before = private_bytes();
    int answer = -1;
    ASSERT_TRUE(as_worker([&] {
        log_open(dir.c_str());
        for (int i = 0; i < 20000; i++) say(L"%s", line.c_str()); // 160 MB if the copies leaked
        for (int i = 0; i < 20000; i++) status(line.c_str());
        {
            post_hook hook(1000000); // refused as if full, and the window is gone
            say(L"refused and gone");
            answer = ask(L"nobody can answer", MB_YESNO);
        }
        log_close();
    }));
    // Growth across the 40,002 failed posts and the question.
    SIZE_T grown = private_bytes() - before;
    EXPECT_LT(grown, (SIZE_T)32 << 20) << "grew by " << grown;
    // With no window to answer, ask gives 0 rather than any IDYES or IDNO value.
    EXPECT_EQ(answer, 0);
    // posted() records only messages the window received, so it stays empty when every post fails.
    EXPECT_TRUE(posted().empty());
    // The file keeps every line.
    std::string file = read_all(dir + L"\\instalacion.log");
    // 40,000 records of 4,095 ASCII bytes plus CR LF make 40,000 × 4,097 bytes. "refused and gone"
    // adds 16 + 2 = 18, and the question adds nothing to the file.
    EXPECT_EQ(file.size(), 40000u * 4097 + 18);
}

// ---- child-process runner ----------------------------------------------------------------

using Runner = EngineWindow;

// Runs the child through run on a worker and returns its exit code and capture. The buffer has one
// unit more than capture_cap, and that extra unit is filled with '#' as a guard. A capture_cap of
// 0 passes NULL, so run captures nothing.
ran_t run_child(const std::wstring &steps, size_t capture_cap = 65536, const wchar_t *cwd = NULL)
{
    ran_t r;
    // All units start as '#', so both the terminator run writes and any overrun show.
    std::vector<wchar_t> cap(capture_cap + 1, L'#');
    std::wstring cmd = child_cmd(steps);
    // run receives capture_cap as the capacity, so it may use indexes 0 to capture_cap - 1,
    // terminator included.
    bool ended = as_worker([&] { r.code = run(cmd.c_str(), cwd, capture_cap ? cap.data() : NULL, capture_cap); });
    EXPECT_TRUE(ended);
    if (capture_cap) {
        // The guard unit at index capture_cap must still be '#'.
        EXPECT_EQ(cap[capture_cap], L'#') << "written past the capacity";
        // Read up to the terminator, which run must write within the capacity.
        r.capture = cap.data();
    }
    return r;
}

// steps are the child's command-line steps. lines are the expected lines in order, each as it
// appears in the capture.
struct line_case {
    const char *what;
    std::wstring steps;
    std::vector<std::wstring> lines;
    // When open_end is set, the capture has no LF after the last line.
    bool open_end; // the last line has no LF
};

// "rep:N:HEX" repeats the hex bytes N times, as the expected lines show. A line longer than 16,383
// bytes is ended there and continued as a new line: 16,384 'y' give 16,383 'y' and then "y". If
// the cut would split a UTF-8 character, the piece ends before that character. For example, 16,382
// 'a' followed by a two-byte character is 16,384 bytes, so the character starts the next piece.
std::vector<line_case> line_cases()
{
    // A lone CR is dropped and a NUL ends the text of its line. Bytes that are not valid UTF-8 are
    // decoded with the OEM code page. A piece of exactly 16,383 bytes is ended even without an LF,
    // so 16,379 'a' plus a four-byte character fit whole and "b" follows alone. stderr lines
    // interleave with stdout, and a CR LF split across two writes still ends one line.
    return {
        {"CR LF", out("abc\r\n"), {L"abc"}, false},
        {"CR inside a line", out("a\rb\n"), {L"ab"}, false},
        {"bare LF", out("\n"), {L""}, false},
        {"last line without LF", out("first\nlast"), {L"first", L"last"}, true},
        {"no output", L"", {}, false},
        {"16383 bytes", L"rep:16383:78 " + out("\n"), {std::wstring(16383, L'x')}, false},
        {"16384 bytes", L"rep:16384:79 " + out("\n"), {std::wstring(16383, L'y'), L"y"}, false},
        // A character that the cut would split goes whole to the next piece.
        {"cut inside a two-byte character", L"rep:16382:61 " + out("\xC3\xA9\n"), {std::wstring(16382, L'a'), L"é"},
         false},
        {"cut inside a three-byte character", L"rep:16381:61 " + out("\xE2\x82\xAC\n"),
         {std::wstring(16381, L'a'), L"\u20AC"}, false},
        {"cut after the second byte of three", L"rep:16382:61 " + out("\xE2\x82\xAC\n"),
         {std::wstring(16382, L'a'), L"\u20AC"}, false},
        {"cut inside a four-byte character", L"rep:16380:61 " + out("\xF0\x9F\x8E\xAE\n"),
         {std::wstring(16380, L'a'), L"🎮"}, false},
        {"four-byte character just fits", L"rep:16379:61 " + out("\xF0\x9F\x8E\xAE" "b\n"),
         {std::wstring(16379, L'a') + L"🎮", L"b"}, false},
        {"OEM text at the cut", L"rep:16382:61 " + out("\x82\x82\n"), {std::wstring(16382, L'a') + oem("\x82"), oem("\x82")},
         false},
        {"cut at a character boundary", L"rep:16383:61 " + out("\xC3\xA9\n"), {std::wstring(16383, L'a'), L"é"},
         false},
        {"UTF-8", out("caf\xC3\xA9 \xF0\x9F\x8E\xAE \xE2\x80\xA6\n"), {L"café 🎮 …"}, false},
        {"OEM code page", out("Espa\xA4ol \x82\n"), {L"Español é"}, false},
        {"NUL inside", out(std::string("a\0b\n", 4)), {L"a"}, false},
        {"stderr joins stdout", out("o1\n") + L" err:" + hex("e1\n") + L" " + out("o2\n"), {L"o1", L"e1", L"o2"},
         false},
        {"line ends across writes", out("ab\r") + L" sleep:150 " + out("\ncd\r\n"), {L"ab", L"cd"}, false},
    };
}

// Each case runs the child once and compares three things: the capture, where lines end in LF; the
// log messages, where each line is cut by say at 4,095; and the statuses, which must stay empty
// because none of these lines is a progress or signal line.
TEST_F(Runner, LinesAreAssembledAndDecoded)
{
    // The OEM expectations in line_cases hold only under these two code pages, so any other one
    // stops the test with its number.
    ASSERT_TRUE(GetOEMCP() == 437 || GetOEMCP() == 850) << GetOEMCP();
    for (const line_case &c : line_cases()) {
        SCOPED_TRACE(c.what);
        posted().clear();
        ran_t r = run_child(c.steps);
        EXPECT_EQ(r.code, 0u);
        std::wstring capture;
        std::vector<std::wstring> logged;
        for (size_t i = 0; i < c.lines.size(); i++) {
            capture += c.lines[i];
            // Every line ends in LF in the capture except a final line without one.
            if (i + 1 < c.lines.size() || !c.open_end) capture += L"\n";
            // The capture keeps all 16,383 units of a piece, while the window gets at most 4,095.
            logged.push_back(c.lines[i].substr(0, 4095)); // say keeps 4095 characters
        }
        EXPECT_TRUE(same_text(r.capture, capture));
        std::vector<std::wstring> got = logs();
        ASSERT_EQ(got.size(), logged.size());
        for (size_t i = 0; i < got.size(); i++) EXPECT_TRUE(same_text(got[i], logged[i])) << "line " << i;
        // Ordinary output lines never set the status.
        EXPECT_TRUE(statuses().empty());
    }
}

// A line of 4,095 three-byte characters (12,285 bytes), as a compiler writes
// one in a non-Latin language: in the window and in instalacion.log whole.
TEST_F(Runner, ALineOf4095ThreeByteCharactersReachesTheLogWhole)
{
    // 4,095 copies of a three-byte character make 12,285 bytes, under the runner's 16,383-byte
    // cut. At 4,095 UTF-16 units, the line also sits exactly at say's limit, so neither cut may
    // touch it.
    std::wstring dir = env_scratch(L"run-long-line");
    // The run passes NULL with capacity 0, so only the window and the log receive the lines.
    std::wstring cmd = child_cmd(out("before\n") + L" rep:4095:e382ab " + out("\nafter\n")); // U+30AB
    DWORD code = 1;
    ASSERT_TRUE(as_worker([&] {
        log_open(dir.c_str());
        code = run(cmd.c_str(), NULL, NULL, 0);
        log_close();
    }));
    EXPECT_EQ(code, 0u);
    std::wstring line(4095, L'\u30AB');
    std::vector<std::wstring> got = logs();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(same_text(got[1], line));
    std::string file = read_all(dir + L"\\instalacion.log");
    EXPECT_EQ(file.size(), 6 + 2 + 12285 + 2 + 5 + 2);
    EXPECT_TRUE(file == "before\r\n" + utf8(line) + "\r\nafter\r\n");
}

// Lines of about 20,000 bytes of accented characters, the cut falling at
// every place inside a character: both pieces are whole UTF-8 and together
// give the line back.
TEST_F(Runner, ALineOver16383BytesIsCutWhereACharacterBegins)
{
    // Each kind makes about 20,000 bytes: 10,000 × 2, 6,667 × 3 = 20,001, and 5,000 × 4. Adding 0
    // to 3 ASCII bytes shifts where byte 16,383 falls inside a character. For the two-byte kind, 1
    // leading byte gives 1 + 2 × 8,191 = 16,383, which fits exactly, while 0 leading bytes would
    // cut through a character and ends the first piece at 16,382.
    const struct {
        const char *ch; // one character, UTF-8
        size_t count;
    } kinds[] = {{"\xC3\xA9", 10000}, {"\xE2\x82\xAC", 6667}, {"\xF0\x9F\x8E\xAE", 5000}};
    for (const auto &k : kinds) {
        // The leading 'a' bytes are written by a separate rep step before the characters.
        for (size_t lead = 0; lead < 4; lead++) { // ASCII bytes before, shifting the cut
            std::string bytes = std::string(lead, 'a');
            for (size_t i = 0; i < k.count; i++) bytes += k.ch;
            SCOPED_TRACE(std::to_string(bytes.size()) + " bytes, " + std::to_string(lead) + " before");
            std::wstring whole = ui_wide(bytes);
            posted().clear();
            ran_t r = run_child(L"rep:" + std::to_wstring(lead) + L":61 rep:" + std::to_wstring(k.count) + L":" +
                                hex(k.ch) + L" " + out("\n"));
            EXPECT_EQ(r.code, 0u);
            // The capture marks the cut with an LF after the first piece, as if the line had ended
            // there.
            size_t lf = r.capture.find(L'\n');
            ASSERT_NE(lf, std::wstring::npos);
            std::wstring first = r.capture.substr(0, lf), second = r.capture.substr(lf + 1);
            // The second piece must exist and end with the real line's LF.
            ASSERT_FALSE(second.empty());
            EXPECT_EQ(second.back(), L'\n');
            second.pop_back();
            EXPECT_TRUE(same_text(first + second, whole));
            size_t first_bytes = utf8(first).size();
            // The first piece never passes 16,383 bytes, and never ends more than one character's
            // bytes short of it.
            EXPECT_LE(first_bytes, 16383u);
            EXPECT_GT(first_bytes, 16383u - strlen(k.ch));
            std::vector<std::wstring> got = logs();
            ASSERT_EQ(got.size(), 2u);
            // The first logged line is the first piece cut by say to 4,095 characters, so only the
            // second is compared whole.
            EXPECT_TRUE(same_text(got[1], second));
        }
    }
}

// The runner's line assembly without a child: the same lines and capture
// whatever pieces the bytes arrive in.
TEST_F(Runner, AssemblyGivesTheSameLinesWhateverThePieces)
{
    // The runner's assembly functions are fed directly, in pieces of 1, 2 and 7 bytes and then all
    // bytes at once. len carries the unfinished line from one call to the next, and finish_lines
    // flushes a last line without LF and brings len back to 0. Every piece size must give the same
    // log lines and capture.
    struct {
        const char *what;
        std::string bytes;
        std::vector<std::wstring> lines;
        std::wstring capture;
    } cases[] = {
        {"CR LF and a lone CR", "abc\r\na\rb\n", {L"abc", L"ab"}, L"abc\nab\n"},
        {"bare LF, then a last line without LF", "\nlast", {L"", L"last"}, L"\nlast"},
        {"NUL inside", std::string("a\0b\n", 4), {L"a"}, L"a\n"},
        {"16384 bytes", std::string(16384, 'y') + "\n", {std::wstring(4095, L'y'), L"y"},
         std::wstring(16383, L'y') + L"\ny\n"},
        {"progress line, logged and a status", "INSTALL_PROGRESS compile 120 210\n",
         {L"INSTALL_PROGRESS compile 120 210"}, L"INSTALL_PROGRESS compile 120 210\n"},
    };
    for (const auto &c : cases) {
        // A piece size equal to the whole input sends everything in one call.
        for (size_t piece : {(size_t)1, (size_t)2, (size_t)7, c.bytes.size()}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            posted().clear();
            // The buffer has 40,000 units, enough for every case's capture plus its terminator.
            std::vector<wchar_t> capture(40000, L'#');
            // Only unit 0 is cleared, so the capture starts as an empty string; the '#' after it
            // shows any unit written past the terminator.
            capture[0] = 0;
            size_t len = 0;
            // The last piece is shortened to the bytes left, so nothing past the input is read.
            for (size_t at = 0; at < c.bytes.size(); at += piece)
                assemble_lines(c.bytes.data() + at, std::min(piece, c.bytes.size() - at), &len, capture.data(),
                               capture.size());
            // Without this call, "last" in the second case, which has no LF, would never be
            // emitted.
            finish_lines(&len, capture.data(), capture.size());
            EXPECT_EQ(len, 0u);
            // The posts made on the test thread are handled here, before logs() reads them.
            ui_pump();
            EXPECT_EQ(logs(), c.lines);
            EXPECT_TRUE(same_text(capture.data(), c.capture));
        }
    }
}

// The first line is a signal line: the runner consumes it, so it sets a status and is not logged,
// but it stays in the capture. The progress line is both logged and turned into a status. The
// later runs show the capture stops when full and never overruns the '#' guard.
TEST_F(Runner, CaptureHoldsEveryLineAndStopsWhenFull)
{
    std::string text = "Game / Juego: running tools\\build_game.py ...\n"
                       "plain line\n"
                       "INSTALL_PROGRESS compile 120 210\n"
                       "last";
    // Default capacity of 65,536, far more than this text.
    ran_t r = run_child(out(text));
    EXPECT_EQ(r.capture, L"Game / Juego: running tools\\build_game.py ...\nplain line\n"
                         L"INSTALL_PROGRESS compile 120 210\nlast");
    EXPECT_EQ(logs(), (std::vector<std::wstring>{L"plain line", L"INSTALL_PROGRESS compile 120 210", L"last"}));
    EXPECT_EQ(statuses(), (std::vector<std::wstring>{L"Compiling the game (this can take a while)…",
                                                     L"Compiling the game… about 3 min 30 s left in this step"}));

    // run_child checks that nothing is written past the capacity.
    EXPECT_EQ(run_child(out("abcdef\nghijkl\nmn\n"), 10).capture, L"abcdef\ngh");
    // "abcdefgh\n" uses all 9 units, so nothing of "ij" fits.
    EXPECT_EQ(run_child(out("abcdefgh\nij\n"), 10).capture, L"abcdefgh\n");
    // With capacity 1, only the terminator fits.
    EXPECT_EQ(run_child(out("abc\n"), 1).capture, L"");
    // No output still writes the terminator over the first '#'.
    EXPECT_EQ(run_child(L"", 10).capture, L""); // emptied first
}

// Exit codes pass through unchanged, including an NTSTATUS-sized value such as 0xC0000005.
TEST_F(Runner, ExitCodesComeBackUnchanged)
{
    for (DWORD code : {0u, 1u, 3010u, 0xC0000005u}) {
        EXPECT_EQ(run_child(out("x\n") + L" exit:" + std::to_wstring(code)).code, code);
    }
}

// A missing program and a missing working folder both make run return 0xFFFFFFFF. Neither posts a
// message or writes a log line, and the capture is still left empty.
TEST_F(Runner, AProgramThatCannotStartGivesAllBitsAndNoLine)
{
    std::wstring dir = env_scratch(L"run-nostart");
    std::vector<wchar_t> cap(64, L'#');
    DWORD missing = 0, bad_cwd = 0;
    std::wstring nothing = L"\"" + dir + L"\\no such program.exe\" --x";
    std::wstring real = child_cmd(out("never\n"));
    ASSERT_TRUE(as_worker([&] {
        log_open(dir.c_str());
        missing = run(nothing.c_str(), NULL, cap.data(), 64);
        bad_cwd = run(real.c_str(), (dir + L"\\no such folder").c_str(), NULL, 0);
        log_close();
    }));
    // All bits set, distinct from every exit code tested above except by coincidence.
    EXPECT_EQ(missing, 0xFFFFFFFFu);
    EXPECT_EQ(bad_cwd, 0xFFFFFFFFu);
    EXPECT_EQ(std::wstring(cap.data()), L"");
    EXPECT_TRUE(posted().empty());
    // log_open created the file, and nothing was written to it.
    EXPECT_EQ(read_all(dir + L"\\instalacion.log"), "");
}

// The "stdin cwd" steps make the child report whether its stdin is at end of file and which folder
// it runs in.
TEST_F(Runner, ChildSeesEndOfFileOnStdinAndItsWorkingFolder)
{
    std::wstring dir = env_scratch(L"run-cwd");
    ran_t r = run_child(L"stdin cwd", 65536, dir.c_str());
    // The child must see EOF on stdin at once, and must run in the folder passed as cwd.
    EXPECT_EQ(r.capture, L"stdin=eof\ncwd=" + dir + L"\n");
}

// The calls that start a child, in order, seen through the import table.
std::vector<std::string> g_calls;
// The flags and inherit argument of the last CreateProcessW call, recorded for checking after the
// run.
DWORD g_create_flags;
BOOL g_create_inherit;
decltype(&CreateProcessW) g_real_create;
decltype(&ResumeThread) g_real_resume;
decltype(&AssignProcessToJobObject) g_real_assign;

// Records the call in order, and its flags and inherit argument, then forwards to the real
// CreateProcessW.
BOOL WINAPI spy_create(LPCWSTR app, LPWSTR cmd, LPSECURITY_ATTRIBUTES pa, LPSECURITY_ATTRIBUTES ta, BOOL inherit,
                       DWORD flags, LPVOID env, LPCWSTR cwd, LPSTARTUPINFOW si, LPPROCESS_INFORMATION pi)
{
    g_calls.push_back("create");
    g_create_flags = flags;
    g_create_inherit = inherit;
    return g_real_create(app, cmd, pa, ta, inherit, flags, env, cwd, si, pi);
}

DWORD WINAPI spy_resume(HANDLE t)
{
    g_calls.push_back("resume");
    return g_real_resume(t);
}

BOOL WINAPI spy_assign(HANDLE j, HANDLE p)
{
    g_calls.push_back("assign");
    return g_real_assign(j, p);
}

// The same "injob" run is done twice: first with no job, where the child reports 0, then with
// g_job set, where it must report 1. The spies record the kernel calls so the order can be
// checked. The child must be created suspended, put into the job, and only then resumed.
TEST_F(Runner, ChildIsInTheJobFromItsFirstInstruction)
{
    // Without g_job, run starts the child outside any job.
    EXPECT_EQ(run_child(L"injob").capture, L"in_job=0\n"); // without a job, for contrast
    g_job = create_job();
    ASSERT_TRUE(g_job != NULL);
    {
        import_patch c("kernel32.dll", "CreateProcessW", (void *)spy_create);
        import_patch r("kernel32.dll", "ResumeThread", (void *)spy_resume);
        import_patch a("kernel32.dll", "AssignProcessToJobObject", (void *)spy_assign);
        ASSERT_TRUE(c.slot && r.slot && a.slot);
        g_real_create = (decltype(g_real_create))c.old;
        g_real_resume = (decltype(g_real_resume))r.old;
        g_real_assign = (decltype(g_real_assign))a.old;
        g_calls.clear();
        EXPECT_EQ(run_child(L"injob").capture, L"in_job=1\n");
    }
    // Loading is too slow for a late assignment to show in the child, so
    // the order is checked too: suspended, into the job, only then resumed.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"create", "assign", "resume"}));
    // The exact flags: no console window, suspended start, and a Unicode environment block.
    EXPECT_EQ(g_create_flags, (DWORD)(CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT));
    // inherit must be TRUE for the child to receive inheritable handles from this process.
    EXPECT_TRUE(g_create_inherit);
}

// Gives 0 while the pid file is missing or empty, which lets the callers poll for it.
DWORD read_pid(const std::wstring &file)
{
    std::string s;
    if (!env_read_file(file, &s) || s.empty()) return 0;
    return (DWORD)strtoul(s.c_str(), NULL, 10);
}

// The spawn step starts a grandchild that records its pid in pidfile. The grandchild then floods
// output, while the child logs, sleeps and exits with 7. run must return when the child ends, even
// though the grandchild still holds the output open and keeps writing.
TEST_F(Runner, ReturnsWhenTheChildEndsThoughAGrandchildKeepsWriting)
{
    std::wstring dir = env_scratch(L"run-grandchild");
    std::wstring pidfile = dir + L"\\grandchild.pid";
    g_job = create_job(); // ends the grandchild afterwards
    ASSERT_TRUE(g_job != NULL);
    // Capacity 0, so only the log messages are checked.
    ran_t r = run_child(out("child starts\n") + L" spawn:" + pidfile + L"|flood:30000 sleep:500 " +
                        out("child ends\n") + L" exit:7", 0);
    EXPECT_EQ(r.code, 7u);
    HANDLE gc = OpenProcess(SYNCHRONIZE, FALSE, read_pid(pidfile));
    ASSERT_TRUE(gc != NULL);
    // A zero-timeout wait that returns WAIT_TIMEOUT proves the grandchild was still alive when run
    // returned.
    EXPECT_EQ(WaitForSingleObject(gc, 0), (DWORD)WAIT_TIMEOUT) << "the grandchild should still be writing";
    CloseHandle(gc);
    std::vector<std::wstring> got = logs();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], L"child starts");
    EXPECT_NE(std::find(got.begin(), got.end(), L"child ends"), got.end());
}

// Both ways of ending a job are checked. TerminateJobObject with code 1 must end both processes
// and make run return 1. Closing the only job handle must end them too, which the system does only
// for a job created with kill-on-close.
TEST_F(Runner, EndingTheJobEndsChildAndGrandchild)
{
    for (bool terminate : {true, false}) {
        SCOPED_TRACE(terminate ? "job terminated, as the window's close does" : "job handle closed, as at exit");
        std::wstring dir = env_scratch(L"run-jobend");
        std::wstring pidfile = dir + L"\\grandchild.pid";
        g_job = create_job();
        ASSERT_TRUE(g_job != NULL);
        // Static: the thread must never outlive what it uses.
        static std::wstring cmd;
        static DWORD code;
        cmd = child_cmd(L"spawn:" + pidfile + L"|sleep:120000 sleep:120000");
        code = 0;
        // run executes on a thread of its own, so the test thread stays free to end the job while
        // the child sleeps.
        HANDLE t = CreateThread(
            NULL, 0,
            [](LPVOID) -> DWORD {
                code = run(cmd.c_str(), NULL, NULL, 0);
                return 0;
            },
            NULL, 0, NULL);
        ASSERT_TRUE(t != NULL);
        // Polls until the grandchild has written its pid, so both processes are running before the
        // job is ended.
        ASSERT_TRUE(ui_wait_until([&] { return read_pid(pidfile) != 0; }, 20000));
        HANDLE gc = OpenProcess(SYNCHRONIZE, FALSE, read_pid(pidfile));
        ASSERT_TRUE(gc != NULL);
        if (terminate) {
            // The exit code given here becomes the child's exit code, which run passes back.
            TerminateJobObject(g_job, 1);
        } else {
            // g_job is cleared so the cleanup below does not close the handle twice.
            CloseHandle(g_job);
            g_job = NULL;
        }
        EXPECT_EQ(WaitForSingleObject(t, 20000), WAIT_OBJECT_0);
        EXPECT_EQ(WaitForSingleObject(gc, 20000), WAIT_OBJECT_0);
        // After a plain close, the exit code is not fixed by this test, so it is checked only
        // after a termination.
        if (terminate) EXPECT_EQ(code, 1u);
        CloseHandle(gc);
        CloseHandle(t);
        if (g_job) CloseHandle(g_job);
        g_job = NULL;
    }
}

// ---- closing the window during a run ----------------------------------------------------

// The real window with a job, as during an install, closed with Yes while the
// worker's calls can be held where a test wants them.
using CloseDuringRun = MainWindowTest;

// Selects which kernel call the worker is held in: none, CreateProcessW, or
// AssignProcessToJobObject.
enum hold_at { HOLD_NONE, HOLD_CREATE, HOLD_ASSIGN };

// Shared between the test thread and the worker's hooks. creates counts CreateProcessW calls.
// child is a duplicate of the new child's process handle, so the test can wait on it after run has
// closed its own.
struct held_start_t {
    hold_at at;
    // A hook sets reached when it starts to wait, then blocks on release until the test sets it.
    HANDLE reached, release; // manual-reset events
    volatile LONG creates;
    // Stays NULL when the real CreateProcessW fails or is never called.
    HANDLE child; // a copy of the child's process handle
} g_hold;

// Counts the call and optionally blocks before it. Then it creates the process for real and keeps
// a handle to it.
BOOL WINAPI holding_create(LPCWSTR app, LPWSTR cmd, LPSECURITY_ATTRIBUTES pa, LPSECURITY_ATTRIBUTES ta,
                           BOOL inherit, DWORD flags, LPVOID env, LPCWSTR cwd, LPSTARTUPINFOW si,
                           LPPROCESS_INFORMATION pi)
{
    InterlockedIncrement(&g_hold.creates);
    if (g_hold.at == HOLD_CREATE) {
        SetEvent(g_hold.reached);
        WaitForSingleObject(g_hold.release, INFINITE);
    }
    BOOL ok = g_real_create(app, cmd, pa, ta, inherit, flags, env, cwd, si, pi);
    // A duplicate with the same access, so waiting on and terminating the child work whatever run
    // does with its own handle.
    if (ok)
        DuplicateHandle(GetCurrentProcess(), pi->hProcess, GetCurrentProcess(), &g_hold.child, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
    return ok;
}

// When held here, the child already exists in the suspended state but is not yet in the job.
BOOL WINAPI holding_assign(HANDLE job, HANDLE process)
{
    if (g_hold.at == HOLD_ASSIGN) {
        SetEvent(g_hold.reached);
        WaitForSingleObject(g_hold.release, INFINITE);
    }
    return g_real_assign(job, process);
}

// Closes the window as the user does during an install: Close, then Yes.
void close_with_yes()
{
    // g_busy set to 1 makes WM_CLOSE ask before closing. ui_answer_later presses Yes on the
    // message box when it appears, while SendMessageW blocks until the close is handled. The
    // window must then be gone and the question must be the cancel one.
    g_busy = 1;
    ui_msgbox box;
    HANDLE answered;
    ui_answer_later(GetCurrentProcessId(), IDYES, &box, &answered);
    SendMessageW(g_wnd, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(answered, 20000), WAIT_OBJECT_0);
    CloseHandle(answered);
    EXPECT_EQ(box.text, L"The installation has not finished. Cancel it and close?");
    ASSERT_FALSE(IsWindow(g_wnd));
}

// A fresh window for the next case after one that closed it.
void reopen_if_closed()
{
    // A test that closed the window leaves g_wnd naming a destroyed window, so a fresh one is
    // opened before the next case.
    if (IsWindow(g_wnd)) return;
    window_close_in_process();
    ASSERT_NE(window_open_in_process(), (HWND)NULL);
}

// A thread that runs fn. What fn uses is static: a thread that outlives a failed
// wait never touches a gone stack.
HANDLE start_thread(void (*fn)())
{
    // The function pointer travels through the thread's LPVOID parameter, and the captureless
    // lambda converts to the thread routine.
    return CreateThread(
        NULL, 0,
        [](LPVOID p) -> DWORD {
            ((void (*)())p)();
            return 0;
        },
        (LPVOID)fn, 0, NULL);
}

// Three moments of closing during a run are checked: while the child is created, between creation
// and the job, and before run starts. Had the child ever been resumed, it would have logged its
// line and exited 0 after 2 s. So an exit code of 1 and a log holding only the cancel line show
// that it never ran.
TEST_F(CloseDuringRun, NoChildRunsOnceTheCloseIsConfirmedAndTheLogEndsWithTheCancelLine)
{
    struct {
        const char *what;
        hold_at at;
    } cases[] = {
        {"closed while the child is being created", HOLD_CREATE},
        {"closed between creating the child and putting it into the job", HOLD_ASSIGN},
        {"closed before the run", HOLD_NONE},
    };
    // These are static so the captureless thread function can use them, and so a thread outliving
    // a failed wait never reads a gone stack.
    static std::wstring dir, cmd;
    static DWORD code;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(reopen_if_closed());
        dir = env_scratch(L"close-run");
        // Were it ever resumed, it would say so in the log and end with 0.
        cmd = child_cmd(out("the child ran\n") + L" sleep:2000");
        code = 0;
        g_job = create_job();
        g_hold.at = c.at;
        // Manual-reset events stay set, so a wait that starts after SetEvent still returns.
        g_hold.reached = CreateEventW(NULL, TRUE, FALSE, NULL);
        g_hold.release = CreateEventW(NULL, TRUE, FALSE, NULL);
        g_hold.creates = 0;
        g_hold.child = NULL;
        // The patches last for one iteration of the loop, which covers the whole run.
        import_patch cp("kernel32.dll", "CreateProcessW", (void *)holding_create);
        import_patch ap("kernel32.dll", "AssignProcessToJobObject", (void *)holding_assign);
        ASSERT_TRUE(cp.slot && ap.slot);
        g_real_create = (decltype(g_real_create))cp.old;
        g_real_assign = (decltype(g_real_assign))ap.old;

        // In the HOLD_NONE case, the window is closed before the thread starts, so run starts
        // after the cancel.
        if (c.at == HOLD_NONE) ASSERT_NO_FATAL_FAILURE(close_with_yes());
        HANDLE t = start_thread([] {
            log_open(dir.c_str());
            code = run(cmd.c_str(), dir.c_str(), NULL, 0);
            log_close();
        });
        ASSERT_TRUE(t != NULL);
        // The test waits until the worker sits inside the hooked call, closes the window, and then
        // lets the real call go on.
        if (c.at != HOLD_NONE) {
            EXPECT_EQ(WaitForSingleObject(g_hold.reached, 20000), WAIT_OBJECT_0);
            close_with_yes();
            SetEvent(g_hold.release);
        }
        EXPECT_EQ(WaitForSingleObject(t, 20000), WAIT_OBJECT_0);
        CloseHandle(t);

        // Every case must end with a non-zero result from run.
        EXPECT_NE(code, 0u);
        if (c.at == HOLD_NONE) {
            EXPECT_EQ(g_hold.creates, 0) << "a child was started after the close";
            EXPECT_EQ(code, RUN_NOT_STARTED);
        } else {
            // In the held cases, the real CreateProcessW ran, so a duplicate of the child's handle
            // exists.
            ASSERT_TRUE(g_hold.child != NULL);
            DWORD exit_code = 0;
            // The child must end within 5 s with code 1.
            EXPECT_TRUE(ui_wait_exit(g_hold.child, 5000, &exit_code)) << "the child still runs";
            EXPECT_EQ(exit_code, 1u) << "the child ran";
            // The process is terminated in case the check above failed, so no child outlives the
            // test; its handle is closed after.
            TerminateProcess(g_hold.child, 0);
            CloseHandle(g_hold.child);
        }
        // In every case, the log ends up holding only the cancel line.
        EXPECT_EQ(read_all(dir + L"\\instalacion.log"), "The installation was cancelled by closing the window.\r\n");
        CloseHandle(g_hold.reached);
        CloseHandle(g_hold.release);
    }
}

// Holds the copy half done, as a close or a crash would find it.
decltype(&CopyFileW) g_real_copy;
// reached and release hold the copy half done. to records the destination CopyFileW was given.
// fail_with, when non-zero, is the error the held copy fails with.
struct held_copy_t {
    HANDLE reached, release;
    std::wstring to;
    DWORD fail_with; // 0: the copy then completes
} g_copy;

// Writes the first half of the source to the destination and signals. It then blocks until
// released, and either fails with fail_with or performs the real copy.
BOOL WINAPI holding_copy(LPCWSTR from, LPCWSTR to, BOOL fail_if_exists)
{
    g_copy.to = to;
    std::string bytes;
    env_read_file(from, &bytes);
    // A half-length destination is what a copy cut short would leave.
    env_write_file(to, bytes.substr(0, bytes.size() / 2));
    SetEvent(g_copy.reached);
    WaitForSingleObject(g_copy.release, INFINITE);
    // SetLastError lets the caller read the chosen error through GetLastError after the FALSE
    // return.
    if (g_copy.fail_with) {
        SetLastError(g_copy.fail_with);
        return FALSE;
    }
    return g_real_copy(from, to, fail_if_exists);
}

// replace_uninstaller must copy to a separate file in the install folder and replace the
// uninstaller only from a complete copy. While the copy is half done, the old one is whole.
// Closing during the copy returns ERROR_CANCELLED and a failed copy returns its error, and in both
// cases the old one stays. In every case, no temporary copy is left behind.
TEST_F(CloseDuringRun, TheUninstallerIsEitherTheOldOneOrTheNewOneNeverAShortOne)
{
    struct {
        const char *what;
        bool close;
        DWORD fail_with, result;
        bool replaced;
    } cases[] = {
        {"copied and moved", false, 0, 0, true},
        {"closed during the copy", true, 0, ERROR_CANCELLED, false},
        {"the copy fails", false, ERROR_DISK_FULL, ERROR_DISK_FULL, false},
    };
    static std::wstring self, uninst;
    static DWORD result;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(reopen_if_closed());
        std::wstring dir = env_scratch(L"close-copy");
        self = env_scratch(L"close-copy-self") + L"\\Instalar-Orvane.exe";
        uninst = dir + L"\\Desinstalar Orvane.exe";
        std::string old_bytes = "an older uninstaller", new_bytes;
        // About 300 KB of distinct text, so half of it can never be mistaken for the whole.
        for (int i = 0; i < 40000; i++) new_bytes += "new " + std::to_string(i);
        ASSERT_TRUE(env_write_file(self, new_bytes));
        ASSERT_TRUE(env_write_file(uninst, old_bytes));
        g_copy.reached = CreateEventW(NULL, TRUE, FALSE, NULL);
        g_copy.release = CreateEventW(NULL, TRUE, FALSE, NULL);
        g_copy.to.clear();
        g_copy.fail_with = c.fail_with;
        import_patch cf("kernel32.dll", "CopyFileW", (void *)holding_copy);
        ASSERT_TRUE(cf.slot != NULL);
        g_real_copy = (decltype(g_real_copy))cf.old;

        // A sentinel that no case expects, so a thread that never set result fails the comparison.
        result = 0xDEAD;
        HANDLE t = start_thread([] { result = replace_uninstaller(self.c_str(), uninst.c_str()); });
        ASSERT_TRUE(t != NULL);
        EXPECT_EQ(WaitForSingleObject(g_copy.reached, 20000), WAIT_OBJECT_0);
        // Half copied: the uninstaller in place is still the old one, whole.
        EXPECT_TRUE(read_all(uninst) == old_bytes);
        // The destination must start with the install folder and a backslash, and must not be the
        // uninstaller itself.
        EXPECT_EQ(g_copy.to.substr(0, dir.size() + 1), dir + L"\\") << "not written in the install folder";
        EXPECT_NE(g_copy.to, uninst);
        // In the close case, the window is closed while the copy is still held half done.
        if (c.close) close_with_yes();
        SetEvent(g_copy.release);
        EXPECT_EQ(WaitForSingleObject(t, 20000), WAIT_OBJECT_0);
        CloseHandle(t);

        // 0 on success, or the error of the cancel or the failed copy.
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(read_all(uninst) == (c.replaced ? new_bytes : old_bytes));
        // The temporary file the hook was given must not exist after any outcome.
        EXPECT_FALSE(env_exists(g_copy.to)) << "the temporary copy was left behind";
        CloseHandle(g_copy.reached);
        CloseHandle(g_copy.release);
    }
}

// ---- build progress lines ---------------------------------------------------------------

using Progress = EngineWindow;

// consumed is what status_from_line returns, and a consumed line is not logged by the runner, as
// the capture test shows.
struct progress_case {
    UiLanguage lang;
    const wchar_t *line;
    BOOL consumed;
    // When non-NULL, status is the one status text the line must produce.
    const wchar_t *status; // NULL: the status is left alone
};

// A progress line is the tag, a step name of at most 15 letters, seconds elapsed and seconds left,
// separated by single blanks. A left value of -1 shows the elapsed time. Seconds print as minutes
// and two-digit seconds, so 210 gives "3 min 30 s" and 400 gives "6 min 40 s". Unknown or wrongly
// cased step names fall back to "Preparing the game".
const progress_case k_progress_cases[] = {
    {UI_EN, L"INSTALL_PROGRESS compile 120 210", FALSE, L"Compiling the game… about 3 min 30 s left in this step"},
    {UI_EN, L"INSTALL_PROGRESS compile 400 -1", FALSE, L"Compiling the game… 6 min 40 s elapsed"},
    {UI_EN, L"INSTALL_PROGRESS generate 65 0", FALSE, L"Generating C code… about 0 min 00 s left in this step"},
    {UI_EN, L"INSTALL_PROGRESS linking 5 3", FALSE, L"Preparing the game… about 0 min 03 s left in this step"},
    {UI_EN, L"INSTALL_PROGRESS parse 0 1", FALSE, L"Reading the Xbox executable… about 0 min 01 s left in this step"},
    {UI_EN, L"INSTALL_PROGRESS identify 10 -1", FALSE, L"Identifying functions… 0 min 10 s elapsed"},
    {UI_EN, L"INSTALL_PROGRESS abi 0 7", FALSE, L"Analyzing calls… about 0 min 07 s left in this step"},
    {UI_EN, L"INSTALL_PROGRESS disasm 0 125", FALSE, L"Disassembling Xbox code… about 2 min 05 s left in this step"},
    {UI_EN, L"INSTALL_PROGRESS Compile 1 -1", FALSE, L"Preparing the game… 0 min 01 s elapsed"}, // case matters
    {UI_EN, L"cl.exe: warning C4100INSTALL_PROGRESS disasm 95 -1 and more", FALSE,
     L"Disassembling Xbox code… 1 min 35 s elapsed"},
    {UI_EN, L"INSTALL_PROGRESS compile 12", FALSE, NULL},
    {UI_EN, L"INSTALL_PROGRESS abcdefghijklmno 5 3", FALSE, // 15 letters
     L"Preparing the game… about 0 min 03 s left in this step"},
    {UI_EN, L"INSTALL_PROGRESS abcdefghijklmnop 5 3", FALSE, NULL}, // 16 letters
    {UI_EN, L"INSTALL_PROGRESS\tcompile 1 2", FALSE, NULL},
    {UI_EN, L"INSTALL_PROGRESS", FALSE, NULL},
    {UI_EN, L"install_progress compile 1 2", FALSE, NULL},
    {UI_EN, L"Extracting game files from the ISO", FALSE, L"Copying the game files from your ISO…"},
    {UI_EN, L"Translating the Xbox code", FALSE, L"Translating the game code to C (several minutes)…"},
    {UI_EN, L" Extracting game files", FALSE, NULL},
    {UI_EN, L"extracting game files", FALSE, NULL},
    {UI_EN, L"Extracting", FALSE, NULL}, // no blank after the word
    {UI_EN, L"Game / Juego: running tools\\build_game.py ...", TRUE, L"Compiling the game (this can take a while)…"},
    {UI_EN, L"Game / Juego", TRUE, L"Compiling the game (this can take a while)…"},
    {UI_EN, L"Game / Jueg", FALSE, NULL},
    {UI_EN, L"Launcher / Lanzador: running tools\\build_launcher.py ...", TRUE, L"Compiling the launcher…"},
    {UI_EN, L"Settings / Configurador anything", TRUE, L"Compiling the settings tool…"},
    {UI_EN, L"Extracting INSTALL_PROGRESS parse 0 1", FALSE,
     L"Reading the Xbox executable… about 0 min 01 s left in this step"},
    {UI_EN, L"Extracting INSTALL_PROGRESS parse 0", FALSE, L"Copying the game files from your ISO…"},
    {UI_EN, L"", FALSE, NULL},
    {UI_ES, L"Extracting game files", TRUE, L"Copiando los archivos del juego desde tu ISO…"},
    {UI_ES, L"Translating the Xbox code", TRUE, L"Traduciendo el código del juego a C (varios minutos)…"},
    {UI_ES, L"Game / Juego: x", TRUE, L"Compilando el juego (puede tardar bastante)…"},
    {UI_ES, L"Launcher / Lanzador: x", TRUE, L"Compilando el lanzador…"},
    {UI_ES, L"Settings / Configurador: x", TRUE, L"Compilando el configurador…"},
    {UI_ES, L"Extrayendo los archivos", FALSE, NULL},
    {UI_DE, L"INSTALL_PROGRESS disasm 95 -1", FALSE, L"Xbox-Code wird disassembliert… 1 min 35 s vergangen"},
};

// Each line is handled on the worker in the case's language, and must give exactly the expected
// status or none. status_from_line itself never logs.
TEST_F(Progress, LinesBecomeStatusTexts)
{
    for (const progress_case &c : k_progress_cases) {
        SCOPED_TRACE(utf8(c.line) + " in language " + std::to_string(c.lang));
        posted().clear();
        g_lang = c.lang;
        // Starts at 2, a value neither TRUE nor FALSE, so a result that was never stored shows.
        BOOL consumed = 2;
        ASSERT_TRUE(as_worker([&] { consumed = status_from_line(c.line); }));
        EXPECT_EQ(consumed, c.consumed);
        if (c.status) {
            EXPECT_EQ(statuses(), std::vector<std::wstring>{c.status});
        } else {
            EXPECT_TRUE(statuses().empty()) << utf8(statuses()[0]);
        }
        // Logging belongs to the runner: status_from_line only sets the status.
        EXPECT_TRUE(logs().empty()); // logging the line is the runner's job
    }
}

// The catalogue's labels (other, parse, disasm, identify, abi, generate,
// compile) and formats, language by language.
struct catalogue_t {
    // labels are indexed like the steps in the next test, with index 0 used for an unknown step
    // name. elapsed and left are the text that follows the label.
    UiLanguage lang;
    const wchar_t *labels[7];
    const wchar_t *elapsed; // with the label, 1 min 35 s
    const wchar_t *left;    // with the label, 2 min 05 s
};

// The expected wording per language, built from one label and one format: 95 s elapsed and 125 s
// left.
const catalogue_t k_catalogue[] = {
    {UI_ES,
     {L"Preparando el juego", L"Leyendo el ejecutable de Xbox", L"Desensamblando el código de Xbox",
      L"Identificando funciones", L"Analizando llamadas", L"Generando el código C", L"Compilando el juego"},
     L"… 1 min 35 s transcurridos", L"… quedan unos 2 min 05 s en este paso"},
    {UI_EN,
     {L"Preparing the game", L"Reading the Xbox executable", L"Disassembling Xbox code", L"Identifying functions",
      L"Analyzing calls", L"Generating C code", L"Compiling the game"},
     L"… 1 min 35 s elapsed", L"… about 2 min 05 s left in this step"},
    {UI_FR,
     {L"Préparation du jeu", L"Lecture de l’exécutable Xbox", L"Désassemblage du code Xbox",
      L"Identification des fonctions", L"Analyse des appels", L"Génération du code C", L"Compilation du jeu"},
     L"… 1 min 35 s écoulées", L"… encore environ 2 min 05 s pour cette étape"},
    {UI_DE,
     {L"Spiel wird vorbereitet", L"Xbox-Programmdatei wird gelesen", L"Xbox-Code wird disassembliert",
      L"Funktionen werden erkannt", L"Funktionsaufrufe werden analysiert", L"C-Code wird erzeugt",
      L"Spiel wird kompiliert"},
     L"… 1 min 35 s vergangen", L"… noch etwa 2 min 05 s für diesen Schritt"},
    {UI_IT,
     {L"Preparazione del gioco", L"Lettura dell’eseguibile Xbox", L"Disassemblaggio del codice Xbox",
      L"Identificazione delle funzioni", L"Analisi delle chiamate", L"Generazione del codice C",
      L"Compilazione del gioco"},
     L"… 1 min 35 s trascorsi", L"… circa 2 min 05 s al termine di questa fase"},
};

// For each language and step, "95 -1" must give the label plus the elapsed format with 1 min 35 s.
// "0 125" must give the label plus the left format with 2 min 05 s.
TEST_F(Progress, EveryStepInEveryLanguage)
{
    const wchar_t *steps[7] = {L"unknown", L"parse", L"disasm", L"identify", L"abi", L"generate", L"compile"};
    for (const catalogue_t &c : k_catalogue) {
        g_lang = c.lang;
        for (int i = 0; i < 7; i++) {
            SCOPED_TRACE(utf8(steps[i]) + " in language " + std::to_string(c.lang));
            posted().clear();
            // A left value of -1 selects the elapsed form.
            std::wstring elapsed = L"INSTALL_PROGRESS " + std::wstring(steps[i]) + L" 95 -1";
            std::wstring left = L"INSTALL_PROGRESS " + std::wstring(steps[i]) + L" 0 125";
            ASSERT_TRUE(as_worker([&] {
                status_from_line(elapsed.c_str());
                status_from_line(left.c_str());
            }));
            EXPECT_EQ(statuses(), (std::vector<std::wstring>{std::wstring(c.labels[i]) + c.elapsed,
                                                             std::wstring(c.labels[i]) + c.left}));
        }
    }
}

// French, German and Italian wording of the fixed-line statuses is the
// translators'; what is fixed is that they are translated, end in "…", and
// that the English signal lines are consumed.
TEST_F(Progress, FixedLinesInTheTranslatedLanguages)
{
    // line is a signal line, text returns the translated status for the current g_lang, and
    // english is the wording the translation must differ from.
    struct {
        const wchar_t *line;
        const wchar_t *(*text)(void);
        const wchar_t *english;
    } lines[] = {
        {L"Extracting files", tx_status_extracting, L"Copying the game files from your ISO…"},
        {L"Translating code", tx_status_translating, L"Translating the game code to C (several minutes)…"},
        {L"Game / Juego: x", tx_status_game, L"Compiling the game (this can take a while)…"},
        {L"Launcher / Lanzador: x", tx_status_launcher, L"Compiling the launcher…"},
        {L"Settings / Configurador: x", tx_status_settings, L"Compiling the settings tool…"},
    };
    // In these languages, the signal lines are consumed, unlike the English extracting and
    // translating lines in the table above.
    for (UiLanguage lang : {UI_FR, UI_DE, UI_IT}) {
        g_lang = lang;
        for (auto &l : lines) {
            SCOPED_TRACE(utf8(l.line) + " in language " + std::to_string(lang));
            posted().clear();
            BOOL consumed = FALSE;
            ASSERT_TRUE(as_worker([&] { consumed = status_from_line(l.line); }));
            EXPECT_TRUE(consumed);
            ASSERT_EQ(statuses().size(), 1u);
            std::wstring s = statuses()[0];
            // The status equals the catalogue text for the language, is not the English one, and
            // ends with the ellipsis.
            EXPECT_EQ(s, l.text());
            EXPECT_NE(s, l.english);
            EXPECT_EQ(s.back(), L'…');
        }
    }
}

// ---- install marker ----------------------------------------------------------------------

const char k_marker_head[] = "Quelmar Orvane PC port, installed by Instalar-Orvane.exe\r\n";
// The marker is this head line, a "version=" line with the value, and this tail line, each ending
// in CR LF.
const char k_marker_tail[] = "Uninstall keeps saved games, profiles and extracted files.\r\n";

// write_marker replaces the whole file, so a shorter version leaves no bytes of the longer one.
// When the file is held or the folder is missing, it writes nothing, reports nothing, and creates
// no folder.
TEST(Marker, WrittenBytes)
{
    std::wstring dir = env_scratch(L"marker-write");
    std::wstring path = dir + L"\\orvane_instalacion.txt";
    write_marker(dir.c_str(), L"0.4.0");
    EXPECT_EQ(read_all(path), std::string(k_marker_head) + "version=0.4.0\r\n" + k_marker_tail);
    // An empty version still writes the "version=" line.
    write_marker(dir.c_str(), L""); // replaces the longer content whole
    EXPECT_EQ(read_all(path), std::string(k_marker_head) + "version=\r\n" + k_marker_tail);

    // Another program holding the file: nothing written, nothing reported.
    HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // The holder shares only reading, so this write is skipped and the earlier content stays.
    write_marker(dir.c_str(), L"0.4.0");
    CloseHandle(holder);
    EXPECT_EQ(read_all(path), std::string(k_marker_head) + "version=\r\n" + k_marker_tail);
    // A missing folder is not created to hold the marker.
    write_marker((dir + L"\\no such folder").c_str(), L"0.4.0");
    EXPECT_FALSE(env_exists(dir + L"\\no such folder"));
}

// read_marker looks only at the first 255 bytes of the file. 251 'x' and an LF push "version="
// past them. With 247 'x', "version=" fills bytes 247 to 254 and the value starts outside. With
// 246 'x', one value byte fits, giving "0". The value ends at CR, LF or NUL, only the first
// "version=" counts, and anything unreadable gives "".
TEST(Marker, ReadTable)
{
    const std::string head = k_marker_head, tail = k_marker_tail;
    const std::string long_value(70, '7');
    struct {
        const char *what;
        std::string content; // "<dir>": a directory of that name; "<none>": no marker
        std::wstring version;
    } cases[] = {
        {"CR LF", head + "version=0.3.0\r\n" + tail, L"0.3.0"},
        {"LF only", "Quelmar Orvane PC port\nversion=0.3.0\nUninstall keeps...\n", L"0.3.0"},
        {"no final line end", "Quelmar Orvane PC port\r\nversion=0.3.0", L"0.3.0"},
        {"only the version line", "version=0.4.0", L"0.4.0"},
        {"empty value", head + "version=\r\n" + tail, L""},
        {"CR ends the value", "version=0.3.0\rjunk\n", L"0.3.0"},
        {"first occurrence", "version=0.2.0\nversion=0.3.0\n", L"0.2.0"},
        {"UTF-8 value", "version=0.4.0-\xC3\xB1\r\n", L"0.4.0-ñ"},
        {"version= after byte 255", std::string(251, 'x') + "\nversion=0.3.0\r\n", L""},
        {"version= in bytes 247-254, value beyond 255", std::string(247, 'x') + "version=0.3.0\r\n", L""},
        {"one value byte within 255", std::string(246, 'x') + "version=0.3.0\r\n", L"0"},
        {"NUL before it", std::string("Quelmar\0\r\nversion=0.3.0\r\n", 25), L""},
        {"NUL inside the value", std::string("version=0.3\0.0\r\n", 16), L"0.3"},
        {"empty file", "", L""},
        {"no version line", head + tail, L""},
        {"value longer than 63", "version=" + long_value + "\r\n", std::wstring(63, L'7')},
        {"directory of that name", "<dir>", L""},
        {"no marker", "<none>", L""},
    };
    // Each case gets a fresh scratch folder, so no marker carries over from the case before.
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring dir = env_scratch(L"marker-read");
        std::wstring path = dir + L"\\orvane_instalacion.txt";
        if (c.content == "<dir>")
            ASSERT_TRUE(CreateDirectoryW(path.c_str(), NULL));
        else if (c.content != "<none>")
            ASSERT_TRUE(env_write_file(path, c.content));
        // The buffer is filled with '?' so a case where read_marker leaves it unterminated or
        // untouched shows as a mismatch.
        wchar_t out[64];
        wmemset(out, L'?', 64);
        // A 64-unit buffer keeps at most 63 characters, so the 70-digit value reads as 63 sevens.
        read_marker(dir.c_str(), out, 64);
        EXPECT_EQ(std::wstring(out), c.version);
    }
}

// A version padded with 80 blanks reads as 63 characters, which is not "0.4.0", so
// should_regenerate treats it as another version. A marker held by an exclusive writer reads as
// "", not as stale text. A 4-unit buffer gives 3 characters and the terminator.
TEST(Marker, LongValueReadsAsAnotherVersionAndAMarkerBeingWrittenAsNone)
{
    std::wstring dir = env_scratch(L"marker-other");
    std::wstring path = dir + L"\\orvane_instalacion.txt";
    // The blanks are part of the value, so the read one is "0.4.0" followed by 58 blanks.
    ASSERT_TRUE(env_write_file(path, "version=0.4.0" + std::string(80, ' ') + "\r\n"));
    wchar_t v[64];
    read_marker(dir.c_str(), v, 64);
    EXPECT_EQ(wcslen(v), 63u);
    // The cut value must never compare equal to a finished install's version.
    EXPECT_TRUE(should_regenerate(v)); // never taken for a finished install of 0.4.0

    // Share mode 0 denies read_marker any access, as for a marker still being written.
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    wcscpy(v, L"stale");
    // The buffer starts as "stale", so an untouched buffer shows; a failed read must empty it.
    read_marker(dir.c_str(), v, 64);
    CloseHandle(writer);
    EXPECT_EQ(std::wstring(v), L"");

    write_marker(dir.c_str(), L"0.4.0");
    // "0.4.0" into 4 units keeps "0.4" and the terminator.
    wchar_t small[4];
    read_marker(dir.c_str(), small, 4);
    EXPECT_EQ(std::wstring(small), L"0.4");
}

// ---- the free-space message -------------------------------------------------------------

ULONGLONG g_free_bytes;

// Reports g_free_bytes as both the caller's free space and the total free space, and 100 GiB as
// the size. Any of the three pointers may be NULL.
BOOL WINAPI fake_free_space(LPCWSTR, PULARGE_INTEGER avail, PULARGE_INTEGER total, PULARGE_INTEGER free_total)
{
    if (avail) avail->QuadPart = g_free_bytes;
    // The total is fixed, since only the free figure matters to the message.
    if (total) total->QuadPart = 100ULL << 30;
    if (free_total) free_total->QuadPart = g_free_bytes;
    return TRUE;
}

using FreeSpaceMessage = EngineWindow;

// The figure is rounded down, so that it never reads as enough while the
// check fails: 3.98 GiB shows 3.9.
TEST_F(FreeSpaceMessage, TheFigureNeverReachesWhatTheCheckRefuses)
{
    // The check needs 4 GiB. The shown figure is truncated to one decimal, never rounded up. So 4
    // GiB - 1 shows "3.9", and gib / 10, which is 0.1 GiB less the 0.4 byte the division drops,
    // shows "0.0". Exactly 4 GiB passes the check.
    const ULONGLONG gib = 1ULL << 30;
    const struct {
        ULONGLONG bytes;
        const wchar_t *shown; // NULL: enough, the install goes on
    } cases[] = {
        // gib * 39 / 10 is a little below 3.9 GiB (the division drops 0.6 bytes).
        {gib * 398 / 100, L"3.9"}, {4 * gib - 1, L"3.9"}, {gib * 395 / 100, L"3.9"}, {gib * 39 / 10 + 1, L"3.9"},
        {gib * 39 / 10, L"3.8"},   {gib - 1, L"0.9"},     {gib / 10 + 1, L"0.1"},    {gib / 10, L"0.0"},
        {0, L"0.0"},               {4 * gib, NULL},
    };
    std::wstring dir = env_scratch(L"free-space") + L"\\install";
    wcscpy(g_dir_path, dir.c_str());
    wcscpy(g_iso_path, (dir + L".iso").c_str());
    // The worker's free-space query goes to fake_free_space for the whole test.
    import_patch patch("kernel32.dll", "GetDiskFreeSpaceExW", (void *)fake_free_space);
    ASSERT_TRUE(patch.slot);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        g_free_bytes = c.bytes;
        posted().clear();
        // The worker runs once per case, and the last log line is the free-space message or, once
        // past the check, the next failure.
        ASSERT_TRUE(as_worker([] { worker(NULL); }));
        std::vector<std::wstring> lines = logs();
        ASSERT_FALSE(lines.empty());
        std::wstring message = L"Not enough space: about 4 GB free are needed on that drive and there are " +
                               std::wstring(c.shown ? c.shown : L"") + L" GB.";
        // With enough space, the run reaches the missing-files message instead, which proves the
        // check passed.
        if (c.shown)
            EXPECT_EQ(lines.back(), message);
        else
            EXPECT_EQ(lines.back(), L"The bundled installer files are missing."); // past the check
    }
    g_dir_path[0] = 0;
    g_iso_path[0] = 0;
}

} // namespace
