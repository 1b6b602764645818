// korvan: the companion command. `scan` prints the tokens a definition (or a
// loadable table) gives on input, `dot` writes a section's DFA as Graphviz
// DOT, `stats` counts each section's tables; the generator runs in-process
// and writes nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "KORVAN.H"
#include "dfa.h"
#include "generator.h"
#include "wide_format.h"
#include "section.h"
#include "utf8.h"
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

// A token's text as a C string literal. With `utf8Table` (a UTF-8 table), each
// whole, valid UTF-8 sequence shows as its character unless it is a control
// character (U+0080-U+009F); everything else is escaped as for a classic
// table.
std::string Quoted(const std::string& text, bool utf8Table)
{
    std::string out = "\"";
    for (size_t at = 0; at < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        if (utf8Table && c >= 0x80) {
            utf8::Decoded d = utf8::Decode(text, at);
            if (d.length > 0 && d.value >= 0xA0) {
                out.append(text, at, d.length);
                at += d.length;
                continue;
            }
        }
        ++at;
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

// How many columns a text takes: its bytes, or in a UTF-8 table its
// characters, where a byte that begins no whole, valid sequence counts one.
long Columns(const std::string& text, bool utf8Table)
{
    if (!utf8Table)
        return static_cast<long>(text.size());
    long columns = 0;
    for (size_t at = 0; at < text.size(); ++columns)
        at += std::max<size_t>(1, utf8::Decode(text, at).length);
    return columns;
}

// Where no token matches in a UTF-8 table, the unmatched character is the
// whole UTF-8 sequence that begins with `lead` when the bytes after it match
// no token either and complete a valid one. They are taken from the stream
// and added to `text` while they can still complete one; the caller splits
// a text that ends incomplete.
void TakeUnmatchedSequence(short stream, unsigned char lead, std::string& text)
{
    size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4                                   ? 4
                                                                                   : 1;
    while (text.size() < length) {
        if (ThisToken(stream) != 0)
            return;
        short c = ThisChar(stream);
        if (c < 0x80 || c > 0xBF)
            return;
        // Whether some continuation bytes would still make a valid sequence:
        // only the second byte is bounded beyond 80-BF.
        std::string trial = text + static_cast<char>(c);
        trial.resize(length, static_cast<char>(0x80));
        if (utf8::Decode(trial, 0).length != length)
            return;
        text += static_cast<char>(c);
        AdvanceChar(stream);
    }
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
// its first character; in a UTF-8 table (`utf8Table`) columns count characters
// and the texts show them. False when the input cannot be opened or scanned.
bool ScanInput(short object, const std::string& input, const std::string& label,
               const std::map<int, std::string>& names, bool utf8Table)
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
                if (utf8Table && c >= 0x80)
                    TakeUnmatchedSequence(stream, static_cast<unsigned char>(c), text);
            }
        } else if (const char* t = token > 0 ? ThisTokenText(stream) : nullptr) {
            // The length, not the terminator: a token's text may hold NUL bytes.
            text.assign(t, ThisTokenLength(stream));
        }
        if (token < 0 || text.empty()) {
            const char* why = LexErrorString(lexerror);
            std::fprintf(stderr, "korvan: scanning %s: %s\n", input.c_str(), why != nullptr ? why : "no token text");
            ok = false;
            break;
        }
        auto name = names.find(token);
        std::string shown = token == 0 ? "?" : name != names.end() ? name->second : std::to_string(token);
        // Unmatched bytes that began a sequence the input does not complete
        // are shown one by one, as the scan stepped over them.
        std::vector<std::string> pieces{text};
        if (token == 0 && text.size() > 1 && utf8::Decode(text, 0).length != text.size()) {
            pieces.clear();
            for (char c : text)
                pieces.emplace_back(1, c);
        }
        for (const std::string& piece : pieces) {
            std::printf("%s%ld:%ld %s %s\n", label.c_str(), line, column, shown.c_str(),
                        Quoted(piece, utf8Table).c_str());
            size_t newline = piece.rfind('\n');
            if (newline == std::string::npos) {
                column += Columns(piece, utf8Table);
            } else {
                line += std::count(piece.begin(), piece.end(), '\n');
                column = 1 + Columns(piece.substr(newline + 1), utf8Table);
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

// The status of a command whose answer went to standard output: 3 with a
// message when it could not all be written (a full disk, a closed stream).
int Written(int status)
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "korvan: can't write standard output: %s\n", std::strerror(errno));
        return 3;
    }
    return status;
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
    bool utf8Table = false;  // a loadable table does not say: it scans as a classic one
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
            utf8Table = view.options.utf8;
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
        ok = ScanInput(object, "/dev/stdin", "", names, utf8Table);
    for (const std::string& input : inputs)
        ok = ScanInput(object, input, inputs.size() > 1 ? input + ":" : "", names, utf8Table) && ok;
    LexFreeObject(object);
    return Written(ok ? 0 : 1);
}

// ---- code points of a UTF-8 table --------------------------------------------

// For each state, the states that whole UTF-8 characters of two to four bytes
// lead to, each with the code points that lead there: the byte paths of the
// automaton read back as characters. A path that does not spell a valid,
// shortest encoding adds nothing.
using CodePointEdges = std::map<int, std::map<int, utf8::CodePointSet>>;

class CodePointReader {
public:
    explicit CodePointReader(const DfaStates& states) : states_(states) {}

    CodePointEdges Edges()
    {
        CodePointEdges edges;
        for (const DfaNode* s = states_.first; s != nullptr; s = s->next) {
            const Row& row = Transitions(s);
            for (int lead = 0xC2; lead <= 0xF4; ++lead) {
                const DfaNode* t = row[lead];
                if (t == nullptr)
                    continue;
                int tail = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
                char32_t base = static_cast<char32_t>(lead & (0x3F >> tail)) << (6 * tail);
                const char32_t lowest[] = {0, 0x80, 0x800, 0x10000};
                for (const Piece& p : Tails(t, tail)) {
                    char32_t first = std::max<char32_t>(base + p.first, lowest[tail]);
                    char32_t last = std::min<char32_t>(base + p.last, utf8::kMaxCodePoint);
                    if (first <= last)
                        utf8::AddRange(edges[s->number][p.end->number], first, last);
                }
            }
        }
        return edges;
    }

private:
    using Row = std::array<const DfaNode*, 256>;
    // The values `first`-`last` of some continuation bytes, all leading to `end`.
    struct Piece {
        char32_t first;
        char32_t last;
        const DfaNode* end;
    };

    const Row& Transitions(const DfaNode* s)
    {
        auto [it, added] = rows_.try_emplace(s);
        if (added) {
            it->second.fill(nullptr);
            if (s->tab != 0) {
                DfaNode* table[256];
                GetDfaTab(states_, table, s->tab);
                std::copy(std::begin(table), std::end(table), it->second.begin());
            }
        }
        return it->second;
    }

    // Where `count` continuation bytes lead from `s`, by the value they
    // carry, in ascending order with neighbours of one end joined.
    const std::vector<Piece>& Tails(const DfaNode* s, int count)
    {
        auto key = std::make_pair(s, count);
        if (auto found = tails_.find(key); found != tails_.end())
            return found->second;
        std::vector<Piece> pieces;
        if (count == 0) {
            pieces.push_back({0, 0, s});
        } else {
            for (int c = 0x80; c <= 0xBF; ++c) {
                const DfaNode* t = Transitions(s)[c];
                if (t == nullptr)
                    continue;
                char32_t high = static_cast<char32_t>(c - 0x80) << (6 * (count - 1));
                for (const Piece& p : Tails(t, count - 1)) {
                    if (!pieces.empty() && pieces.back().end == p.end && pieces.back().last + 1 == high + p.first)
                        pieces.back().last = high + p.last;
                    else
                        pieces.push_back({high + p.first, high + p.last, p.end});
                }
            }
        }
        return tails_[key] = std::move(pieces);
    }

    const DfaStates& states_;
    std::map<const DfaNode*, Row> rows_;
    std::map<std::pair<const DfaNode*, int>, std::vector<Piece>> tails_;
};

// A set of code points as an edge label: U+XXXX, or U+XXXX-U+YYYY for a
// range, separated by spaces.
std::string CodePointLabel(const utf8::CodePointSet& set)
{
    std::string label;
    for (const utf8::CodePointRange& r : set.ranges) {
        char text[32];
        if (r.first == r.last)
            std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(r.first));
        else
            std::snprintf(text, sizeof text, "U+%04X-U+%04X", static_cast<unsigned>(r.first),
                          static_cast<unsigned>(r.last));
        if (!label.empty())
            label += ' ';
        label += text;
    }
    return label;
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
// the character ranges that lead there. A UTF-8 table adds a dashed edge from
// a state to each state that whole characters of two to four bytes lead to,
// labelled with their code points; the byte edges stay as they are.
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
    if (view.options.utf8) {
        for (const auto& [from, targets] : CodePointReader(view.states).Edges())
            for (const auto& [target, set] : targets)
                out << "    " << from << " -> " << target << " [label=\"" << CodePointLabel(set)
                    << "\", style=dashed];\n";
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
    return Written(0);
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
        if (t.isWide) {
            // A wide table: its states, byte classes and comb slots, and its words.
            std::snprintf(text, sizeof text,
                          "section %s\n  tokens     %d-%d (%d)\n  states     %lu\n"
                          "  wide       %lu byte classes, %lu comb slots\n  table      %lu bytes\n",
                          view.options.identifier.c_str(), view.options.tokenBase, view.options.tokenMax,
                          view.options.tokenMax - view.options.tokenBase + 1, static_cast<unsigned long>(t.states),
                          static_cast<unsigned long>(t.wide[wide::kClassesAt]),
                          static_cast<unsigned long>(t.wide[wide::kSlotsAt]),
                          static_cast<unsigned long>(4 * t.wide.size()));
        } else {
            std::snprintf(text, sizeof text,
                          "section %s\n  tokens     %d-%d (%d)\n  states     %zu\n  elements   %zu\n"
                          "  encodings  normal %d, pairs %d, ranges %d\n  table      %ld bytes\n",
                          view.options.identifier.c_str(), view.options.tokenBase, view.options.tokenMax,
                          view.options.tokenMax - view.options.tokenBase + 1, t.rows.size(), t.elements.size(),
                          kinds[1], kinds[2], kinds[3], bytes);
        }
        report += text;
        if (view.options.utf8) {
            size_t ranges = 0, edges = 0;
            for (const auto& [from, targets] : CodePointReader(view.states).Edges())
                for (const auto& [target, set] : targets) {
                    ++edges;
                    ranges += set.ranges.size();
                }
            std::snprintf(text, sizeof text, "  utf-8      %zu code-point ranges on %zu edges\n", ranges, edges);
            report += text;
        }
        return false;
    });
    if (status != 0)
        return status;
    std::fputs(report.c_str(), stdout);
    return Written(0);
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
        return Written(0);
    }
    if (command == "--version") {
        std::printf("korvan (KORVAN) 2.0\n");
        return Written(0);
    }
    if (command == "scan")
        return Scan(args);
    if (command == "dot")
        return DotCommand(args);
    if (command == "stats")
        return Stats(args);
    return Usage();
}
