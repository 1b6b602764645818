// korvan: the companion command. `scan` prints the tokens a definition (or a
// loadable table) gives on input, `dot` writes a section's DFA as Graphviz
// DOT, `stats` counts each section's tables; the generator runs in-process
// and writes nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "KORVAN.H"
#include "dfa.h"
#include "generator.h"
#include "section.h"
#include "writers.h"

namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "Usage: korvan scan DEFINITION|TABLE.LLT [INPUT...]\n"
    "       korvan dot DEFINITION [SECTION]\n"
    "       korvan stats DEFINITION\n";

int Usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

// A private directory, removed with what it holds when the value goes away:
// the generator's work directory and the scanned table live there, so a run
// leaves nothing behind.
class ScratchDir {
public:
    ScratchDir()
    {
        std::string pattern = (fs::temp_directory_path() / "korvan-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ec;
        if (!path_.empty())
            fs::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// An environment variable set for as long as the value lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Runs the generator on `definition` with `watcher` looking at each section;
// no section writes an output unless the watcher writes one itself. Its work
// directory and a record log (%OPTION D) go to `scratch`, a trace (%OPTION V)
// nowhere: korvan's own standard output carries only its answer. Returns the
// generator's status.
int Generate(const std::string& definition, const ScratchDir& scratch, SectionWatcher watcher)
{
    ScopedEnv tmp("TMP", scratch.path());
    ScopedEnv record("RECORD", scratch.path());
    WatchSections(std::move(watcher));
    std::vector<std::string> args = {"scanforge", "-N", "-I", definition};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    std::fflush(stdout);
    int saved = ::dup(1);
    int null = ::open("/dev/null", O_WRONLY);
    if (saved >= 0 && null >= 0)
        ::dup2(null, 1);
    int status = RunGenerator(static_cast<int>(argv.size()), argv.data());
    std::fflush(stdout);
    if (saved >= 0 && null >= 0)
        ::dup2(saved, 1);
    for (int fd : {saved, null})
        if (fd >= 0)
            ::close(fd);
    WatchSections({});
    return status;
}

// ---- scan --------------------------------------------------------------------

// A token's text as a C string literal.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + static_cast<char>(c);
        else if (c < ' ' || c >= 127) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The token names of a loadable table's <prefix>def.h beside it, if there is
// one: "#define NAME NUMBER" lines other than the TK_..._TOKEN range.
std::map<int, std::string> NamesBeside(const std::string& table)
{
    std::map<int, std::string> names;
    std::string stem = table.substr(0, table.size() - 4);
    std::ifstream def(stem + "def.h");
    for (std::string line; std::getline(def, line);) {
        std::istringstream words(line);
        std::string directive, name;
        int number;
        if (words >> directive >> name >> number && directive == "#define" &&
            !(name.rfind("TK_", 0) == 0 && name.size() > 6 && name.ends_with("_TOKEN")))
            names.emplace(number, name);
    }
    return names;
}

// Prints every token of one input, each with the line and column (from 1) of
// its first character. False when the input cannot be opened or scanned.
bool ScanInput(short object, const std::string& input, const std::string& label,
               const std::map<int, std::string>& names)
{
    short stream = LexInputFile(object, input.c_str());
    if (stream < 0) {
        std::fprintf(stderr, "korvan: can't open input %s: %s\n", input.c_str(), LexErrorString(lexerror));
        return false;
    }
    long line = 1, column = 1;
    bool ok = true;
    for (;;) {
        short token = ThisToken(stream);
        if (token == -1)
            break;
        std::string text;
        if (token == 0) {
            // No token matches here: the character is shown and skipped.
            short c = ThisChar(stream);
            if (c >= 0) {
                text.assign(1, static_cast<char>(c));
                AdvanceChar(stream);
            }
        } else if (const char* t = token > 0 ? ThisTokenText(stream) : nullptr) {
            text = t;
        }
        if (token < 0 || text.empty()) {
            std::fprintf(stderr, "korvan: scanning %s: %s\n", input.c_str(), LexErrorString(lexerror));
            ok = false;
            break;
        }
        auto name = names.find(token);
        std::string shown = token == 0 ? "?" : name != names.end() ? name->second : std::to_string(token);
        std::printf("%s%ld:%ld %s %s\n", label.c_str(), line, column, shown.c_str(), Quoted(text).c_str());
        for (char c : text) {
            if (c == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        if (token > 0 && AdvanceToken(stream) == -3) {
            std::fprintf(stderr, "korvan: scanning %s: %s\n", input.c_str(), LexErrorString(lexerror));
            ok = false;
            break;
        }
    }
    LexCloseStream(stream);
    return ok;
}

bool IsLoadableTable(const std::string& path)
{
    return path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".LLT") == 0;
}

int Scan(const std::vector<std::string>& args)
{
    if (args.empty())
        return Usage();
    const std::string& source = args[0];
    ScratchDir scratch;
    if (scratch.path().empty()) {
        std::perror("korvan: can't make a scratch directory");
        return 1;
    }
    std::string table = source;
    std::map<int, std::string> names;
    if (IsLoadableTable(source)) {
        names = NamesBeside(source);
    } else {
        // The first section with tokens is the table that scans.
        table = scratch.path() + "/scan.LLT";
        bool taken = false;
        int status = Generate(source, scratch, [&](const SectionView& view) {
            if (taken)
                return false;
            taken = true;
            WriteLoadableTable(view.options, table, view.table);
            for (size_t k = 0; k < view.names.size(); ++k)
                names.emplace(view.options.tokenBase + static_cast<int>(k), view.names[k]);
            return false;
        });
        if (status != 0)
            return status;
        if (!taken) {
            std::fprintf(stderr, "korvan: %s has no tokens\n", source.c_str());
            return 2;
        }
    }
    short object = LexLoadObject(table.c_str());
    if (object < 0) {
        std::fprintf(stderr, "korvan: can't load %s: %s\n", source.c_str(), LexErrorString(lexerror));
        return 1;
    }
    std::vector<std::string> inputs(args.begin() + 1, args.end());
    bool ok = true;
    if (inputs.empty())
        ok = ScanInput(object, "/dev/stdin", "", names);
    for (const std::string& input : inputs)
        ok = ScanInput(object, input, inputs.size() > 1 ? input + ":" : "", names) && ok;
    LexFreeObject(object);
    if (std::fflush(stdout) != 0)
        ok = false;
    return ok ? 0 : 1;
}

// ---- dot ---------------------------------------------------------------------

// A character as an edge label shows it, in the definition language's
// escapes: \s for a space, \n, \t, \<code> for the other unprintable ones.
std::string CharLabel(int c)
{
    if (c == ' ')
        return "\\s";
    if (c == '\n')
        return "\\n";
    if (c == '\t')
        return "\\t";
    if (c < ' ' || c >= 127)
        return "\\" + std::to_string(c);
    if (c == '\\' || c == '-')
        return std::string("\\") + static_cast<char>(c);
    return std::string(1, static_cast<char>(c));
}

// Text for a DOT string: backslashes and quotes escaped.
std::string DotString(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

// The section's states, each with its token and anchors ($NAME at a line
// start, NAME$ at a line end), and one edge per target state labelled with
// the character ranges that lead there.
std::string Dot(const SectionView& view)
{
    std::ostringstream out;
    out << "digraph \"" << DotString(view.options.identifier) << "\" {\n";
    out << "    rankdir=LR;\n    node [shape=circle];\n";
    out << "    start [shape=point];\n    start -> " << view.states.first->number << ";\n";
    for (const DfaNode* s = view.states.first; s != nullptr; s = s->next) {
        out << "    " << s->number;
        if (s->token != 0) {
            size_t k = static_cast<size_t>(s->token - view.options.tokenBase);
            std::string name = k < view.names.size() ? view.names[k] : std::to_string(s->token);
            std::string label = std::to_string(s->number) + "\n" + (s->left_anchor ? "$" : "") + name +
                                (s->right_anchor ? "$" : "");
            std::string escaped = DotString(label);
            size_t nl = escaped.find('\n');
            escaped.replace(nl, 1, "\\n");
            out << " [shape=doublecircle, label=\"" << escaped << "\"]";
        }
        out << ";\n";
    }
    for (const DfaNode* s = view.states.first; s != nullptr; s = s->next) {
        if (s->tab == 0)
            continue;
        DfaNode* table[256];
        GetDfaTab(view.states, table, s->tab);
        std::map<int, std::string> labels;  // target state -> its ranges
        for (int c = 0; c < 256;) {
            DfaNode* t = table[c];
            int end = c;
            while (end + 1 < 256 && table[end + 1] == t)
                ++end;
            if (t != nullptr) {
                std::string& label = labels[t->number];
                if (!label.empty())
                    label += ' ';
                label += CharLabel(c);
                if (end > c)
                    label += (end == c + 1 ? " " : "-") + CharLabel(end);
            }
            c = end + 1;
        }
        for (const auto& [target, label] : labels)
            out << "    " << s->number << " -> " << target << " [label=\"" << DotString(label) << "\"];\n";
    }
    out << "}\n";
    return out.str();
}

int DotCommand(const std::vector<std::string>& args)
{
    if (args.empty() || args.size() > 2)
        return Usage();
    const std::string want = args.size() == 2 ? args[1] : "";
    ScratchDir scratch;
    int index = 0;
    std::string dot;
    bool found = false;
    int status = Generate(args[0], scratch, [&](const SectionView& view) {
        ++index;
        bool match = want.empty() ? index == 1
                                  : want == std::to_string(index) || want == view.options.identifier ||
                                        want == view.options.prefix;
        if (match && !found) {
            dot = Dot(view);
            found = true;
        }
        return false;
    });
    if (status != 0)
        return status;
    if (!found) {
        if (want.empty())
            std::fprintf(stderr, "korvan: %s has no tokens\n", args[0].c_str());
        else
            std::fprintf(stderr, "korvan: %s has no section %s\n", args[0].c_str(), want.c_str());
        return 2;
    }
    std::fputs(dot.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// ---- stats -------------------------------------------------------------------

int Stats(const std::vector<std::string>& args)
{
    if (args.size() != 1)
        return Usage();
    ScratchDir scratch;
    std::string report;
    int status = Generate(args[0], scratch, [&](const SectionView& view) {
        const CompiledTable& t = view.table;
        int kinds[4] = {};
        for (const TableGroup& g : t.groups)
            if (g.type >= 1 && g.type <= 3)
                ++kinds[g.type];
        // The size the static table's closing comment gives: the transition
        // elements after the filler and the node rows with the two empty
        // ones around them.
        long nodes = static_cast<long>(t.rows.size()) + 2;
        long bytes = 2 * static_cast<long>(t.elements.size() - 1) + 6 * nodes;
        char text[512];
        std::snprintf(text, sizeof text,
                      "section %s\n  tokens     %d-%d (%d)\n  states     %zu\n  elements   %zu\n"
                      "  encodings  normal %d, pairs %d, ranges %d\n  table      %ld bytes\n",
                      view.options.identifier.c_str(), view.options.tokenBase, view.options.tokenMax,
                      view.options.tokenMax - view.options.tokenBase + 1, t.rows.size(), t.elements.size(),
                      kinds[1], kinds[2], kinds[3], bytes);
        report += text;
        return false;
    });
    if (status != 0)
        return status;
    std::fputs(report.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    InstallSignalCleanup();
    // The engine's banner would only stand between the generator's messages
    // and the tokens.
    LexSetBanner(0);
    if (argc < 2)
        return Usage();
    std::string command = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("korvan (KORVAN) 2.0\n");
        return 0;
    }
    if (command == "scan")
        return Scan(args);
    if (command == "dot")
        return DotCommand(args);
    if (command == "stats")
        return Stats(args);
    return Usage();
}
