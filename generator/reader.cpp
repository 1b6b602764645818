// The definition-file reader: lines, words with their quote states, the
// directives and token lines. Exposes LexBuild, LastSegment, ResetReader.
#include "reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "nfa.h"
#include "settings.h"
#include "spill.h"
#include "utility.h"
using namespace korvan;

namespace {

// The work files carry each name, flags value and text on one line that
// their readers take in 80 bytes: the field, the line end and a terminator.
constexpr size_t kMaxFieldLength = 78;

// A buffer that grows by 256 bytes whenever it is full; it never shrinks, so
// one buffer serves every line of the file.
struct Buffer {
    char* data = nullptr;
    size_t capacity = 0;
    size_t length = 0;

    void Clear()
    {
        length = 0;
        Terminate();
    }
    void Append(char c)
    {
        if (length + 1 >= capacity) {
            data = static_cast<char*>(reallocate(data, capacity + 256));
            capacity += 256;
        }
        data[length++] = c;
        data[length] = '\0';
    }
    void Terminate()
    {
        if (capacity == 0) {
            data = static_cast<char*>(reallocate(data, 256));
            capacity = 256;
        }
        data[length] = '\0';
    }
    void Release()
    {
        FreeMem(data);
        *this = Buffer{};
    }
};

std::FILE* input = nullptr;
Buffer line;           // the current line, without its newline and leading white space
size_t linePos = 0;    // next unread character of line
Buffer word;           // the word or rest of line extracted last
long lineNumber = 0;   // of the current line, counting from 1
bool sectionHasToken = false;

// The fields of the current token line, each a private copy resized in
// place from one line to the next.
char* name = nullptr;
char* flags = nullptr;
char* text = nullptr;
char* expression = nullptr;

bool IsWhite(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Reads the next line; false at the end of the file with nothing read.
bool ReadLine()
{
    line.Clear();
    linePos = 0;
    int c = EOF;
    while ((c = std::getc(input)) != EOF && c != '\n') {
        if (line.length == 0 && IsWhite(c))
            continue;
        line.Append(static_cast<char>(c));
    }
    if (c == EOF && line.length == 0)
        return false;
    ++lineNumber;
    return true;
}

void SkipWhite()
{
    while (linePos < line.length && IsWhite(line.data[linePos]))
        ++linePos;
}

// The next word of the line. A double quote, a single quote or a backslash
// opens a quote state and is not stored: the quotes run to the same quote
// (other characters, white space included, stored as they are), the
// backslash protects one character, which is stored upper-cased. Outside a
// quote white space ends the word; the end of the line ends it always.
const char* NextWord()
{
    word.Clear();
    SkipWhite();
    char quote = 0;
    while (linePos < line.length) {
        char c = line.data[linePos++];
        if (quote == '\\') {
            word.Append(Upper(c));
            quote = 0;
        } else if (quote != 0) {
            if (c == quote)
                quote = 0;
            else
                word.Append(c);
        } else if (c == '"' || c == '\'' || c == '\\') {
            quote = c;
        } else if (IsWhite(c)) {
            break;
        } else {
            word.Append(c);
        }
    }
    return word.data;
}

// The leading decimal integer of s (optional sign, no digits give 0). It is
// kept wide, so a value beyond the 16-bit settings reaches the range checks
// (and their messages) as it was written.
long Decimal(const char* s) { return std::strtol(s, nullptr, 10); }

// The prefix of the next outputs: the argument cut to its first 5 characters.
void SetPrefix(const char* prefix)
{
    FreeMem(OutputPrefix);
    OutputPrefix = StrnAssign(prefix, 5);
}

void TokenStart()
{
    long value = Decimal(NextWord());
    // Token number 0 means "no token" in every table, and a token number is
    // 16 bits wide.
    if (value <= 0 || value > 32767) {
        std::fprintf(stderr, "Invalid Token Base %ld\n", value);
        DoError(2);
    }
    // The section's outputs are numbered from one base: the tokens already
    // numbered would disagree with them.
    if (sectionHasToken) {
        std::fprintf(stderr, "%%TOKENSTART at line %ld follows a token line of the same section\n",
                     lineNumber);
        DoError(2);
    }
    TokenBase = TokenMax = static_cast<short>(value);
}

void Start()
{
    std::string prefix = NextWord();
    FinishThisNFA();
    FreeNFAarea();
    FreeDFAarea();
    if (prefix.empty()) {
        std::fputs("%START requires name\n", stderr);
        DoError(2);
    }
    SetPrefix(prefix.c_str());
    InitNFA();
    sectionHasToken = false;
}

void FlagWidth()
{
    long value = Decimal(NextWord());
    if (value <= 0 || value > 32767) {
        std::fputs("%FWIDTH value invalid\n", stderr);
        DoError(2);
    }
    FlagStructWidth = static_cast<short>(value);
}

[[noreturn]] void InvalidOption(const char* format, const std::string& word)
{
    std::fprintf(stderr, format, word.c_str());
    DoError(2);
}

void Option()
{
    std::string sw = NextWord();
    std::string value = NextWord();
    // The value comes first: %OPTION XQ reports its parameters, %OPTION X
    // its switch.
    short on = 0;
    if (!value.empty()) {
        char v = Upper(value[0]);
        if (v == 'Y')
            on = 1;
        else if (v != 'N')
            InvalidOption("Invalid %%Option parameters %s\n", value);
    } else if (sw.size() >= 2) {
        char v = Upper(sw[1]);
        if (v == 'Y')
            on = 1;
        else if (v != 'N')
            InvalidOption("Invalid %%Option parameters %s\n", sw);
    }
    short* target = nullptr;
    switch (sw.empty() ? '\0' : Upper(sw[0])) {
    case 'C': target = &CaseSensitive; break;
    case 'D': target = &DebuggingMode; break;
    case 'F': target = &CreateFlagTab; break;
    case 'L': target = &CreateLoadable; break;
    case 'N': target = &SuppressBanner; break;
    case 'S': target = &MakeStatic; break;
    case 'T': target = &CreateTextTab; break;
    case 'V': target = &Verbose; break;
    default: InvalidOption("Invalid %%Option switch %s\n", sw);
    }
    *target = on;
}

void Directive()
{
    const char* directive = NextWord();
    if (strcasecmp(directive, "%TOKENSTART") == 0) {
        TokenStart();
    } else if (strcasecmp(directive, "%OUTPUTPREFIX") == 0) {
        SetPrefix(NextWord());
    } else if (strcasecmp(directive, "%START") == 0) {
        Start();
    } else if (strcasecmp(directive, "%FWIDTH") == 0) {
        FlagWidth();
    } else if (strcasecmp(directive, "%OPTION") == 0) {
        Option();
    } else {
        std::fprintf(stderr, "Unanticipated switch() result at %s,%d", "LEX03", 200);
        EndProgram(1);
    }
}

// Copies the word just extracted into a field, refusing one that the work
// files could not carry on a single line.
char* TakeField(char* field, const char* what)
{
    if (word.length > kMaxFieldLength) {
        std::fprintf(stderr, "%s longer than %zu characters at line %ld\n", what, kMaxFieldLength,
                     lineNumber);
        DoError(2);
    }
    return StrReassign(field, word.data);
}

void TokenLine()
{
    // Each field is a private copy: none may share the word buffer that the
    // next extraction overwrites.
    if (DebuggingMode) {
        LEX_ASSERT(name == nullptr || name != word.data, "LEX03", 205);
        LEX_ASSERT(flags == nullptr || flags != word.data, "LEX03", 206);
        LEX_ASSERT(text == nullptr || text != word.data, "LEX03", 207);
        LEX_ASSERT(expression == nullptr || expression != word.data, "LEX03", 208);
    }
    NextWord();
    name = TakeField(name, "Token name");
    if (CreateFlagTab) {
        NextWord();
        flags = TakeField(flags, "Token flags");
    }
    if (CreateTextTab) {
        NextWord();
        text = TakeField(text, "Token text");
    }
    LastSegment();
    expression = StrReassign(expression, word.data);
    sectionHasToken = true;
    BuildLexItem(name, CreateFlagTab ? flags : nullptr, CreateTextTab ? text : nullptr, expression);
}

}  // namespace

void LastSegment()
{
    word.Clear();
    SkipWhite();
    while (linePos < line.length)
        word.Append(line.data[linePos++]);
    // Trailing white space goes, except a white-space character that a
    // backslash protects: it stays with its backslash.
    while (word.length > 0 && IsWhite(word.data[word.length - 1])) {
        if (word.length >= 2 && word.data[word.length - 2] == '\\')
            break;
        word.data[--word.length] = '\0';
    }
}

void LexBuild()
{
    if (Verbose)
        std::printf("LEX:\tbuild from file\n");
    input = std::fopen(InputFileName, "r");
    if (input == nullptr) {
        std::fprintf(stderr, "Can't open input file %s\n", InputFileName);
        DoError(5);
    }
    InitNFA();
    sectionHasToken = false;
    while (ReadLine()) {
        if (DebuggingMode)
            LEX_ASSERT(CheckHeap(), "LEX03", 79);
        if (line.length == 0 || line.data[0] == '#')
            continue;
        if (line.data[0] == '%')
            Directive();
        else
            TokenLine();
    }
    std::fclose(input);
    input = nullptr;
    FinishThisNFA();
    if (DebuggingMode) {
        FreeNFAarea();
        FreeDFAarea();
        record("after FreeAllResources\n");
        ShowHeap();
        long paras = GetFreeParas();
        record("free mem=%ld paras, = %ld\n", paras, paras * 16);
    }
}

void ResetReader()
{
    if (input != nullptr)
        std::fclose(input);
    input = nullptr;
    line.Release();
    word.Release();
    for (char** field : {&name, &flags, &text, &expression}) {
        FreeMem(*field);
        *field = nullptr;
    }
    linePos = 0;
    lineNumber = 0;
    sectionHasToken = false;
}
