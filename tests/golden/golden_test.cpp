// The golden corpus: each definition fixture of demo/, examples/ and tests/
// run through the real scanforge with each switch set below. Every file the
// run leaves in its directory, its standard output, its standard error and
// its exit status are compared byte for byte with expected/<fixture>/<set>/.
// The record log of -D is compared with its addresses renamed @1, @2, ... in
// order of first appearance (so the links between listed nodes still count),
// the heap report's block lines folded into one line and the free-memory
// figures masked: those belong to the machine and the allocator, not to the
// generator's output.
//
// Regenerating: KORVAN_GOLDEN_UPDATE=1 ctest --preset default -R Golden
// rewrites expected/ from the current scanforge; review the change with
// git diff before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "run.h"

namespace {

namespace fs = std::filesystem;

const std::string kRepo = REPO_SOURCE_DIR;
const std::string kExpected = kRepo + "/tests/golden/expected";

struct Fixture {
    const char* id;    // directory name under expected/
    const char* path;  // relative to the repository
};

const std::vector<Fixture> kFixtures = {
    {"demo_basic", "demo/basic.lex"},
    {"examples_calc", "examples/calc.lex"},
    {"engine_sensitive", "tests/engine/sensitive.lex"},
    {"engine_small", "tests/engine/small.lex"},
    {"generated_anchors", "tests/generated/anchors.lex"},
    {"generated_sections", "tests/generated/sections.lex"},
    {"generated_words", "tests/generated/words.lex"},
    {"install_calc", "tests/install/consumer/calc.lex"},
    {"loadable_texts", "tests/loadable/texts.lex"},
    {"loadable_scan_anchors", "tests/loadable_scan/anchors.lex"},
};

struct SwitchSet {
    const char* id;
    std::vector<std::string> args;
};

const std::vector<SwitchSet> kSwitchSets = {
    {"none", {}},        {"L", {"-L"}},   {"T", {"-T"}},       {"F", {"-F"}},
    {"TFL", {"-T", "-F", "-L"}},          {"CY", {"-CY"}},     {"S", {"-S"}},
    {"B100", {"-B100"}}, {"D", {"-D"}},
};

// The record log with what differs from run to run made comparable.
std::string NormaliseRecord(const std::string& log)
{
    static const std::regex address("0x[0-9a-f]+");
    static const std::regex heapBlock("^ *(USED|FREE) block at .*$");
    static const std::regex freeMem("^free mem=.*$");
    std::map<std::string, int> names;
    std::string out;
    size_t start = 0;
    bool inBlocks = false;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        std::string line = log.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? log.size() : end + 1;
        if (std::regex_match(line, heapBlock)) {
            if (!inBlocks)
                out += "<heap blocks>\n";
            inBlocks = true;
            continue;
        }
        inBlocks = false;
        if (std::regex_match(line, freeMem)) {
            out += "free mem=<masked>\n";
            continue;
        }
        std::string renamed;
        auto begin = std::sregex_iterator(line.begin(), line.end(), address);
        size_t last = 0;
        for (auto it = begin; it != std::sregex_iterator(); ++it) {
            renamed += line.substr(last, static_cast<size_t>(it->position()) - last);
            auto [slot, fresh] = names.emplace(it->str(), static_cast<int>(names.size()) + 1);
            renamed += "@" + std::to_string(slot->second);
            last = static_cast<size_t>(it->position() + it->length());
        }
        renamed += line.substr(last);
        out += renamed;
        if (end != std::string::npos)
            out += '\n';
    }
    return out;
}

// What one run produced, by the name it is kept under in expected/.
std::map<std::string, std::string> Produce(const Fixture& fixture, const SwitchSet& set)
{
    TempDir dir;
    std::string input = fs::path(fixture.path).filename().string();
    fs::copy_file(kRepo + "/" + fixture.path, dir / input);
    RunOptions options;
    options.cwd = dir.path();
    options.env["TMP"] = std::nullopt;       // work files inside the run's directory
    options.env["RECORD"] = dir.path();
    std::vector<std::string> args = {input};
    args.insert(args.end(), set.args.begin(), set.args.end());
    RunResult r = RunProgram(SCANFORGE_PATH, args, options);

    std::map<std::string, std::string> files;
    files["status"] = std::to_string(r.status) + "\n";
    files["stdout"] = r.out;
    files["stderr"] = r.err;
    // Every entry the run left, work directories included, is an output.
    for (const std::string& name : ListDir(dir.path())) {
        if (name == input)
            continue;
        std::string content = fs::is_directory(dir / name) ? "<directory>\n" : ReadFile(dir / name);
        if (name == "record")
            content = NormaliseRecord(content);
        files["out." + name] = content;
    }
    return files;
}

std::map<std::string, std::string> Expected(const std::string& caseDir)
{
    std::map<std::string, std::string> files;
    if (!fs::is_directory(caseDir))
        return files;
    for (const std::string& name : ListDir(caseDir))
        files[name] = ReadFile(caseDir + "/" + name);
    return files;
}

// ThreadSanitizer's allocator hands freed blocks out again in another order
// than the system's, so the renamed addresses of a -D listing link other
// nodes; under it the record log is left out and every other output compared.
#if defined(__SANITIZE_THREAD__)
constexpr bool kAddressesReusedOtherwise = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kAddressesReusedOtherwise = true;
#else
constexpr bool kAddressesReusedOtherwise = false;
#endif
#else
constexpr bool kAddressesReusedOtherwise = false;
#endif

class Golden : public testing::TestWithParam<std::tuple<size_t, size_t>> {};

TEST_P(Golden, RunMatchesTheCorpus)
{
    const Fixture& fixture = kFixtures[std::get<0>(GetParam())];
    const SwitchSet& set = kSwitchSets[std::get<1>(GetParam())];
    std::string caseDir = kExpected + "/" + fixture.id + "/" + set.id;
    std::map<std::string, std::string> produced = Produce(fixture, set);

    if (const char* update = std::getenv("KORVAN_GOLDEN_UPDATE"); update != nullptr && *update != '\0') {
        fs::remove_all(caseDir);
        fs::create_directories(caseDir);
        for (const auto& [name, content] : produced)
            WriteFile(caseDir + "/" + name, content);
        return;
    }
    std::map<std::string, std::string> expected = Expected(caseDir);
    ASSERT_FALSE(expected.empty()) << "no expected results in " << caseDir;
    for (const auto& [name, content] : expected) {
        if (kAddressesReusedOtherwise && name == "out.record")
            continue;
        auto it = produced.find(name);
        if (it == produced.end())
            ADD_FAILURE() << name << " was not produced";
        else
            EXPECT_EQ(it->second, content) << name;
    }
    for (const auto& [name, content] : produced)
        EXPECT_TRUE(expected.count(name)) << name << " was produced but is not in the corpus";
}

std::string CaseName(const testing::TestParamInfo<Golden::ParamType>& info)
{
    return std::string(kFixtures[std::get<0>(info.param)].id) + "__" + kSwitchSets[std::get<1>(info.param)].id;
}

INSTANTIATE_TEST_SUITE_P(Corpus, Golden,
                         testing::Combine(testing::Range<size_t>(0, kFixtures.size()),
                                          testing::Range<size_t>(0, kSwitchSets.size())),
                         CaseName);

// A definition file added to the repository joins the corpus: the list above
// names every one of them.
TEST(GoldenFixtures, EveryDefinitionFileOfTheRepositoryIsInTheCorpus)
{
    std::vector<std::string> found;
    for (const char* top : {"demo", "examples", "tests"})
        for (const auto& e : fs::recursive_directory_iterator(kRepo + "/" + top))
            if (e.is_regular_file() && e.path().extension() == ".lex")
                found.push_back(fs::relative(e.path(), kRepo).string());
    std::sort(found.begin(), found.end());
    std::vector<std::string> listed;
    for (const Fixture& f : kFixtures)
        listed.push_back(f.path);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(found, listed);
}

}  // namespace
