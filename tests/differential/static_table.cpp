// The generated static table read back as numbers: comments dropped, token
// names resolved through the token definitions header.
#include "static_table.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// A file that can't be opened gives an empty string; for the table header that surfaces later as
// "no transition array".
std::string Slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string WithoutComments(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s.compare(i, 2, "/*") == 0) {
            size_t e = s.find("*/", i + 2);
            if (e == std::string::npos)
                break;
            i = e + 1;
            // One space stands in for the comment so that the words on either side of it don't run
            // together.
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

// The comma-separated items between the "{" after `head` and the matching "}".
bool Items(const std::string& text, const std::string& head, std::vector<std::string>* items)
{
    // An empty head matches at position 0, which is how a single node row is split. Results are
    // appended to `items`, so callers reusing a vector clear it first.
    size_t at = text.find(head);
    if (at == std::string::npos)
        return false;
    size_t open = text.find('{', at);
    if (open == std::string::npos)
        return false;
    int depth = 0;
    std::string cur;
    for (size_t i = open; i < text.size(); ++i) {
        char c = text[i];
        if (c == '{') {
            // Only the outermost brace is left out; inner ones are copied. "{ {1,0,0,2}, {3,0,0,4}
            // }" therefore gives two items that still have their braces and can be passed to Items
            // again.
            if (++depth == 1)
                continue;
        } else if (c == '}') {
            if (--depth == 0) {
                // The text before the closing brace is stored even when blank: "{1, 2, }" gives
                // three items, and "{}" gives one empty item.
                items->push_back(cur);
                return true;
            }
        } else if (c == ',' && depth == 1) {
            items->push_back(cur);
            cur.clear();
            continue;
        }
        cur += c;
    }
    return false;
}

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    size_t e = s.find_last_not_of(" \t\r\n");
    // Blank input has no first character to keep, and substr from npos would throw.
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

bool Number(const std::string& word, const std::map<std::string, long>& names, long* value)
{
    std::string w = Trim(word);
    // Without this check strtol would stop at once on the terminator and an empty word would pass
    // as 0.
    if (w.empty())
        return false;
    char* end = nullptr;
    long v = std::strtol(w.c_str(), &end, 10);
    // Only a word that is a decimal number to its end counts; anything else, such as a token name,
    // goes to the lookup. On failure `value` is left untouched.
    if (*end == '\0') {
        *value = v;
        return true;
    }
    auto it = names.find(w);
    if (it == names.end())
        return false;
    *value = it->second;
    return true;
}

}  // namespace

bool ReadStaticTable(const std::string& dir, const std::string& prefix, StaticTable* table,
                     std::string* error)
{
    std::map<std::string, long> names;
    std::istringstream defs(Slurp(dir + "/" + prefix + "def.h"));
    for (std::string line; std::getline(defs, line);) {
        std::istringstream words(line);
        std::string hash, name;
        long value;
        // A #define without a number, such as an include guard, fails the extraction and is
        // skipped.
        if (words >> hash >> name >> value && hash == "#define")
            names[name] = value;
    }
    std::string text = WithoutComments(Slurp(dir + "/" + prefix + "tab.h"));

    std::vector<std::string> items;
    // A wide table: its words, and an object without a node array.
    if (Items(text, prefix + "_wide[]", &items)) {
        table->wide.clear();
        for (const std::string& item : items) {
            long v;
            if (Trim(item).empty())
                continue;  // after the last word's comma
            if (!Number(item, names, &v)) {
                *error = "wide word \"" + item + "\"";
                return false;
            }
            table->wide.push_back(static_cast<uint32_t>(v));
        }
        // Items appends, so the table words must go before the object's five fields are counted.
        items.clear();
        long first, start, sensitive;
        if (!Items(text, prefix + "Object =", &items) || items.size() != 5 || Trim(items[0]) != "0" ||
            !Number(items[2], names, &first) || !Number(items[3], names, &start) ||
            !Number(items[4], names, &sensitive)) {
            *error = "no wide object";
            return false;
        }
        // The pointers are not read from the text but aimed at this table's own vector. Growing
        // that vector, or copying the StaticTable, would leave an object pointing at the wrong
        // storage.
        table->object.Node = nullptr;
        table->object.TransitionTable = reinterpret_cast<short*>(table->wide.data());
        table->object.FirstLex = static_cast<unsigned short>(first);
        table->object.StartToken = static_cast<short>(start);
        table->object.CaseSensitive = sensitive & 1;
        return true;
    }
    if (!Items(text, prefix + "_tab[]", &items)) {
        *error = "no transition array";
        return false;
    }
    table->transitions.clear();
    for (const std::string& item : items) {
        long v;
        // Unlike in the wide list, a blank item is an error here, so a comma after the last number
        // is refused.
        if (!Number(item, names, &v)) {
            *error = "transition item \"" + item + "\"";
            return false;
        }
        table->transitions.push_back(static_cast<short>(v));
    }

    items.clear();
    if (!Items(text, prefix + "Table[]", &items)) {
        *error = "no node array";
        return false;
    }
    table->nodes.clear();
    for (const std::string& row : items) {
        std::vector<std::string> fields;
        // The row is its own text with the braces kept, so the empty head finds its opening brace.
        // The four fields are token, left anchor, right anchor and start in the transition array.
        if (!Items(row, "", &fields) || fields.size() != 4) {
            *error = "node row \"" + row + "\"";
            return false;
        }
        long f[4];
        for (int k = 0; k < 4; ++k)
            if (!Number(fields[k], names, &f[k])) {
                *error = "node field \"" + fields[k] + "\"";
                return false;
            }
        // Value-initialised, so members not assigned below are zero.
        LEXNODE n{};
        n.token = static_cast<unsigned short>(f[0]);
        n.left_anchor = f[1] & 1;
        n.right_anchor = f[2] & 1;
        n.table_item_start = static_cast<unsigned short>(f[3]);
        table->nodes.push_back(n);
    }

    items.clear();
    if (!Items(text, prefix + "Object =", &items) || items.size() != 5) {
        *error = "no object";
        return false;
    }
    long first, start, sensitive;
    // Items 0 and 1 are the array pointers; they are skipped here and set from the vectors below.
    if (!Number(items[2], names, &first) || !Number(items[3], names, &start) ||
        !Number(items[4], names, &sensitive)) {
        *error = "object fields";
        return false;
    }
    // Taken only once both vectors are complete, because push_back may move their storage. The
    // table must outlive every use of the object.
    table->object.Node = table->nodes.data();
    table->object.TransitionTable = table->transitions.data();
    table->object.FirstLex = static_cast<unsigned short>(first);
    table->object.StartToken = static_cast<short>(start);
    table->object.CaseSensitive = sensitive & 1;
    return true;
}
