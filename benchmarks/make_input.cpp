// Writes a benchmark input to a file, so that programs outside the engine
// benchmark (the peer comparisons) scan the very same bytes: generated BASIC,
// generated C, or generated C on one single line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "basic_input.h"
#include "c_input.h"

int main(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "basic") != 0 && std::strcmp(argv[1], "c") != 0 &&
                      std::strcmp(argv[1], "c-line") != 0)) {
        std::fprintf(stderr, "usage: make_input basic|c|c-line BYTES FILE\n");
        return 2;
    }
    size_t bytes = std::strtoull(argv[2], nullptr, 10);
    std::string text = std::strcmp(argv[1], "basic") == 0 ? BasicInput(bytes)
                                                          : CInput(bytes, std::strcmp(argv[1], "c-line") == 0);
    std::FILE* out = std::fopen(argv[3], "wb");
    if (out == nullptr || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
