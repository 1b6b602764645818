// Writes the benchmark's BASIC input to a file, so that programs outside the
// benchmark (the peer comparison) scan the very same bytes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "basic_input.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_input BYTES FILE\n");
        return 2;
    }
    std::string text = BasicInput(std::strtoull(argv[1], nullptr, 10));
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
