// Writes a keyword definition far beyond the 16-bit table: `count` distinct
// random upper-case words of 3 to 10 letters (a fixed seed), one token each
// (K1 ... in word order), and NL for a newline; beside it a C header with the
// words in order, for the program that scans them back.
//   make_words count definition.lex words.h
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const size_t count = std::strtoul(argv[1], nullptr, 10);
    unsigned long long seed = 0x243F6A8885A308D3ull;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<unsigned>(seed >> 33);
    };
    std::set<std::string> seen;
    std::vector<std::string> words;
    while (words.size() < count) {
        std::string w(3 + next() % 8, ' ');
        for (char& c : w)
            c = static_cast<char>('A' + next() % 26);
        if (seen.insert(w).second)
            words.push_back(w);
    }
    std::FILE* lex = std::fopen(argv[2], "w");
    std::FILE* list = std::fopen(argv[3], "w");
    if (lex == nullptr || list == nullptr)
        return 1;
    std::fprintf(list, "static const char* const kWords[] = {\n");
    for (size_t i = 0; i < words.size(); ++i) {
        std::fprintf(lex, "K%zu %s\n", i + 1, words[i].c_str());
        std::fprintf(list, "\"%s\",\n", words[i].c_str());
    }
    std::fprintf(lex, "NL \\n\n");
    std::fprintf(list, "};\n");
    return std::fclose(lex) == 0 && std::fclose(list) == 0 ? 0 : 1;
}
