// Makes the C comparison's input from a fixed-seed generator whose raw
// output alone decides every choice, so every build makes the same bytes.
#include "c_input.h"

#include <random>

namespace {

// Writes C-like text by recursive descent: TopLevel makes one declaration, directive, comment or
// function, whose body runs through Block and Statement to Expression and Primary. The methods
// append to the shared out_ and draw from the shared random_, so the order of calls fixes the
// bytes. A depth passed down the recursion cuts the choices to those that do not nest, which makes
// it end. Statement and TopLevel rely on Newline to separate what they write, and oneLine_ turns
// those breaks into blanks.
class Maker {
public:
    Maker(uint32_t seed, bool oneLine) : random_(seed), oneLine_(oneLine) {}

    // Adds whole top-level items until the size is reached, so the last one may run past it. Use a
    // Maker for one text only, since the result is moved out of out_.
    std::string Text(size_t bytes)
    {
        out_.reserve(bytes + 4096);
        while (out_.size() < bytes)
            TopLevel();
        if (oneLine_)
            out_ += ' ';
        else
            out_ += '\n';
        // The explicit move is needed because out_ is a member; returning it by name would copy
        // the whole text.
        return std::move(out_);
    }

private:
    unsigned Pick(unsigned n) { return static_cast<unsigned>(random_() % n); }

    // Also takes a braced list, from which the compiler deduces N. That temporary array is gone
    // after the full expression, but the returned pointer refers to a string literal and stays
    // valid.
    template <size_t N>
    const char* From(const char* const (&choices)[N])
    {
        return choices[Pick(N)];
    }

    void Put(const char* s) { out_ += s; }
    void Blank() { out_ += Pick(8) == 0 ? '\t' : ' '; }
    void Newline(unsigned indent)
    {
        // Returns before any draw, so the same seed gives the two modes different sequences of
        // choices, not the same program with other spacing.
        if (oneLine_) {
            out_ += ' ';
            return;
        }
        out_ += Pick(16) == 0 ? "\r\n" : "\n";
        // Each level draws its own tab or four spaces, so one line's indentation can mix both.
        for (unsigned i = 0; i < indent; ++i)
            out_ += Pick(6) == 0 ? "\t" : "    ";
    }

    void Name()
    {
        // Several names begin with a keyword, such as do_it, format, int32 and elsewhere, so a
        // scanner must take the longest match to read them as identifiers.
        static const char* const names[] = {"i", "j", "n", "count", "total", "buffer", "next_item", "_tmp",
                                            "Length", "ptr2", "state", "x1", "do_it", "format", "iffy",
                                            "int32", "unsigned_value", "MAX_SIZE", "read_block", "elsewhere"};
        Put(From(names));
        if (Pick(5) == 0)
            out_ += std::to_string(Pick(100));
    }

    void Number()
    {
        static const char* const intSuffix[] = {"", "", "", "u", "U", "l", "L", "ul", "UL", "ll", "LLU"};
        static const char* const floatSuffix[] = {"", "", "f", "F", "l", "L"};
        switch (Pick(8)) {
        case 0:
        case 1:
        case 2:
            out_ += std::to_string(Pick(1000));
            Put(From(intSuffix));
            break;
        case 3: {
            static const char digits[] = "0123456789abcdefABCDEF";
            Put(Pick(2) == 0 ? "0x" : "0X");
            // Writes one to eight hexadecimal digits. The bound 22 counts the ten digits and
            // twelve letters and leaves out the array's closing null.
            for (unsigned k = 1 + Pick(8); k > 0; --k)
                out_ += digits[Pick(22)];
            Put(From(intSuffix));
            break;
        }
        case 4:
            out_ += std::to_string(Pick(1000));
            out_ += '.';
            out_ += std::to_string(Pick(1000));
            Put(From(floatSuffix));
            break;
        case 5:
            out_ += '.';
            out_ += std::to_string(Pick(100));
            break;
        // An exponent without a decimal point, such as 12e-7f; the default case has the point but
        // no digits after it, such as 3.e5.
        case 6:
            out_ += std::to_string(Pick(100));
            Put(Pick(2) == 0 ? "e" : "E");
            Put(From({"", "+", "-"}));
            out_ += std::to_string(Pick(40));
            Put(From(floatSuffix));
            break;
        default:
            out_ += std::to_string(Pick(10));
            out_ += ".e";
            out_ += std::to_string(Pick(10));
            break;
        }
    }

    void StringLiteral()
    {
        // Each piece holds complete escapes and no bare quote, so in whatever order they are
        // joined the literal ends at the closing quote. A new piece must keep to this.
        static const char* const pieces[] = {"hello", " ", "world", "%d", "%s\\n", "\\\"", "\\\\", "\\t",
                                             "'", "/* not a comment */", "// nor this", "x\\x41", "\\0"};
        Put(From({"", "", "", "", "L", "u8"}));
        out_ += '"';
        for (unsigned k = Pick(6); k > 0; --k)
            Put(From(pieces));
        out_ += '"';
    }

    void CharLiteral()
    {
        Put(From({"", "", "", "L"}));
        Put(From({"'a'", "'\\n'", "'\\''", "'\"'", "'\\\\'", "'0'", "'\\x7f'", "' '", "'\\0'"}));
    }

    void Primary(unsigned depth)
    {
        // Past depth 2 only the first five cases remain, and none of them calls Expression.
        // Primary(2) can still open a parenthesis through Expression(3), but the operands inside
        // it are then names, numbers or literals.
        switch (Pick(depth > 2 ? 5 : 9)) {
        case 0:
        case 1:
        case 2:
            Name();
            break;
        case 3:
            Number();
            break;
        case 4:
            Pick(3) == 0 ? StringLiteral() : CharLiteral();
            break;
        case 5:
            Put("(");
            Expression(depth + 1);
            Put(")");
            break;
        case 6:
            Name();
            Put("(");
            for (unsigned k = Pick(4); k > 0; --k) {
                Expression(depth + 1);
                // k counts down, so the comma follows every argument but the last; a draw of 0
                // gives an empty argument list.
                if (k > 1)
                    Put(", ");
            }
            Put(")");
            break;
        case 7:
            Name();
            Put(From({"[", "[ "}));
            Expression(depth + 1);
            Put("]");
            break;
        default:
            Put(From({"sizeof(", "sizeof ("}));
            Put(From({"int", "long", "struct node", "char *", "double", "x"}));
            Put(")");
            break;
        }
        if (Pick(6) == 0)
            Put(From({"++", "--", "->next", ".field", "->len", "[0]"}));
    }

    void Expression(unsigned depth)
    {
        static const char* const binary[] = {"+", "-", "*", "/", "%", "<<", ">>", "<", ">", "<=", ">=", "==",
                                             "!=", "&", "^", "|", "&&", "||", "+", "-", "*", "==", "&&"};
        if (Pick(8) == 0)
            Put(From({"!", "~", "-", "*", "&", "++", "--", "(int)", "(char *)"}));
        Primary(depth);
        // Adds up to three operators with their operands. An operand starts with a letter,
        // underscore, digit, dot, quote or parenthesis, so a '/' written without blanks cannot
        // open a comment with what follows.
        for (unsigned k = depth > 3 ? 0 : Pick(4); k > 0; --k) {
            if (Pick(3) != 0)
                Blank();
            Put(From(binary));
            if (Pick(3) != 0)
                Blank();
            Primary(depth);
        }
        // Only an outermost expression may become a conditional one, with a single operand in each
        // arm.
        if (depth == 0 && Pick(12) == 0) {
            Put(" ? ");
            Primary(depth + 1);
            Put(" : ");
            Primary(depth + 1);
        }
    }

    void Comment(unsigned indent)
    {
        // One-line text takes the block form without a draw, because a line comment would swallow
        // the rest of the text. A line comment leaves its line open, so every caller must write a
        // Newline next.
        if (oneLine_ || Pick(3) != 0) {
            Put("/* ");
            Put(From({"the next value", "see above *", "** note **", "a/b", "x * y", "TODO", "- - -"}));
            if (!oneLine_ && Pick(4) == 0) {
                Newline(indent);
                Put(" * continued");
            }
            Put(Pick(3) == 0 ? " **/" : " */");
        } else {
            Put(From({"// ", "//", "/// "}));
            Put(From({"count the items", "x = y / z;", "/* odd */", "done", "tab\there"}));
        }
    }

    void Statement(unsigned indent, unsigned depth)
    {
        static const char* const assign[] = {"=", "=", "=", "+=", "-=", "*=", "/=", "%=", "<<=", ">>=",
                                             "&=", "^=", "|="};
        // The break comes before the statement, not after it, which also ends a line comment left
        // by the previous one.
        Newline(indent);
        // Past depth 2 only simple statements, jumps and comments are left. A function body starts
        // at depth 1, so compound statements nest at most two deep.
        switch (Pick(depth > 2 ? 4 : 13)) {
        case 0:
        case 1:
            Name();
            Put(" ");
            Put(From(assign));
            Put(" ");
            Expression(0);
            Put(";");
            break;
        case 2:
            Put(From({"int ", "unsigned long ", "const char *", "static double ", "register short ",
                      "signed char ", "float ", "volatile int ", "auto long "}));
            Name();
            if (Pick(2) == 0) {
                Put(" = ");
                Expression(0);
            }
            Put(";");
            break;
        case 3:
            if (Pick(2) == 0)
                Comment(indent);
            else {
                Put(From({"return ", "return (", "break", "continue", "goto "}));
                // The last character written tells what was drawn: a blank or parenthesis is
                // followed by an expression, while break and continue end in a letter and take
                // none.
                if (out_.back() == ' ' || out_.back() == '(') {
                    // Must be read before Expression appends to out_ and changes its last
                    // character.
                    bool paren = out_.back() == '(';
                    Expression(0);
                    if (paren)
                        Put(")");
                }
                Put(";");
            }
            break;
        case 4:
        case 5:
            Put("if (");
            Expression(0);
            Put(") {");
            // The caller writes the opening brace and Block the closing one, here and in the
            // loops.
            Block(indent, depth);
            if (Pick(2) == 0) {
                Put(" else {");
                Block(indent, depth);
            }
            break;
        case 6:
            Put("for (");
            Name();
            Put(" = 0; ");
            Name();
            Put(" < ");
            Expression(1);
            Put("; ");
            Name();
            Put("++) {");
            Block(indent, depth);
            break;
        case 7:
            Put("while (");
            Expression(0);
            Put(") {");
            Block(indent, depth);
            break;
        case 8:
            Put("do {");
            Block(indent, depth);
            Put(" while (");
            Expression(0);
            Put(");");
            break;
        case 9:
            Put("switch (");
            Name();
            Put(") {");
            // Writes one to three cases, each with one statement and a break, then a default.
            for (unsigned k = 1 + Pick(3); k > 0; --k) {
                Newline(indent);
                Put("case ");
                Number();
                Put(":");
                Statement(indent + 1, depth + 1);
                Newline(indent + 1);
                Put("break;");
            }
            Newline(indent);
            Put("default:");
            Statement(indent + 1, depth + 1);
            Newline(indent);
            Put("}");
            break;
        case 10:
            Name();
            Put(":");
            break;
        default:
            Expression(0);
            Put(";");
            break;
        }
    }

    // Writes one to five statements a level deeper, then the closing brace at the caller's own
    // indent.
    void Block(unsigned indent, unsigned depth)
    {
        for (unsigned k = 1 + Pick(5); k > 0; --k)
            Statement(indent + 1, depth + 1);
        Newline(indent);
        Put("}");
    }

    void TopLevel()
    {
        // Four draws in ten reach the default case, a function with a body, the only item that
        // goes through Block.
        switch (Pick(10)) {
        case 0:
            Put(From({"#include <stdio.h>", "#include \"local.h\"", "#ifdef DEBUG", "#endif", "# define X 1"}));
            break;
        case 1:
            Put("#define ");
            Name();
            Put("(a, b) ((a) ## b ## _x + #a)");
            break;
        case 2:
            Put(From({"struct ", "union ", "typedef struct "}));
            Name();
            Put(" {");
            for (unsigned k = 1 + Pick(5); k > 0; --k) {
                Newline(1);
                Put(From({"int ", "char *", "unsigned ", "struct node *", "double ", "long long "}));
                Name();
                Put(Pick(3) == 0 ? "[16];" : ";");
            }
            Newline(0);
            Put("};");
            break;
        case 3:
            Put("enum ");
            Name();
            Put(" { A = 0x10, B, C = 'c' };");
            break;
        case 4:
            Put(From({"extern int ", "static const char *", "typedef unsigned long "}));
            Name();
            Put(Pick(2) == 0 ? ";" : "(void);");
            break;
        case 5:
            Comment(0);
            break;
        default:
            Put(From({"static int ", "void ", "double ", "char *", "unsigned long "}));
            Name();
            Put("(");
            Put(From({"void", "int n", "const char *s, ...", "struct node *p, long n"}));
            Put(")");
            Newline(0);
            Put("{");
            Block(0, 0);
            break;
        }
        // Ends the item at indent 0, so in the many-line form a directive starts its own line and
        // a line comment is closed before the next item.
        Newline(0);
        if (Pick(4) == 0)
            Newline(0);
    }

    std::mt19937 random_;
    bool oneLine_;
    std::string out_;
};

} // namespace

std::string CInput(size_t bytes, bool oneLine, uint32_t seed)
{
    return Maker(seed, oneLine).Text(bytes);
}
