// Test support for the generator's front end: runs the real scanforge on a
// small definition file and turns the NFA listings of its record log into
// compact, address-free lines that tests compare whole.
#ifndef KORVAN_TEST_FRONTEND_SUPPORT_H
#define KORVAN_TEST_FRONTEND_SUPPORT_H

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run.h"

struct Generation {
    RunResult run;
    std::string record;                               // the whole record log ("" when none)
    std::vector<std::vector<std::string>> listings;   // one per NFA listing, compact lines
    std::vector<std::string> leftovers;               // work files or directories left behind
    std::vector<std::string> outputs;                 // other files the run created
};

namespace frontend_detail {

inline std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::string::size_type start = 0, tab;
    while ((tab = line.find('\t', start)) != std::string::npos) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

inline bool TakePrefix(std::string& s, const std::string& prefix)
{
    if (s.compare(0, prefix.size(), prefix) != 0)
        return false;
    s.erase(0, prefix.size());
    return true;
}

// One listing: the "List=" line and the node lines after it. A node becomes
// "<i> TYPE{charset} tok=N n0=<j> n1=<k> LA RA", where i, j, k are positions
// in the listing; zero tokens, absent links and clear anchors are left out.
// A line that does not have the listing's layout comes out as "BAD: <line>".
inline std::vector<std::string> Compact(const std::string& listHeader, const std::vector<std::string>& lines)
{
    std::map<std::string, int> index;
    for (const std::string& line : lines) {
        std::string addr = SplitTabs(line)[0];
        TakePrefix(addr, "NFA ");
        index.emplace(addr, static_cast<int>(index.size()));
    }
    auto ref = [&](const std::string& addr) {
        auto it = index.find(addr);
        return it == index.end() ? "?" + addr : std::to_string(it->second);
    };
    std::vector<std::string> out;
    std::string header = listHeader;
    std::string::size_type comma = std::string::npos;
    if (TakePrefix(header, "List= "))
        comma = header.find(',');
    if (comma == std::string::npos)
        out.push_back("BAD: " + listHeader);
    else
        out.push_back("List " + ref(header.substr(0, comma)) + "," + ref(header.substr(comma + 1)));
    for (const std::string& line : lines) {
        std::vector<std::string> f = SplitTabs(line);
        std::string bad = "BAD: " + line;
        // NFA addr, type, token, [charset], [next0], [next1], LA, RA, "" (after the last tab)
        if (f.size() < 6 || !f.back().empty()) {
            out.push_back(bad);
            continue;
        }
        size_t i = 0;
        std::string addr = f[i++], type = f[i++], token = f[i++];
        if (!TakePrefix(addr, "NFA ") || !TakePrefix(type, "type=") || !TakePrefix(token, "token=") ||
            (type != "CONN" && type != "CHAR")) {
            out.push_back(bad);
            continue;
        }
        std::string s = ref(addr) + " " + type;
        if (type == "CHAR") {
            std::string set = f[i++];
            if (!TakePrefix(set, "charset=")) {
                out.push_back(bad);
                continue;
            }
            s += "{" + set + "}";
        }
        if (token != "0")
            s += " tok=" + token;
        for (int n = 0; n < 2; ++n) {
            std::string next = f[i];
            if (TakePrefix(next, "next[" + std::to_string(n) + "]=")) {
                s += " n" + std::to_string(n) + "=" + ref(next);
                ++i;
            }
        }
        std::string la = i < f.size() ? f[i++] : "", ra = i < f.size() ? f[i++] : "";
        if (i + 1 != f.size() || (la != "LA=0" && la != "LA=1") || (ra != "RA=0" && ra != "RA=1")) {
            out.push_back(bad);
            continue;
        }
        if (la == "LA=1")
            s += " LA";
        if (ra == "RA=1")
            s += " RA";
        out.push_back(s);
    }
    return out;
}

}  // namespace frontend_detail

// Every NFA listing of a record log, in order.
inline std::vector<std::vector<std::string>> NfaListings(const std::string& record)
{
    std::vector<std::vector<std::string>> listings;
    std::istringstream in(record);
    std::string line, header;
    std::vector<std::string> nodes;
    bool open = false;
    auto close = [&] {
        if (open)
            listings.push_back(frontend_detail::Compact(header, nodes));
        open = false;
        nodes.clear();
    };
    while (std::getline(in, line)) {
        if (line.rfind("List= ", 0) == 0) {
            close();
            header = line;
            open = true;
        } else if (open && line.rfind("NFA ", 0) == 0) {
            nodes.push_back(line);
        } else if (open && !line.empty()) {
            close();
        }
    }
    close();
    return listings;
}

// Runs scanforge on `definition` (written to in.lex) with the output prefix
// T and `args`, in a fresh directory with TMP and RECORD pointing into it.
inline Generation Generate(const std::string& definition, const std::vector<std::string>& args = {"-D"})
{
    TempDir dir;
    WriteFile(dir / "in.lex", definition);
    std::string tmp = dir / "tmp";
    std::string logs = dir / "log";
    std::filesystem::create_directory(tmp);
    std::filesystem::create_directory(logs);
    RunOptions options;
    options.cwd = dir.path();
    options.env["TMP"] = tmp;
    options.env["RECORD"] = logs;
    std::vector<std::string> all = {"in.lex", "T"};
    all.insert(all.end(), args.begin(), args.end());
    Generation g;
    g.run = RunProgram(SCANFORGE_PATH, all, options);
    if (FileExists(logs + "/record"))
        g.record = ReadFile(logs + "/record");
    g.listings = NfaListings(g.record);
    for (const std::string& name : ListDir(tmp))
        g.leftovers.push_back("tmp/" + name);
    for (const std::string& name : ListDir(dir.path()))
        if (name.rfind("t_w_f_", 0) == 0)
            g.leftovers.push_back(name);
        else if (name != "in.lex" && name != "tmp" && name != "log")
            g.outputs.push_back(name);
    return g;
}

// What scanforge prints for an error about line `line` of in.lex: the
// message, the located line with the message's text, the definition line
// (`text`, as in the file) and a caret under `column`. The caret line keeps
// the tabs of the definition line and gives a UTF-8 character one place.
inline std::string Located(const std::string& message, int line, int column, const std::string& text,
                           const char* kind = "error")
{
    std::string caret;
    for (int i = 0; i + 1 < column; ++i)
        if (i < static_cast<int>(text.size()) && text[i] == '\t')
            caret += '\t';
        else if (i >= static_cast<int>(text.size()) || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            caret += ' ';
    std::string bare = message.ends_with("\n") ? message.substr(0, message.size() - 1) : message;
    return (std::string(kind) == "error" ? message : "") + "in.lex:" + std::to_string(line) + ":" +
           std::to_string(column) + ": " + kind + ": " + bare + "\n" + text + "\n" + caret + "^\n";
}

// The lines of s that begin with prefix, in order.
inline std::vector<std::string> LinesStarting(const std::string& s, const std::string& prefix)
{
    std::vector<std::string> found;
    std::istringstream in(s);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

#endif
