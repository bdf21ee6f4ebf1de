// The five-language texts. They are collected from the installer's sources,
// every T5(...) in every file, so that a text added anywhere later is
// checked as well; and every message box call is checked for its caption.
#include "setup_orvane.h"

#include "test_env.h"

#include <gtest/gtest.h>

#include <ctype.h>

#include <string>
#include <vector>

namespace {

// ---- reading the sources ----------------------------------------------------------------

struct SourceFile {
    std::wstring name;
    std::string text;
};

// Lists every .cpp and .h file in the installer's source folder under env_source_dir() and reads
// each one whole. A pattern that matches nothing, or a file that cannot be read, is passed over
// silently, so an empty result only shows up later, at the ASSERT_GT on declared in the shape
// test.
std::vector<SourceFile> program_sources()
{
    std::vector<SourceFile> out;
    std::wstring dir = env_source_dir() + L"\\tools\\setup_orvane";
    for (const wchar_t *pattern : {L"\\*.cpp", L"\\*.h"}) {
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((dir + pattern).c_str(), &fd);
        if (h == INVALID_HANDLE_VALUE) continue;
        do {
            // The name is the bare file name from the find data, which later becomes the file part
            // of each call's "file:line".
            SourceFile f = {fd.cFileName, ""};
            if (env_read_file(dir + L"\\" + fd.cFileName, &f.text)) out.push_back(f);
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    return out;
}

// One argument of a call: its source text and, when it is made of string
// literals only, their joined value (UTF-8, escapes resolved).
struct Arg {
    // The argument's code outside its string literals; find_calls strips all whitespace from it at
    // the end, so a caption written as APP_NAME compares equal to "APP_NAME" exactly.
    std::string raw;
    // Bodies of all the argument's string literals joined in order, so "a" "b" gives ab.
    std::string value;
    // Overwritten at the end of find_calls: true only when the argument had at least one string
    // literal and no other code.
    bool literal = true;
    bool any_literal = false;
};

struct Call {
    std::string where; // file:line
    std::string name;
    std::vector<Arg> args;
};

bool ident_char(char c)
{
    // Only ASCII letters, digits and underscore count, so an identifier is read as one whole word.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Resolves the escapes of a literal's body.
std::string unescape(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        // A backslash that is the last character is kept as it is.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char e = s[++i];
        switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        // Takes as many hex digits as follow and keeps the low byte, so \x4142 gives 0x42.
        case 'x': {
            unsigned v = 0;
            while (i + 1 < s.size() && isxdigit((unsigned char)s[i + 1])) {
                char h = s[++i];
                // OR-ing 0x20 lowercases A to F, so both cases map to 10 to 15.
                v = v * 16 + (unsigned)(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
            }
            out += (char)v;
            break;
        }
        default:
            // Octal takes up to three digits, so \101 gives 65 and \1019 gives 65 followed by '9'.
            if (e >= '0' && e <= '7') {
                unsigned v = (unsigned)(e - '0');
                for (int k = 0; k < 2 && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7'; k++)
                    v = v * 8 + (unsigned)(s[++i] - '0');
                out += (char)v;
            } else {
                out += e; // \" \\ \' \?
            }
        }
    }
    return out;
}

// Finds the calls of the named functions or macros, skipping comments,
// preprocessor lines and the insides of literals.
std::vector<Call> find_calls(const SourceFile &f, const std::vector<std::string> &names)
{
    std::vector<Call> calls;
    const std::string &t = f.text;
    size_t i = 0, n = t.size();
    int line = 1;
    bool line_start = true;
    // Starts on the opening quote and stops one past the matching closing quote; the character
    // after a backslash is stepped over, so \" does not end the literal.
    auto skip_literal = [&](char q) {
        for (i++; i < n && t[i] != q; i++) {
            if (t[i] == '\\') i++;
            else if (t[i] == '\n') line++;
        }
        i++;
    };
    while (i < n) {
        char c = t[i];
        if (c == '\n') {
            line++;
            line_start = true;
            i++;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            i++;
            continue;
        }
        // A '#' only starts a directive when it is the first non-blank of a line; the newline that
        // ends it is left for the top of the loop to count.
        if (line_start && c == '#') { // a directive, with its continuation lines
            while (i < n && !(t[i] == '\n' && t[i - 1] != '\\')) i++;
            continue;
        }
        // Any other token clears line_start, so a '#' later on the same line is not taken for a
        // directive.
        line_start = false;
        if (t.compare(i, 2, "//") == 0) {
            while (i < n && t[i] != '\n') i++;
            continue;
        }
        if (t.compare(i, 2, "/*") == 0) {
            size_t e = t.find("*/", i + 2);
            // An unterminated block comment runs to the end of the text.
            e = e == std::string::npos ? n : e + 2;
            for (; i < e; i++)
                if (t[i] == '\n') line++;
            continue;
        }
        if (c == '"' || c == '\'') {
            skip_literal(c);
            continue;
        }
        if (!ident_char(c)) {
            i++;
            continue;
        }
        // The whole identifier is read before comparing, so neither xT5 nor T5x matches T5.
        size_t s = i;
        while (i < n && ident_char(t[i])) i++;
        std::string word = t.substr(s, i - s);
        bool wanted = false;
        for (const std::string &w : names) wanted = wanted || w == word;
        size_t j = i;
        while (j < n && (t[j] == ' ' || t[j] == '\t' || t[j] == '\r' || t[j] == '\n')) j++;
        // Blanks and newlines may stand between the name and '('; a wanted name not followed by
        // '(' is skipped.
        if (!wanted || j >= n || t[j] != '(') continue;

        Call call;
        // The line is the one holding the name, counted before the arguments are scanned.
        call.where = ui_utf8(f.name) + ":" + std::to_string(line);
        call.name = word;
        Arg arg;
        int depth = 0;
        // Scans arguments until the ')' that closes the call's own '('.
        for (i = j + 1; i < n; i++) {
            char d = t[i];
            if (d == '\n') line++;
            if (d == '"') {
                // The prefix of a wide or UTF-8 literal is no code of its own.
                std::string &r = arg.raw;
                for (std::string pre : {"u8", "L", "u", "U"}) {
                    size_t k = pre.size();
                    if (r.size() >= k && r.compare(r.size() - k, k, pre) == 0 &&
                        (r.size() == k || !ident_char(r[r.size() - k - 1]))) {
                        r.resize(r.size() - k);
                        break;
                    }
                }
                size_t b = i;
                skip_literal('"');
                // skip_literal leaves i one past the closing quote, so for "ab" at b = 0, i = 4
                // and the body is substr(1, 2) = ab.
                arg.value += unescape(t.substr(b + 1, i - b - 2));
                arg.any_literal = true;
                // Steps back so the loop's i++ lands on the character after the closing quote.
                i--;
                continue;
            }
            if (d == '\'') {
                size_t b = i;
                skip_literal('\'');
                // A character literal is copied whole, so a ',' or ')' inside it neither splits
                // nor ends the call.
                arg.raw += t.substr(b, i - b);
                i--;
                continue;
            }
            if (t.compare(i, 2, "/*") == 0) {
                size_t e = t.find("*/", i + 2);
                i = e == std::string::npos ? n : e + 1;
                continue;
            }
            if (t.compare(i, 2, "//") == 0) {
                while (i < n && t[i] != '\n') i++;
                line++;
                continue;
            }
            if (d == '(' || d == '[' || d == '{') depth++;
            // depth counts brackets opened inside the call; the post-decrement tests the old
            // value, so the closer met at depth 0 is the call's own ')'.
            if ((d == ')' || d == ']' || d == '}') && depth-- == 0) break;
            // Only top-level commas split, so f(a, g(b, c)) gives two arguments.
            if (d == ',' && depth == 0) {
                call.args.push_back(arg);
                arg = Arg();
                continue;
            }
            arg.raw += d;
        }
        // The last argument is pushed even when empty, so f() yields one argument with empty raw
        // and literal false.
        call.args.push_back(arg);
        for (Arg &a : call.args) {
            std::string code;
            for (char ch : a.raw)
                if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') code += ch;
            a.raw = code;
            // L"x" "y" leaves raw empty and is literal; "x" + y leaves raw +y and is not.
            a.literal = a.any_literal && code.empty();
        }
        calls.push_back(call);
    }
    return calls;
}

// Every five-language text of the program: es, en, fr, de, it.
struct TextSet {
    std::string where;
    // Indexed by UiLanguage values, in the order of k_lang.
    std::wstring t[5];
};

const char *const k_lang[5] = {"es", "en", "fr", "de", "it"};

// Every T5 call in every source file becomes one set; a call without exactly five all-literal
// arguments is reported as a failure and left out.
std::vector<TextSet> collect_text_sets()
{
    std::vector<TextSet> sets;
    for (const SourceFile &f : program_sources()) {
        for (const Call &c : find_calls(f, {"T5"})) {
            bool ok = c.args.size() == 5;
            for (const Arg &a : c.args) ok = ok && a.literal;
            if (!ok) {
                ADD_FAILURE() << c.where << ": T5 takes five string literals";
                continue;
            }
            TextSet s;
            s.where = c.where;
            for (int l = 0; l < 5; l++) s.t[l] = ui_wide(c.args[l].value);
            sets.push_back(s);
        }
    }
    return sets;
}

// The printf conversions of a text in order; a percent sign that starts
// none stands for itself and counts as "%".
std::vector<std::wstring> placeholders(const std::wstring &t)
{
    // "%-5.2ls left" gives "%-5.2ls": flags, width, precision, length and conversion are taken in
    // that order; a trailing "100%" gives "%".
    std::vector<std::wstring> out;
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i] != L'%') continue;
        size_t j = i + 1;
        // "%%" is kept as its own item, so literal percent signs must match in number too.
        if (j < t.size() && t[j] == L'%') {
            out.push_back(L"%%");
            i = j;
            continue;
        }
        while (j < t.size() && wcschr(L"-+ #0", t[j]) && t[j]) j++;
        while (j < t.size() && iswdigit(t[j])) j++;
        if (j < t.size() && t[j] == L'.')
            for (j++; j < t.size() && iswdigit(t[j]);) j++;
        // Longer modifiers are tried first, so ll wins over l and hh over h.
        for (const wchar_t *len : {L"ll", L"l", L"hh", L"h", L"I64", L"w", L"z"})
            if (t.compare(j, wcslen(len), len) == 0) {
                j += wcslen(len);
                break;
            }
        if (j < t.size() && t[j] && wcschr(L"diouxXeEfFgGaAcCsSp", t[j])) {
            out.push_back(t.substr(i, j - i + 1));
            i = j;
        } else {
            // A lone % does not move i, so scanning goes on right after it.
            out.push_back(L"%");
        }
    }
    return out;
}

size_t count_of(const std::wstring &t, wchar_t c)
{
    size_t n = 0;
    for (wchar_t x : t) n += x == c;
    return n;
}

std::string shown(const std::wstring &t)
{
    std::wstring v;
    // Newlines and NULs are written as \n and \0 so failure messages stay on one line and show
    // embedded NULs.
    for (wchar_t c : t) v += c == L'\n' ? std::wstring(L"\\n") : c == 0 ? std::wstring(L"\\0") : std::wstring(1, c);
    return ui_utf8(v);
}

// ---- the tests ----------------------------------------------------------------------------

TEST(Catalogue, EveryTextSetHasTheSameShapeInAllFiveLanguages)
{
    std::vector<TextSet> sets = collect_text_sets();

    // Each tx_ function of the text file holds one set: the scan saw them all.
    size_t declared = 0, in_texts = 0;
    for (const SourceFile &f : program_sources()) {
        // Counts each occurrence of the text *tx_ in texts.h; a name written without '*' directly
        // before tx_ is not counted.
        if (f.name == L"texts.h")
            for (size_t p = 0; (p = f.text.find("*tx_", p)) != std::string::npos; p++) declared++;
    }
    // 10 is the length of "texts.cpp:", so only sets found in texts.cpp are counted.
    for (const TextSet &s : sets) in_texts += s.where.compare(0, 10, "texts.cpp:") == 0;
    // Stops the test when no sources were read, instead of passing with no sets.
    ASSERT_GT(declared, 0u) << "sources not found under " << ui_utf8(env_source_dir());
    EXPECT_EQ(in_texts, declared) << "each tx_ function of texts.h returns one T5 set in texts.cpp";

    for (const TextSet &s : sets) {
        SCOPED_TRACE(s.where + " " + shown(s.t[UI_EN]));
        for (int l = 0; l < 5; l++) {
            EXPECT_FALSE(s.t[l].empty()) << k_lang[l];
            // Order and spelling must match English exactly, so "%d of %s" against "%s of %d"
            // fails.
            EXPECT_EQ(placeholders(s.t[l]), placeholders(s.t[UI_EN])) << k_lang[l] << ": " << shown(s.t[l]);
            EXPECT_EQ(count_of(s.t[l], L'\n'), count_of(s.t[UI_EN], L'\n')) << k_lang[l] << ": " << shown(s.t[l]);
            // Embedded NUL characters must match English in number too.
            EXPECT_EQ(count_of(s.t[l], 0), count_of(s.t[UI_EN], 0)) << k_lang[l] << ": " << shown(s.t[l]);
            EXPECT_EQ(s.t[l].find(L"..."), std::wstring::npos) << k_lang[l] << " uses three full stops for \u2026";
        }
    }
}

// Quotes, apostrophes and the punctuation of each language.
TEST(Catalogue, TypographyOfEachLanguage)
{
    for (const TextSet &s : collect_text_sets()) {
        SCOPED_TRACE(s.where);
        for (int l = 0; l < 5; l++) {
            const std::wstring &t = s.t[l];
            std::string why = std::string(k_lang[l]) + ": " + shown(t);
            if (l == UI_EN) {
                // English must carry none of ’ « » „ “.
                EXPECT_EQ(t.find_first_of(L"\u2019\u00ab\u00bb\u201e\u201c"), std::wstring::npos) << why;
            } else {
                EXPECT_EQ(t.find(L'"'), std::wstring::npos) << why; // typographic quotes instead
            }
            if (l == UI_FR || l == UI_IT) EXPECT_EQ(t.find(L'\''), std::wstring::npos) << why; // ’
            if (l == UI_DE) EXPECT_EQ(t.find_first_of(L"\u00ab\u00bb"), std::wstring::npos) << why;
            if (l != UI_DE) EXPECT_EQ(t.find_first_of(L"\u201e\u201c"), std::wstring::npos) << why;
            // Only counts are compared: each ? needs a ¿ and each ! a ¡, wherever they stand.
            if (l == UI_ES) {
                EXPECT_EQ(count_of(t, L'\u00bf'), count_of(t, L'?')) << why;
                EXPECT_EQ(count_of(t, L'\u00a1'), count_of(t, L'!')) << why;
            }
            for (size_t i = 0; i < t.size(); i++) {
                wchar_t c = t[i];
                bool prev_blank = i > 0 && t[i - 1] == L' ';
                if (l == UI_FR) {
                    // French needs a blank after « and before ».
                    if (c == L'\u00ab') EXPECT_TRUE(i + 1 < t.size() && t[i + 1] == L' ') << why;
                    if (c == L'\u00bb') EXPECT_TRUE(prev_blank) << why;
                    // Only : ? ! ; go on; !c keeps the NUL that wcschr would match out.
                    if (!wcschr(L":?!;", c) || !c) continue;
                    // The game's own title and drive letters keep their colon.
                    bool title = c == L':' && i >= 7 && t.compare(i - 7, 7, L"Quelmar") == 0;
                    // A colon followed by a backslash, as in C:\, is a drive letter.
                    bool drive = c == L':' && i + 1 < t.size() && t[i + 1] == L'\\';
                    EXPECT_TRUE(prev_blank || title || drive) << "no space before '" << ui_utf8(std::wstring(1, c))
                                                              << "' at " << i << " in " << why;
                } else {
                    // Every other language has no blank after « and none before : ? ! ; » or “.
                    if (c == L'\u00ab') EXPECT_FALSE(i + 1 < t.size() && t[i + 1] == L' ') << why;
                    if (c && wcschr(L":?!;\u00bb\u201c", c)) EXPECT_FALSE(prev_blank) << "space before at " << i << " in " << why;
                }
            }
        }
    }
}

TEST(Catalogue, EveryMessageBoxCarriesTheProductName)
{
    // One helper shows every box, so its caption is the product's name for
    // all of them; any other call to Windows' boxes would bypass it.
    std::vector<std::string> boxes;
    for (const SourceFile &f : program_sources()) {
        for (const Call &c :
             find_calls(f, {"MessageBoxW", "MessageBoxA", "MessageBox", "MessageBoxExW", "MessageBoxExA"})) {
            boxes.push_back(c.where);
            // Fewer than four arguments ends the whole test at that call.
            ASSERT_GE(c.args.size(), 4u) << c.where;
            // Index 2 is the caption for MessageBox and MessageBoxEx alike; raw has no whitespace,
            // so only the bare macro name passes, not a literal or other expression.
            EXPECT_EQ(c.args[2].raw, "APP_NAME") << c.where << ": " << c.name;
        }
        // Boxes whose caption this check cannot see.
        for (const Call &c : find_calls(f, {"MessageBoxIndirectW", "MessageBoxIndirectA", "TaskDialog",
                                            "TaskDialogIndirect", "MessageBoxTimeoutW"}))
            ADD_FAILURE() << c.where << ": " << c.name << " is not checked for its caption";
    }
    // Exactly one box call across all sources; the ASSERT also guards boxes[0] below.
    ASSERT_EQ(boxes.size(), 1u) << "every box goes through show_box";
    // 12 is the length of "helpers.cpp:".
    EXPECT_EQ(boxes[0].compare(0, 12, "helpers.cpp:"), 0) << boxes[0];
    EXPECT_STREQ(APP_NAME, L"Quelmar Orvane (PC)");
}

// ---- the real program in the Windows language ------------------------------------------------

// One box of each run mode, shown by the program itself; CTest runs this
// once per language.
TEST(CatalogueExe, BoxesOfBothModesInTheWindowsLanguage)
{
    // Set first, since k_lang[g_lang] below names the scratch folder, so each language run has its
    // own.
    g_lang = (UiLanguage)env_expected_lang();
    std::wstring dir = env_scratch(L"catalogue-" + ui_wide(k_lang[g_lang]));
    std::wstring exe = dir + L"\\Instalar-Orvane.exe";
    // The program runs as a copy under this name inside the scratch folder.
    ASSERT_TRUE(env_copy_file(env_setup_exe(), exe));

    // Install mode: Install pressed without an ISO.
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(ui_start(exe, L"", &pi));
    HWND wnd = ui_wait_window(pi.dwProcessId, L"OrvaneSetup", 20000);
    ASSERT_NE(wnd, (HWND)NULL);
    // Pressing ID_GO with no ISO chosen is expected to raise the box below.
    ASSERT_TRUE(ui_click(ui_item(wnd, ID_GO)));
    ui_msgbox box;
    ASSERT_TRUE(ui_wait_msgbox(pi.dwProcessId, 20000, &box));
    EXPECT_EQ(box.caption, L"Quelmar Orvane (PC)");
    EXPECT_EQ(box.text, tx_need_iso());
    ui_answer(box, IDOK);
    // The box must be gone before the main window is told to close.
    ui_wait_until([&] { return !IsWindow(box.hwnd); }, 10000);
    PostMessageW(wnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(ui_wait_exit(pi.hProcess, 20000, NULL));
    ui_kill(&pi);

    // Uninstall mode: a folder without an install.
    ASSERT_TRUE(ui_start(exe, L"/desinstalar", &pi));
    ASSERT_TRUE(ui_wait_msgbox(pi.dwProcessId, 20000, &box));
    EXPECT_EQ(box.caption, L"Quelmar Orvane (PC)");
    EXPECT_EQ(box.text, tx_not_install());
    ui_answer(box, IDOK);
    DWORD code = 0;
    EXPECT_TRUE(ui_wait_exit(pi.hProcess, 20000, &code));
    // After the box is answered the program is expected to exit with code 1.
    EXPECT_EQ(code, 1u);
    ui_kill(&pi);
}

} // namespace
