// The definition checks (checks.h): the section's token names and lines, the
// output prefixes of the run, and the analysis of the finished DFA that finds
// tokens never returned and anchored tokens that cut others short.
#include "checks.h"

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "diagnostics.h"
#include "expression.h"
#include "reader.h"

namespace {

struct TokenInfo {
    std::string name;
    DefinitionPlace place;  // the token line, at its name
    DefinitionPlace lower;  // its first lower-case letter; no place when none
};

std::map<short, TokenInfo> tokens;        // the running section's, by number
std::unordered_map<std::string, long> sectionNames; // name -> line, the running section
DefinitionPlace sectionStart;             // the %START line of the running section
std::set<std::string> usedPrefixes;       // prefixes of the sections written so far
bool anyToken = false;                    // a token line anywhere in the file

bool IsIdentifier(const std::string& s)
{
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (s.empty() || !alpha(s[0]))
        return false;
    for (char c : s)
        if (!alpha(c) && !(c >= '0' && c <= '9'))
            return false;
    return true;
}

// Names a C program already gives a meaning: the standard headers' macros
// that a lexer's headers meet most, and the keywords. A token of that name
// turns every use of it into the token's number.
bool IsStandardName(const std::string& s)
{
    static const std::unordered_set<std::string> names = {
        "NULL", "EOF", "TRUE", "FALSE", "BUFSIZ", "EXIT_SUCCESS", "EXIT_FAILURE", "RAND_MAX", "SEEK_SET",
        "SEEK_CUR", "SEEK_END", "FILENAME_MAX", "FOPEN_MAX", "EDOM", "ERANGE", "EILSEQ", "CHAR_BIT",
        "CHAR_MAX", "CHAR_MIN", "INT_MAX", "INT_MIN", "LONG_MAX", "LONG_MIN", "SHRT_MAX", "SHRT_MIN",
        "UINT_MAX", "SIZE_MAX", "WEOF", "errno", "assert", "offsetof", "stdin", "stdout", "stderr",
        "bool", "true", "false", "auto", "break", "case", "char", "const", "continue", "default", "do",
        "double", "else", "enum", "extern", "float", "for", "goto", "if", "inline", "int", "long",
        "register", "restrict", "return", "short", "signed", "sizeof", "static", "struct", "switch",
        "typedef", "union", "unsigned", "void", "volatile", "while",
    };
    return names.count(s) != 0;
}

// A string of input as the definition language writes it inside quotes.
std::string Written(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '"' || c == '\\')
            out += std::string("\\") + static_cast<char>(c);
        else if (c < ' ' || c >= 127)
            out += "\\" + std::to_string(c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

// The shortest input that leads from the start state to each state, found
// breadth first, printable characters tried before the others.
std::vector<std::string> ShortestInputs(const DfaStates& states)
{
    std::vector<std::string> input(states.byIndex.size());
    std::vector<bool> seen(states.byIndex.size(), false);
    std::vector<const DfaNode*> queue = {states.first};
    seen[states.first->index] = true;
    std::vector<int> order;
    for (int c = ' '; c < 127; ++c)
        order.push_back(c);
    for (int c = 0; c < 256; ++c)
        if (c < ' ' || c >= 127)
            order.push_back(c);
    for (size_t head = 0; head < queue.size(); ++head) {
        const DfaNode* s = queue[head];
        if (s->tab == 0)
            continue;
        DfaNode* table[256];
        GetDfaTab(states, table, s->tab);
        for (int c : order) {
            DfaNode* t = table[c];
            if (t == nullptr || seen[t->index])
                continue;
            seen[t->index] = true;
            input[t->index] = input[s->index] + static_cast<char>(c);
            queue.push_back(t);
        }
    }
    return input;
}

const char* AnchorWords(unsigned anchors)
{
    return anchors == 3 ? "left- and right-anchored" : anchors == 1 ? "left-anchored" : "right-anchored";
}

// Tokens that no state returns, and states an anchored token takes from a
// token that would hold there without the anchor.
void CheckStates(const DfaStates& states)
{
    struct Loss {
        short winner;
        const DfaNode* state;
    };
    std::vector<bool> won(65536, false);  // by token number
    std::map<short, Loss> firstLoss;                   // loser -> where it first lost
    std::map<std::pair<short, short>, const DfaNode*> cuts;  // (anchored winner, loser) -> state
    for (const DfaNode* s = states.first->next; s != nullptr; s = s->next) {
        if (s->token == 0)
            continue;
        const short winner = static_cast<short>(s->token);
        won[static_cast<uint16_t>(winner)] = true;
        const unsigned anchors = s->left_anchor | (s->right_anchor << 1);
        for (int i = 0; i < s->set.count; ++i) {
            const NfaNode* n = s->set.members[i];
            const short loser = static_cast<short>(n->token);
            if (loser == 0 || loser == winner)
                continue;
            firstLoss.emplace(loser, Loss{winner, s});
            if ((anchors & ~n->anchors) != 0)
                cuts.emplace(std::make_pair(winner, loser), s);
        }
    }
    bool anyWarning = cuts.size() != 0;
    for (const auto& [number, info] : tokens)
        anyWarning = anyWarning || !won[static_cast<uint16_t>(number)];
    if (!anyWarning)
        return;
    const std::vector<std::string> input = ShortestInputs(states);
    for (const auto& [number, info] : tokens) {
        if (won[static_cast<uint16_t>(number)])
            continue;
        auto loss = firstLoss.find(number);
        if (loss == firstLoss.end()) {
            WarnAt(info.place, "token %s can never be returned: it matches no input but the empty string\n",
                   info.name.c_str());
            continue;
        }
        const TokenInfo& winner = tokens[loss->second.winner];
        WarnAt(info.place,
               "token %s can never be returned: %s (line %ld) takes its strings, such as \"%s\" "
               "(the later line wins a tie)\n",
               info.name.c_str(), winner.name.c_str(), winner.place.line,
               Written(input[loss->second.state->index]).c_str());
    }
    for (const auto& [pair, state] : cuts) {
        const TokenInfo& winner = tokens[pair.first];
        const TokenInfo& loser = tokens[pair.second];
        const unsigned anchors = state->left_anchor | (state->right_anchor << 1);
        WarnAt(winner.place,
               "%s token %s takes the state of %s after \"%s\": where the anchor does not hold, "
               "%s is not returned there either (one token per state)\n",
               AnchorWords(anchors), winner.name.c_str(), loser.name.c_str(),
               Written(input[state->index]).c_str(), loser.name.c_str());
    }
}

}  // namespace

void CheckTokenLine(const char* name, short number)
{
    anyToken = true;
    const int column = FirstColumn();
    if (!IsIdentifier(name))
        FatalAt(column, 2, "Token name %s is not a C identifier\n", name);
    auto [given, fresh] = sectionNames.emplace(name, PlaceAt(column).line);
    if (!fresh)
        FatalAt(column, 2, "Token name %s is given twice in this section (first at line %ld)\n", name,
                given->second);
    if (IsStandardName(name))
        WarnAt(column, "token name %s redefines a name of standard C: the token number replaces it\n", name);
    TokenInfo& info = tokens.try_emplace(tokens.end(), number)->second;  // numbers arrive in rising order
    info.name = name;
    info.place = PlaceAt(column);
    info.lower = LowerCaseColumn() != 0 ? PlaceAt(LowerCaseColumn()) : DefinitionPlace{};
}

void CheckSectionStart()
{
    sectionStart = PlaceAt(FirstColumn());
    tokens.clear();
    sectionNames.clear();
}

void CheckSection(const SectionOptions& options, const DfaStates& states)
{
    const DefinitionPlace prefixPlace = PrefixPlace();
    if (!IsIdentifier(options.identifier))
        FatalAt(prefixPlace, 2, "Output prefix %s does not make C identifiers\n", options.identifier.c_str());
    if (!usedPrefixes.insert(options.prefix).second)
        FatalAt(prefixPlace, 2, "Output prefix %s names the outputs of an earlier section\n",
                options.prefix.c_str());
    if (!options.caseSensitive)
        for (const auto& [number, info] : tokens)
            if (info.lower.line > 0)
                WarnAt(info.lower,
                       "lower-case '%c' in %s never matches: the table folds its input to upper case "
                       "(%%OPTION C Y compares case-sensitively)\n",
                       info.lower.text[info.lower.column - 1], info.name.c_str());
    CheckStates(states);
}

void CheckEmptySection()
{
    if (sectionStart.line > 0)
        WarnAt(sectionStart, "this section has no token lines: it writes nothing\n");
}

void CheckDefinitionEnd()
{
    if (!anyToken)
        WarnAt(DefinitionPlace{}, "the definition has no token lines: no file is written\n");
}

void ResetChecks()
{
    tokens.clear();
    sectionNames.clear();
    sectionStart = DefinitionPlace{};
    usedPrefixes.clear();
    anyToken = false;
}
