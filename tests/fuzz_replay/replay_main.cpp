// Runs a fuzz harness, built without libFuzzer, over every file of its seed
// corpus, so that the normal test suite replays the inputs that once found
// faults. A harness reports a fault by trapping, which fails the test.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS-DIRECTORY\n", argv[0]);
        return 2;
    }
    // The harness moves into a scratch directory of its own: read first.
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
        files.push_back(std::filesystem::absolute(entry.path()));
    std::sort(files.begin(), files.end());
    std::vector<std::string> inputs;
    for (const auto& path : files) {
        std::ifstream f(path, std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    LLVMFuzzerInitialize(&argc, &argv);
    for (size_t k = 0; k < inputs.size(); ++k) {
        std::fprintf(stderr, "replay %s\n", files[k].filename().c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(inputs[k].data()), inputs[k].size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return inputs.empty() ? 1 : 0;
}
