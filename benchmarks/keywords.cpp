// Builds the random keyword sets, their scanforge definitions and the texts
// that scan them; exposes the functions of keywords.h.
#include "keywords.h"

#include <unordered_set>
#include <utility>

namespace {

// splitmix64: a small generator whose sequence is fixed by its definition, so
// the words do not depend on the standard library's distributions.
struct Random {
    std::uint64_t state;
    std::uint64_t Next()
    {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
};

}  // namespace

std::vector<std::string> RandomKeywords(std::size_t count, std::uint64_t seed)
{
    Random random{seed};
    std::vector<std::string> words;
    std::unordered_set<std::string> seen;
    words.reserve(count);
    while (words.size() < count) {
        std::string word(3 + random.Below(8), ' ');
        for (char& c : word)
            c = static_cast<char>('A' + random.Below(26));
        if (seen.insert(word).second)
            words.push_back(std::move(word));
    }
    return words;
}

std::string KeywordDefinition(const std::vector<std::string>& words)
{
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i)
        text += "K" + std::to_string(i + 1) + " " + words[i] + "\n";
    return text + "NL \\n\n";
}

std::string AlternativeDefinition(const std::vector<std::string>& words)
{
    std::string text = "ALT ";
    for (std::size_t i = 0; i < words.size(); ++i)
        text += (i ? "|" : "") + words[i];
    return text + "\nNL \\n\n";
}

std::string KeywordText(const std::vector<std::string>& words, std::size_t minBytes,
                        std::uint64_t seed)
{
    Random random{seed};
    std::vector<std::string> order = words;
    std::string text;
    do {
        for (std::size_t i = order.size(); i > 1; --i)
            std::swap(order[i - 1], order[random.Below(i)]);
        for (const std::string& word : order)
            text += word + "\n";
    } while (text.size() < minBytes && !words.empty());
    return text;
}
