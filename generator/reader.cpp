// The definition-file reader: lines, words with their quote states, the
// directives and token lines. Exposes what reader.h lists; the input stream,
// the line and word buffers and the field copies are private.
#include "reader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "diagnostics.h"
#include "settings.h"
#include "support.h"
#include "workfiles.h"

namespace {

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
std::string rawLine;   // the current line as read, leading white space included
size_t indent = 0;     // white space dropped from the start of rawLine
int wordColumn = 1;    // column of the word extracted last (1-based in rawLine)
Buffer word;           // the word or rest of line extracted last
long lineNumber = 0;   // of the current line, counting from 1
bool sectionHasToken = false;
DefinitionPlace prefixPlace;  // where OutputPrefix was set by a directive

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
    rawLine.clear();
    indent = 0;
    int c = EOF;
    while ((c = std::getc(input)) != EOF && c != '\n') {
        rawLine += static_cast<char>(c);
        if (line.length == 0 && IsWhite(c)) {
            ++indent;
            continue;
        }
        line.Append(static_cast<char>(c));
    }
    // A failed read is not the end of the file: what follows would be lost.
    if (c == EOF && std::ferror(input))
        Fatal(5, errno, "Can't read input file %s\n", InputFileName);
    if (c == EOF && line.length == 0)
        return false;
    ++lineNumber;
    SetDefinitionLine(lineNumber, rawLine);
    return true;
}

// The column in the line as read of `pos` in the line buffer.
int ColumnOf(size_t pos) { return static_cast<int>(indent + pos + 1); }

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
    wordColumn = ColumnOf(linePos);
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
    prefixPlace = PlaceAt(wordColumn);
    FreeMem(OutputPrefix);
    OutputPrefix = StrnAssign(prefix, 5);
}

void TokenStart()
{
    long value = Decimal(NextWord());
    // Token number 0 means "no token" in every table, and a token number is
    // 16 bits wide.
    if (value <= 0 || value > 32767)
        FatalAt(wordColumn, 2, "Invalid Token Base %ld\n", value);
    // The section's outputs are numbered from one base: the tokens already
    // numbered would disagree with them.
    if (sectionHasToken)
        FatalAt(ColumnOf(0), 2, "%%TOKENSTART at line %ld follows a token line of the same section\n",
                lineNumber);
    TokenBase = TokenMax = static_cast<short>(value);
}

void FlagWidth()
{
    long value = Decimal(NextWord());
    if (value <= 0 || value > 32767)
        FatalAt(wordColumn, 2, "%%FWIDTH value invalid\n");
    FlagStructWidth = static_cast<short>(value);
}

void Option()
{
    std::string sw = NextWord();
    int swColumn = wordColumn;
    std::string value = NextWord();
    int valueColumn = wordColumn;
    // The value comes first: %OPTION XQ reports its parameters, %OPTION X
    // its switch.
    short on = 0;
    if (!value.empty()) {
        char v = Upper(value[0]);
        if (v == 'Y')
            on = 1;
        else if (v != 'N')
            FatalAt(valueColumn, 2, "Invalid %%Option parameters %s\n", value.c_str());
    } else if (sw.size() >= 2) {
        char v = Upper(sw[1]);
        if (v == 'Y')
            on = 1;
        else if (v != 'N')
            FatalAt(swColumn, 2, "Invalid %%Option parameters %s\n", sw.c_str());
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
    case 'I': target = &FoldCase; break;
    // UTF-8 mode is a mode of the extended dialect: it turns the dialect on,
    // and leaving the dialect leaves UTF-8 mode too.
    case 'X': target = &ExtendedDialect; Utf8Mode = static_cast<short>(Utf8Mode && on); break;
    case 'U': target = &Utf8Mode; ExtendedDialect = static_cast<short>(ExtendedDialect || on); break;
    default: FatalAt(swColumn, 2, "Invalid %%Option switch %s\n", sw.c_str());
    }
    *target = on;
}

// A %DEFINE line: the name runs to the next white space as written (no
// quotes), the body is the rest of the line.
DefineLine ReadDefine()
{
    DefineLine d;
    SkipWhite();
    d.nameColumn = ColumnOf(linePos);
    while (linePos < line.length && !IsWhite(line.data[linePos]))
        d.name += line.data[linePos++];
    LastSegment();
    d.body = word.data;
    d.bodyColumn = wordColumn;
    return d;
}

enum class DirectiveKind { Setting, Start, Define };

// Applies a directive; Start for %START, which ends the section (its name is
// the word after it, left in the word buffer); Define for a %DEFINE of the
// extended dialect, whose line `define` receives.
DirectiveKind Directive(DefineLine* define)
{
    const char* directive = NextWord();
    if (strcasecmp(directive, "%DEFINE") == 0 && (ExtendedDialect || Utf8Mode)) {
        *define = ReadDefine();
        return DirectiveKind::Define;
    }
    if (strcasecmp(directive, "%TOKENSTART") == 0) {
        TokenStart();
    } else if (strcasecmp(directive, "%OUTPUTPREFIX") == 0) {
        SetPrefix(NextWord());
    } else if (strcasecmp(directive, "%START") == 0) {
        NextWord();
        return DirectiveKind::Start;
    } else if (strcasecmp(directive, "%FWIDTH") == 0) {
        FlagWidth();
    } else if (strcasecmp(directive, "%OPTION") == 0) {
        Option();
    } else {
        // An unknown directive is a definition error like any other (it once
        // ended the run with status 1, the out-of-memory status).
        FatalAt(ColumnOf(0), 2, "Unanticipated switch() result at %s,%d\n", "LEX03", 200);
    }
    return DirectiveKind::Setting;
}

// Copies the word just extracted into a field, refusing one that the work
// files could not carry on a single line.
char* TakeField(char* field, const char* what)
{
    if (word.length > kMaxFieldLength)
        FatalAt(wordColumn, 2, "%s longer than %zu characters at line %ld\n", what, kMaxFieldLength,
                lineNumber);
    return StrReassign(field, word.data);
}

TokenLine ReadTokenLine()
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
    SetExpressionColumn(wordColumn);
    expression = StrReassign(expression, word.data);
    sectionHasToken = true;
    if (Utf8Mode)
        Utf8Section = 1;
    return {name, CreateFlagTab ? flags : nullptr, CreateTextTab ? text : nullptr, expression};
}

}  // namespace

void LastSegment()
{
    word.Clear();
    SkipWhite();
    wordColumn = ColumnOf(linePos);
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

void OpenDefinition()
{
    input = std::fopen(InputFileName, "r");
    // A directory opens like a file but has no lines to read.
    struct stat st;
    if (input != nullptr && (::fstat(::fileno(input), &st) != 0 || S_ISDIR(st.st_mode))) {
        std::fclose(input);
        input = nullptr;
    }
    if (input == nullptr)
        Fatal(5, kNoSystemError, "Can't open input file %s\n", InputFileName);
    SetDefinitionFile(InputFileName);
    sectionHasToken = false;
}

ReaderItem ReadItem()
{
    while (input != nullptr && ReadLine()) {
        if (DebuggingMode)
            LEX_ASSERT(CheckHeap(), "LEX03", 79);
        if (line.length == 0 || line.data[0] == '#')
            continue;
        // A NUL byte would end the name, expression or text it stands in
        // without a word; what follows it would be lost.
        if (const void* nul = std::memchr(line.data, '\0', line.length))
            FatalAt(ColumnOf(static_cast<size_t>(static_cast<const char*>(nul) - line.data)), 2,
                    "NUL byte in a definition line\n");
        if (line.data[0] != '%')
            return {ItemKind::Token, ReadTokenLine(), {}, {}};
        DefineLine define;
        switch (Directive(&define)) {
        case DirectiveKind::Start: return {ItemKind::Start, {}, word.data, {}};
        case DirectiveKind::Define: return {ItemKind::Define, {}, {}, std::move(define)};
        case DirectiveKind::Setting: break;
        }
    }
    if (input != nullptr)
        std::fclose(input);
    input = nullptr;
    return {ItemKind::End, {}, {}, {}};
}

void StartSection(const std::string& prefix)
{
    if (prefix.empty())
        FatalAt(ColumnOf(0), 2, "%%START requires name\n");
    SetPrefix(prefix.c_str());
    sectionHasToken = false;
    ExtendedDialect = Utf8Mode = FoldCase = Utf8Section = 0;
}

DefinitionPlace PrefixPlace() { return prefixPlace; }

void ResetReader()
{
    prefixPlace = DefinitionPlace{};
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
    rawLine.clear();
    indent = 0;
    wordColumn = 1;
    lineNumber = 0;
    sectionHasToken = false;
    ResetDiagnostics();
}
