// A C++ program that uses an installed KORVAN through korvan.hpp; it prints
// what main.c prints.
#include <iostream>

#include "CALCdef.h"
#include "CALCtab.h"
#include "korvan.hpp"

int main()
{
    try {
        // Declared before the stream, so it is destroyed after it.
        korvan::Table table(CALCObject);
        korvan::Stream stream(table, "12 + x\n");
        // With WHITE skipped the loop needs no case for it, and the output matches that of main.c,
        // which passes over blanks silently.
        stream.skip({WHITE});
        for (const auto& tok : stream) {
            if (tok.id == NUMBER)
                std::cout << "NUMBER " << tok.text << "\n";
            else if (tok.id == PLUS)
                std::cout << "PLUS " << tok.text << "\n";
            else if (tok.id == NAME)
                std::cout << "NAME " << tok.text << "\n";
            else if (tok.id == NEWLINE)
                std::cout << "NEWLINE\n";
        }
        // Reached only when no korvan::error was thrown, so "end" and "error" never both appear.
        std::cout << "end\n";
    } catch (const korvan::error& e) {
        std::cout << "error " << e.what() << "\n";
    }
    return 0;
}
