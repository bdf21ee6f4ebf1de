// Stand-in for Microsoft's vswhere.exe. Answers from "vswhere.state" beside
// itself, which tests (and the bootstrapper stand-in) write, UTF-8:
//   exit=<code>                       exit code (default 0)
//   instance=<path>|<version>|<product id>|<component>,<component>,...
// Understands the options the installer uses: -nologo, -version <range>,
// -products <ids or *>, -requires <ids>, -property <name>. Without -products
// only Community, Professional and Enterprise count, as with the real one.
// Prints the chosen property of every matching instance in file order, one
// per line (CR LF). Records its command line.
#include "record.h"

#include <stdlib.h>

#include <string>
#include <vector>

namespace {

struct Instance {
    std::string path, version, product;
    std::vector<std::string> components;
};

// Keeps every piece, empty ones included: "a,,b" gives three pieces and "" gives one empty piece.
std::vector<std::string> split(const std::string &s, char sep)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t end = s.find(sep, start);
        out.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

// Each dot-separated part goes through atol, so a part that is not a number counts as 0.
std::vector<long> version_parts(const std::string &v)
{
    std::vector<long> parts;
    for (const std::string &p : split(v, '.')) parts.push_back(atol(p.c_str()));
    return parts;
}

// Missing parts count as 0, so "17.0" equals "17.0.0"; "17.9.34607.119" against "17.14" gives -1
// because 9 < 14.
int compare_versions(const std::string &a, const std::string &b)
{
    std::vector<long> x = version_parts(a), y = version_parts(b);
    for (size_t i = 0; i < x.size() || i < y.size(); i++) {
        long p = i < x.size() ? x[i] : 0, q = i < y.size() ? y[i] : 0;
        if (p != q) return p < q ? -1 : 1;
    }
    return 0;
}

// "[17.0,18.0)" and the like; a bare version is a lower bound.
bool in_range(const std::string &version, const std::string &range)
{
    // No -version given: every version matches.
    if (range.empty()) return true;
    if (range[0] != '[' && range[0] != '(') return compare_versions(version, range) >= 0;
    size_t comma = range.find(',');
    // A bracketed range without a comma, or too short to hold two brackets and a comma, matches
    // nothing.
    if (comma == std::string::npos || range.size() < 3) return false;
    // "[17.0,18.0)" gives low "17.0" inclusive and high "18.0" exclusive, so 17.14.36301.6 passes
    // and 18.0 fails; an empty side such as "[17.0,)" is unbounded.
    std::string low = range.substr(1, comma - 1), high = range.substr(comma + 1, range.size() - comma - 2);
    bool low_incl = range[0] == '[', high_incl = range.back() == ']';
    if (!low.empty()) {
        int c = compare_versions(version, low);
        if (c < 0 || (c == 0 && !low_incl)) return false;
    }
    if (!high.empty()) {
        int c = compare_versions(version, high);
        if (c > 0 || (c == 0 && !high_incl)) return false;
    }
    return true;
}

bool contains(const std::vector<std::string> &v, const std::string &s)
{
    for (const std::string &x : v)
        if (x == s) return true;
    return false;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    record_append(record_basics());

    // The state file sits in the folder of the file that record_path names.
    std::wstring state_path = record_path();
    state_path = state_path.substr(0, state_path.rfind(L'\\') + 1) + L"vswhere.state";
    std::string state;
    HANDLE f = CreateFileW(state_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                           0, NULL);
    if (f != INVALID_HANDLE_VALUE) {
        char buf[4096];
        DWORD got;
        while (ReadFile(f, buf, sizeof buf, &got, NULL) && got) state.append(buf, got);
        CloseHandle(f);
    }
    int code = 0;
    std::vector<Instance> instances;
    // Lines split on LF with a trailing CR dropped, so LF and CR LF files both work; a later exit=
    // line overrides an earlier one.
    for (std::string line : split(state, '\n')) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("exit=", 0) == 0) code = atoi(line.c_str() + 5);
        if (line.rfind("instance=", 0) == 0) {
            std::vector<std::string> f = split(line.substr(9), '|');
            // Lines with fewer than four fields are skipped; fields after the fourth are ignored.
            if (f.size() < 4) continue;
            Instance in = {f[0], f[1], f[2], {}};
            // An empty component field means no components, not one empty id.
            if (!f[3].empty()) in.components = split(f[3], ',');
            instances.push_back(in);
        }
    }

    // Only installationPath, installationVersion and productId print anything; any other property,
    // the default included, prints no line for a matching instance.
    std::string range, property = "instanceId";
    std::vector<std::string> products = {"Microsoft.VisualStudio.Product.Community",
                                         "Microsoft.VisualStudio.Product.Professional",
                                         "Microsoft.VisualStudio.Product.Enterprise"};
    std::vector<std::string> required;
    for (int i = 1; i < argc; i++) {
        std::string a = record_utf8(argv[i]);
        if (a == "-version" && i + 1 < argc) range = record_utf8(argv[++i]);
        if (a == "-property" && i + 1 < argc) property = record_utf8(argv[++i]);
        // Each option replaces its list with the following arguments up to the next one starting
        // with '-'; "-products *" therefore lifts the default limit, and a bare -requires leaves
        // no requirement. Other options such as -nologo fall through unused.
        if (a == "-products" || a == "-requires") {
            std::vector<std::string> &list = a == "-products" ? products : required;
            list.clear();
            while (i + 1 < argc && argv[i + 1][0] != L'-') list.push_back(record_utf8(argv[++i]));
        }
    }

    std::string out;
    for (const Instance &in : instances) {
        if (!in_range(in.version, range)) continue;
        // "*" anywhere in the list admits every product.
        if (!contains(products, "*") && !contains(products, in.product)) continue;
        bool all = true;
        // Every required id must appear among the instance's components; with none required, every
        // instance passes.
        for (const std::string &r : required) all = all && contains(in.components, r);
        if (!all) continue;
        if (property == "installationPath") out += in.path + "\r\n";
        else if (property == "installationVersion") out += in.version + "\r\n";
        else if (property == "productId") out += in.product + "\r\n";
    }
    DWORD written;
    // The output goes to standard output in a single UTF-8 write with CR LF line ends, and the
    // exit code comes from the state file.
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), (DWORD)out.size(), &written, NULL);
    return code;
}
