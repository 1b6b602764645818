// cpp_tokens: prints the tokens of calc.lex's language with korvan.hpp, one
// a line as LINE:COLUMN NAME "text", blanks skipped.
//
//   cpp_tokens FILE      scans a file
//   cpp_tokens -e TEXT   scans TEXT
//   cpp_tokens           scans standard input, through a reader
//
// A character no token starts with is shown as ? and skipped. A failure
// prints the engine's text for it and exits with 1.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <span>
#include <string_view>

#include "CALCdef.h"
#include "CALCtab.h"
#include "korvan.hpp"

namespace {

std::string_view Name(short id)
{
    switch (id) {
    case NUMBER: return "NUMBER";
    case NAME: return "NAME";
    case PLUS: return "PLUS";
    case MINUS: return "MINUS";
    case TIMES: return "TIMES";
    case DIVIDE: return "DIVIDE";
    case LPAREN: return "LPAREN";
    case RPAREN: return "RPAREN";
    case ASSIGN: return "ASSIGN";
    case WHITE: return "WHITE";
    case NEWLINE: return "NEWLINE";
    default: return "?";
    }
}

// The text in double quotes, with \n, \t, \", \\ and \ooo for other bytes
// outside printable ASCII.
void PrintQuoted(std::string_view text)
{
    std::cout << '"';
    for (unsigned char c : text) {
        if (c == '\n')
            std::cout << "\\n";
        else if (c == '\t')
            std::cout << "\\t";
        else if (c == '"' || c == '\\')
            std::cout << '\\' << c;
        else if (c < 32 || c > 126) {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            std::cout << octal;
        } else
            std::cout << c;
    }
    std::cout << '"';
}

void Print(korvan::Stream& stream)
{
    stream.skip({WHITE});
    for (const korvan::Token& tok : stream) {
        std::cout << tok.line << ':' << tok.column << ' ' << Name(tok.id) << ' ';
        PrintQuoted(tok.text);
        std::cout << '\n';
    }
}

}  // namespace

int main(int argc, char** argv)
{
    LexSetBanner(0);
    try {
        korvan::Table table(CALCObject);
        if (argc == 3 && std::string_view(argv[1]) == "-e") {
            korvan::Stream stream(table, std::string_view(argv[2]));
            Print(stream);
        } else if (argc == 2) {
            korvan::Stream stream(table, std::filesystem::path(argv[1]));
            Print(stream);
        } else if (argc == 1) {
            korvan::Stream stream(table, [](std::span<char> room) {
                size_t got = std::fread(room.data(), 1, room.size(), stdin);
                return std::ferror(stdin) ? -1L : static_cast<long>(got);
            });
            Print(stream);
        } else {
            std::cerr << "usage: cpp_tokens [FILE | -e TEXT]\n";
            return 2;
        }
    } catch (const korvan::error& e) {
        std::cerr << "cpp_tokens: " << e.what() << " (code " << e.code() << ")\n";
        return 1;
    }
    return 0;
}
