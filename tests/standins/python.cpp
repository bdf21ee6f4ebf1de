// Stand-in for the payload's python\python.exe. Started as the installer
// starts the real one:
//   python.exe -B tools\instalar_orvane.py --idioma XX [--comprobar-iso]
//              [--progreso-instalador] --iso "FILE" [--regenerar]
// it reads tools\instalar_orvane.py as a build scenario (the small language
// described in tests/demo/instalar_orvane.scenario) instead of Python, and
// behaves toward the installer like the real build script: the same output
// lines, announcements in the asked language, exit codes (0, or 1 after a
// message line) and results.
//
// Environment: ORVANE_DEMO_SPEED (a number, default 1) makes every wait that
// many times shorter; ORVANE_DEMO_SCENARIO names another scenario file to run
// instead of the one in tools\ (the tests' failures). Every run appends its
// command line, folder, job membership and Python variables, and its process
// id, to "python.exe.record" beside itself.
#include "record.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <string>
#include <vector>

namespace {

struct options {
    std::string lang = "en";
    std::wstring script, iso;
    bool check = false, progress = false, regenerate = false;
};

struct step {
    std::vector<std::string> args;
    std::string rest; // the line after the command word
    std::vector<std::pair<std::string, std::string>> texts; // (key, text): "en", "es", ... or "-"
};

double g_speed = 1.0;
options g_opt;

std::string utf8(const std::wstring &w)
{
    return record_utf8(w.c_str());
}

std::wstring wide(const std::string &s)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, NULL, 0);
    std::wstring w(n > 0 ? (size_t)n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, &w[0], n);
    return w;
}

// One line on standard output, UTF-8, written at once (the real script flushes every line).
void out(const std::string &line)
{
    std::string s = line + "\r\n";
    DWORD w;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), s.data(), (DWORD)s.size(), &w, NULL);
}

void wait_demo_seconds(double s)
{
    if (s > 0) Sleep((DWORD)(s * 1000.0 / g_speed));
}

std::string replace_all(std::string s, const std::string &from, const std::string &to)
{
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
}

// The text of a step for the asked language, English when it has none.
std::string text_for(const step &st, const std::string &lang)
{
    std::string en;
    for (const auto &t : st.texts) {
        if (t.first == lang) return replace_all(t.second, "{iso}", utf8(g_opt.iso));
        if (t.first == "en") en = t.second;
    }
    return replace_all(en, "{iso}", utf8(g_opt.iso));
}

bool read_all(const std::wstring &path, std::string *bytes)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (f == INVALID_HANDLE_VALUE) return false;
    char buf[65536];
    DWORD got;
    bytes->clear();
    while (ReadFile(f, buf, sizeof buf, &got, NULL) && got) bytes->append(buf, got);
    CloseHandle(f);
    return true;
}

void make_parents(const std::wstring &path)
{
    for (size_t i = 1; i < path.size(); i++)
        if (path[i] == L'\\' && path[i - 1] != L':') CreateDirectoryW(path.substr(0, i).c_str(), NULL);
}

bool write_all(const std::wstring &path, const std::string &bytes)
{
    make_parents(path);
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD w = 0;
    BOOL ok = bytes.empty() || WriteFile(f, bytes.data(), (DWORD)bytes.size(), &w, NULL);
    CloseHandle(f);
    return ok && w == bytes.size();
}

std::vector<std::string> tokens(const std::string &s)
{
    std::vector<std::string> v;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') i++;
        if (i >= s.size()) break;
        std::string t;
        if (s[i] == '"') {
            size_t end = s.find('"', i + 1);
            if (end == std::string::npos) end = s.size();
            t = s.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            size_t end = s.find(' ', i);
            if (end == std::string::npos) end = s.size();
            t = s.substr(i, end - i);
            i = end;
        }
        v.push_back(t);
    }
    return v;
}

// The steps of one part ("check:" or "build:") with if/else/end applied.
bool parse(const std::string &text, const std::string &part, std::vector<step> *steps)
{
    bool in_part = false, found = false;
    std::vector<bool> active; // one entry per open "if"
    auto live = [&] {
        for (bool a : active)
            if (!a) return false;
        return true;
    };
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || line[first] == '#') continue;
        std::string body = line.substr(first);
        if (first == 0 && body.size() > 1 && body.back() == ':' && body.find(' ') == std::string::npos) {
            in_part = body.substr(0, body.size() - 1) == part;
            found = found || in_part;
            active.clear();
            continue;
        }
        if (!in_part) continue;
        if (first > 0) { // a text of the step above: "en text" or "- text"
            if (!live() || steps->empty()) continue;
            size_t sp = body.find(' ');
            std::string key = body.substr(0, sp);
            std::string value = sp == std::string::npos ? "" : body.substr(sp + 1);
            steps->back().texts.push_back({key, value});
            continue;
        }
        std::vector<std::string> t = tokens(body);
        if (t[0] == "if" && t.size() == 2) {
            bool on = (t[1] == "regenerar" && g_opt.regenerate) || (t[1] == "progreso" && g_opt.progress);
            active.push_back(on);
            continue;
        }
        if (t[0] == "else" && !active.empty()) {
            active.back() = !active.back();
            continue;
        }
        if (t[0] == "end" && !active.empty()) {
            active.pop_back();
            continue;
        }
        if (!live()) continue;
        step st;
        st.args = t;
        size_t sp = body.find(' ');
        st.rest = sp == std::string::npos ? "" : body.substr(sp + 1);
        steps->push_back(st);
    }
    return found;
}

std::wstring arg_path(const std::string &s)
{
    return wide(s);
}

bool iso_starts_with(const std::string &header)
{
    std::string bytes;
    HANDLE f = CreateFileW(g_opt.iso.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (f == INVALID_HANDLE_VALUE) return false;
    std::string head(header.size(), '\0');
    DWORD got = 0;
    BOOL ok = ReadFile(f, &head[0], (DWORD)head.size(), &got, NULL);
    CloseHandle(f);
    return ok && got == head.size() && head == header;
}

// The demo ISO holds, after its header line, records "file NAME SIZE" each
// followed by SIZE bytes and a line end; they are written below dir.
int extract(const std::wstring &dir)
{
    std::string iso;
    if (!read_all(g_opt.iso, &iso)) return -1;
    int count = 0;
    size_t pos = iso.find('\n');
    while (pos != std::string::npos && pos + 1 < iso.size()) {
        pos++;
        size_t eol = iso.find('\n', pos);
        if (eol == std::string::npos) break;
        std::vector<std::string> t = tokens(iso.substr(pos, eol - pos));
        if (t.size() != 3 || t[0] != "file") break;
        size_t size = strtoul(t[2].c_str(), NULL, 10);
        if (eol + 1 + size > iso.size()) break;
        if (!write_all(dir + L"\\" + wide(t[1]), iso.substr(eol + 1, size))) return -1;
        count++;
        pos = eol + 1 + size; // at the line end after the content
    }
    return count;
}

bool progress_lines_wanted()
{
    wchar_t v[8];
    DWORD n = GetEnvironmentVariableW(L"RECOMP_FIX_INSTALL_PROGRESS", v, 8);
    return !(n == 1 && v[0] == L'0');
}

// A timed stage: a progress line when it starts and after every 10 seconds,
// and its output lines spread evenly over its length.
void stage(const std::string &name, int seconds, int estimate, const step &st)
{
    std::vector<std::string> lines;
    for (const auto &t : st.texts)
        if (t.first == "-") lines.push_back(t.second);
    bool progress = progress_lines_wanted();
    // Events in demo time, tenths of a second.
    int total = seconds * 10;
    size_t next_line = 0;
    for (int tenth = 0; tenth < total || next_line < lines.size(); tenth++) {
        if (tenth < total && tenth % 100 == 0 && progress) {
            int elapsed = tenth / 10;
            int remaining = elapsed < estimate ? estimate - elapsed : -1;
            out("INSTALL_PROGRESS " + name + " " + std::to_string(elapsed) + " " + std::to_string(remaining));
        }
        while (next_line < lines.size() && (tenth >= total || (size_t)tenth * lines.size() >= next_line * total))
            out(lines[next_line++]);
        if (tenth < total) wait_demo_seconds(0.1);
    }
}

void start_background(double seconds)
{
    wchar_t self[1024];
    GetModuleFileNameW(NULL, self, 1024);
    std::wstring cmd = L"\"" + std::wstring(self) + L"\" --demo-background " + std::to_wstring(seconds);
    std::vector<wchar_t> buf(cmd.begin(), cmd.end());
    buf.push_back(0);
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    // It inherits the output pipe, as a compiler's helper server does.
    if (!CreateProcessW(NULL, buf.data(), NULL, NULL, TRUE, CREATE_NO_WINDOW, NULL, NULL, &si, &pi)) return;
    record_append("background_pid=" + std::to_string(pi.dwProcessId) + "\n");
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

int run_steps(const std::vector<step> &steps)
{
    bool english = g_opt.lang == "en";
    for (const step &st : steps) {
        const std::string &cmd = st.args[0];
        auto num = [&](size_t i) { return i < st.args.size() ? atof(st.args[i].c_str()) : 0.0; };
        if (cmd == "say") {
            out(text_for(st, g_opt.lang));
        } else if (cmd == "announce") {
            if (g_opt.progress && !english) out(text_for(st, "en"));
            out(text_for(st, g_opt.lang));
        } else if (cmd == "signal") {
            if (g_opt.progress) out(st.rest);
        } else if (cmd == "require-iso") {
            if (!iso_starts_with(st.rest)) {
                out(text_for(st, g_opt.lang));
                return 1;
            }
        } else if (cmd == "extract" && st.args.size() == 2) {
            if (extract(arg_path(st.args[1])) < 0) {
                out("extract: cannot read the ISO or write below " + st.args[1]);
                return 1;
            }
        } else if (cmd == "stage" && st.args.size() == 4) {
            stage(st.args[1], (int)num(2), (int)num(3), st);
        } else if (cmd == "wait") {
            wait_demo_seconds(num(1));
        } else if (cmd == "copy" && st.args.size() == 3) {
            std::string bytes;
            if (!read_all(arg_path(st.args[1]), &bytes) || !write_all(arg_path(st.args[2]), bytes)) {
                out("copy: cannot copy " + st.args[1] + " to " + st.args[2]);
                return 1;
            }
        } else if (cmd == "write" && st.args.size() >= 2) {
            size_t sp = st.rest.find(' ', st.rest.find_first_not_of(' '));
            std::string text = sp == std::string::npos ? "" : st.rest.substr(sp + 1);
            if (!write_all(arg_path(st.args[1]), text + "\r\n")) {
                out("write: cannot write " + st.args[1]);
                return 1;
            }
        } else if (cmd == "background") {
            start_background(num(1));
        } else if (cmd == "exit") {
            return (int)num(1);
        } else {
            out("scenario: unknown step: " + cmd);
            return 1;
        }
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    wchar_t speed[32];
    if (GetEnvironmentVariableW(L"ORVANE_DEMO_SPEED", speed, 32) && _wtof(speed) > 0) g_speed = _wtof(speed);

    if (argc == 3 && !wcscmp(argv[1], L"--demo-background")) { // the helper that outlives a step
        wait_demo_seconds(_wtof(argv[2]));
        return 0;
    }

    record_append(record_basics() + "pid=" + std::to_string(GetCurrentProcessId()) + "\n");

    for (int i = 1; i < argc; i++) {
        std::wstring a = argv[i];
        if (a == L"-B") continue;
        if (a == L"--idioma" && i + 1 < argc) g_opt.lang = utf8(argv[++i]);
        else if (a == L"--iso" && i + 1 < argc) g_opt.iso = argv[++i];
        else if (a == L"--comprobar-iso") g_opt.check = true;
        else if (a == L"--progreso-instalador") g_opt.progress = true;
        else if (a == L"--regenerar") g_opt.regenerate = true;
        else if (g_opt.script.empty() && a[0] != L'-') g_opt.script = a;
        else {
            out("usage: python.exe -B tools\\instalar_orvane.py --idioma XX [--comprobar-iso] "
                "[--progreso-instalador] --iso FILE [--regenerar]");
            return 1;
        }
    }
    if (g_opt.script.empty() || g_opt.iso.empty()) {
        out("python.exe (demo): a script and --iso are needed");
        return 1;
    }

    wchar_t other[1024];
    std::wstring scenario = g_opt.script;
    if (GetEnvironmentVariableW(L"ORVANE_DEMO_SCENARIO", other, 1024) && other[0]) scenario = other;
    std::string text;
    if (!read_all(scenario, &text)) {
        out("python.exe (demo): can't open file '" + utf8(scenario) + "'");
        return 1;
    }
    std::vector<step> steps;
    const char *part = g_opt.check ? "check" : "build";
    if (!parse(text, part, &steps)) {
        out(std::string("python.exe (demo): the scenario has no part ") + part + ":");
        return 1;
    }
    return run_steps(steps);
}
