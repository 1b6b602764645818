// Makes the benchmark input: BASIC-like lines drawn from a fixed-seed
// generator whose raw output alone decides every choice, so every build and
// every library makes the same bytes.
#include "basic_input.h"

#include <random>

namespace {

// Appends BASIC-like lines to one string until it reaches the wanted size. Text runs the loop and
// passes the string by reference down through Line, Statement, Expression and Operand to the small
// writers, which append in place. They share one generator through Pick, so the text depends on
// the number and order of the draws: adding, removing or moving one can change everything written
// after it.
class Maker {
public:
    explicit Maker(uint32_t seed) : random_(seed) {}

    // Checks the size only between lines, so the result overruns the wanted size by less than one
    // line. Zero bytes gives an empty string.
    std::string Text(size_t bytes)
    {
        std::string out;
        // The extra 256 bytes leave room for the line that crosses the limit; a longer line just
        // makes the string grow.
        out.reserve(bytes + 256);
        unsigned lineNumber = 10;
        while (out.size() < bytes) {
            Line(out, lineNumber);
            // Advances even when Line wrote an unnumbered line, so the numbers can jump from 10 to
            // 30.
            lineNumber += 10;
        }
        return out;
    }

private:
    // Gives 0 to n - 1, and n must not be zero. A standard distribution would not do here, because
    // its results may differ between library implementations.
    unsigned Pick(unsigned n) { return static_cast<unsigned>(random_() % n); }

    // N comes from the array itself, so a table needs no separate count, but a new entry changes
    // which text a given draw selects.
    template <size_t N>
    const char* From(const char* const (&choices)[N])
    {
        return choices[Pick(N)];
    }

    // Upper, lower or capitalised, as people write BASIC.
    void Word(std::string& out, const char* word)
    {
        unsigned style = Pick(3);
        for (size_t i = 0; word[i] != '\0'; ++i) {
            char c = word[i];
            // Style 0 keeps the capitals, 1 lowers them all and 2 spares the first character:
            // PRINT, print or Print. Other characters pass through, so _TMP in style 2 becomes
            // _tmp.
            bool lower = style == 1 || (style == 2 && i != 0);
            out += (lower && c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }

    void Identifier(std::string& out)
    {
        static const char* const names[] = {"X", "Y", "I", "J", "COUNT", "TOTAL", "NAME$", "A1", "ROW_2",
                                            "STEPS", "ENDING", "PRINTER", "_TMP", "ASCII", "NEXTVAL", "$P"};
        Word(out, From(names));
        if (Pick(4) == 0)
            out += static_cast<char>('0' + Pick(10));
    }

    void Number(std::string& out)
    {
        out += std::to_string(Pick(100000));
        // Four draws in six leave the plain integer. Case 0 adds decimals, as in 120.5, and case 1
        // an exponent as well, as in 120.5E-3.
        switch (Pick(6)) {
        case 0:
            out += '.';
            out += std::to_string(Pick(1000));
            break;
        case 1:
            out += '.';
            out += std::to_string(Pick(100));
            out += Pick(2) ? 'E' : 'e';
            if (Pick(2))
                out += '-';
            out += std::to_string(Pick(40));
            break;
        default:
            break;
        }
    }

    void String(std::string& out)
    {
        static const char* const texts[] = {"Hello, world", "Value: ", "", "x = #", "it's", "A\tB",
                                            "END OF PROGRAM", "<>=+-*/", "PRINT \"no\""};
        char quote = Pick(5) == 0 ? '\'' : '"';
        out += quote;
        // Drops the enclosing quote character from the text, so that the literal cannot end early:
        // it's between apostrophes is written 'its'.
        for (const char* t = From(texts); *t != '\0'; ++t)
            if (*t != quote)
                out += *t;
        out += quote;
    }

    void Blank(std::string& out)
    {
        // Repeated entries set the odds: a single space comes up three times in six.
        static const char* const blanks[] = {" ", " ", " ", "  ", "\t", " \t"};
        out += From(blanks);
    }

    // A function's argument is a plain identifier, not an expression, so operands never nest.
    void Operand(std::string& out)
    {
        switch (Pick(6)) {
        case 0:
        case 1:
            Identifier(out);
            break;
        case 2:
        case 3:
            Number(out);
            break;
        case 4:
            String(out);
            break;
        default:
            static const char* const functions[] = {"ABS", "ASC", "ATN"};
            Word(out, From(functions));
            out += '(';
            Identifier(out);
            out += ')';
            break;
        }
    }

    void Expression(std::string& out)
    {
        static const char* const operators[] = {"+", "-", "*", "/", "^", "=", "<>", "<", ">", "<=", ">=",
                                                "=<", "=>", "#", "%", "&", "|", "!", "~", "\\", "?", "@"};
        Operand(out);
        // Adds up to three operators, each with its own operand, so an expression has one to four
        // operands. Blanks on either side are drawn separately, which gives both A<=B and A <= B.
        for (unsigned n = Pick(4); n > 0; --n) {
            if (Pick(2))
                Blank(out);
            out += From(operators);
            if (Pick(2))
                Blank(out);
            Operand(out);
        }
    }

    void Statement(std::string& out)
    {
        switch (Pick(8)) {
        case 0:
            Word(out, "FOR");
            Blank(out);
            Identifier(out);
            out += " = ";
            Number(out);
            out += ' ';
            Word(out, "TO");
            out += ' ';
            Expression(out);
            if (Pick(2)) {
                out += ' ';
                Word(out, "STEP");
                out += ' ';
                Number(out);
            }
            break;
        case 1:
            Word(out, "NEXT");
            Blank(out);
            Identifier(out);
            break;
        case 2:
        case 3:
            Word(out, "PRINT");
            Blank(out);
            Expression(out);
            for (unsigned n = Pick(3); n > 0; --n) {
                out += Pick(2) ? ";" : ", ";
                Expression(out);
            }
            break;
        case 4:
            Identifier(out);
            out += '[';
            Number(out);
            out += "] = {";
            Expression(out);
            out += '}';
            break;
        case 5:
            Word(out, "IF");
            out += ' ';
            Expression(out);
            out += ' ';
            Word(out, Pick(2) ? "AND" : "AS");
            out += ' ';
            Expression(out);
            break;
        case 6:
            Word(out, Pick(2) ? "BEEP" : "AT");
            out += ' ';
            Number(out);
            out += ", .";
            out += std::to_string(Pick(100));
            out += " `";
            break;
        default:
            Identifier(out);
            out += " = ";
            Expression(out);
            break;
        }
    }

    void Line(std::string& out, unsigned lineNumber)
    {
        // Two draws in forty write a short line without a number and return before the usual
        // layout.
        switch (Pick(40)) {
        case 0:
            // The line-start directive, and a word that reads like it.
            out += Pick(2) ? "#include \"lib.bas\"\n" : "xINCLUDE = 1\n";
            return;
        case 1:
            Word(out, Pick(2) ? "END" : "PROGRAM");
            out += "\r\n";
            return;
        default:
            break;
        }
        if (Pick(5) == 0)
            out += '\t';
        out += std::to_string(lineNumber);
        out += ' ';
        Statement(out);
        // Each further statement has one chance in four, so a line has no fixed greatest length.
        while (Pick(4) == 0) {
            out += " : ";
            Statement(out);
        }
        out += '\n';
    }

    std::mt19937 random_;
};

}  // namespace

std::string BasicInput(size_t bytes, uint32_t seed)
{
    return Maker(seed).Text(bytes);
}
