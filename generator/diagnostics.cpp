// Located diagnostics (diagnostics.h): the current definition line and the
// "FILE:LINE:COL: error|warning:" report with the line and its caret.
#include "diagnostics.h"

#include <cstdarg>
#include <cstdio>

#include "support.h"

namespace {

std::string fileName;
DefinitionPlace current;   // the line the reader is on; column unused
int expressionColumn = 1;  // where the current token line's expression begins

std::string Format(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

// The located report: one line for editors and problem matchers, then the
// definition line and a caret under the column. The caret line keeps the
// line's tabs, so the caret stands under its character however tabs are
// shown, and gives a UTF-8 character one place. A NUL byte shows as a space; a CR before the line end is not shown.
void Report(const DefinitionPlace& place, const char* kind, std::string message)
{
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    std::string shown = place.text;
    if (!shown.empty() && shown.back() == '\r')
        shown.pop_back();
    for (char& c : shown)
        if (c == '\0')
            c = ' ';
    int column = place.column < 1 ? 1 : place.column;
    std::string caret;
    for (size_t i = 0; i + 1 < static_cast<size_t>(column); ++i) {
        if (i < shown.size() && shown[i] == '\t')
            caret += '\t';
        else if (i >= shown.size() || (static_cast<unsigned char>(shown[i]) & 0xC0) != 0x80)
            caret += ' ';  // one space per character: UTF-8 continuation bytes take none
    }
    caret += '^';
    std::fprintf(stderr, "%s:%ld:%d: %s: %s\n%s\n%s\n", fileName.c_str(), place.line, column, kind,
                 message.c_str(), shown.c_str(), caret.c_str());
}

void Warn(const DefinitionPlace& place, const char* format, va_list args)
{
    std::string message = Format(format, args);
    if (place.line > 0) {
        Report(place, "warning", message);
        return;
    }
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    std::fprintf(stderr, "%s: warning: %s\n", fileName.c_str(), message.c_str());
}

[[noreturn]] void Fail(const DefinitionPlace& place, short code, const std::string& message)
{
    std::fputs(message.c_str(), stderr);
    if (place.line > 0)
        Report(place, "error", message);
    DoError(code);
}

}  // namespace

void SetDefinitionFile(const char* name) { fileName = name != nullptr ? name : ""; }

void SetDefinitionLine(long number, std::string_view raw)
{
    current.line = number;
    current.text.assign(raw);
    expressionColumn = 1;
}

void SetExpressionColumn(int column) { expressionColumn = column; }

int ExpressionColumn(size_t offset) { return expressionColumn + static_cast<int>(offset); }

int FirstColumn()
{
    size_t first = current.text.find_first_not_of(" \t\n\v\f\r");
    return first == std::string::npos ? 1 : static_cast<int>(first + 1);
}

DefinitionPlace PlaceAt(int column)
{
    DefinitionPlace place = current;
    place.column = column;
    return place;
}

void FatalAt(int column, short code, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string message = Format(format, args);
    va_end(args);
    Fail(PlaceAt(column), code, message);
}

void FatalAt(const DefinitionPlace& place, short code, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string message = Format(format, args);
    va_end(args);
    Fail(place, code, message);
}

void WarnAt(int column, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Warn(PlaceAt(column), format, args);
    va_end(args);
}

void WarnAt(const DefinitionPlace& place, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Warn(place, format, args);
    va_end(args);
}

void ResetDiagnostics()
{
    fileName.clear();
    current = DefinitionPlace{};
    expressionColumn = 1;
}
