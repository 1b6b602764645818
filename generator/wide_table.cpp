// The wide encoding: the bytes fall into classes (bytes that lead every
// state to the same target share one), each state's row over the classes is
// placed into one comb of slots at a base of its own, first fit from the
// longest row down. Exposes EncodeWide (wide_table.h).
#include "wide_table.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "wide_format.h"

namespace {

using namespace wide;

// Refines the byte classes state by state: within one state, the bytes of
// a class that lead to one target move to a class of their own unless they
// are the whole class. Costs the transitions once, not 256 per state.
std::array<uint32_t, 256> ByteClasses(const std::vector<WideState>& states, const std::vector<uint32_t>& transitions,
                                      uint32_t& classes)
{
    std::array<uint32_t, 256> classOf{};
    std::vector<uint32_t> size(1, 256);  // members of each class
    struct Group {
        uint32_t cls, target, count, moved;
    };
    std::vector<Group> groups;
    std::vector<size_t> groupOf;
    for (const WideState& s : states) {
        groups.clear();
        groupOf.assign(s.count, 0);
        for (uint32_t i = 0; i < s.count; ++i) {
            uint32_t t = transitions[s.first + i];
            uint32_t cls = classOf[t >> 24], target = t & kTargetMask;
            size_t g = 0;
            while (g < groups.size() && !(groups[g].cls == cls && groups[g].target == target))
                ++g;
            if (g == groups.size())
                groups.push_back({cls, target, 0, 0});
            ++groups[g].count;
            groupOf[i] = g;
        }
        for (Group& g : groups) {
            if (g.count == size[g.cls]) {
                g.moved = g.cls;  // the whole class goes one way: it stays
                continue;
            }
            g.moved = static_cast<uint32_t>(size.size());
            size[g.cls] -= g.count;
            size.push_back(g.count);
        }
        for (uint32_t i = 0; i < s.count; ++i)
            classOf[transitions[s.first + i] >> 24] = groups[groupOf[i]].moved;
    }
    // Number the classes in the order of their lowest byte.
    std::vector<uint32_t> renumber(size.size(), UINT32_MAX);
    classes = 0;
    for (uint32_t& cls : classOf) {
        if (renumber[cls] == UINT32_MAX)
            renumber[cls] = classes++;
        cls = renumber[cls];
    }
    return classOf;
}

// The smallest free index at or after j (indices past the end are free): a
// taken one points further on, and every search shortens the paths it took.
// Serves the comb's slots and the bases.
struct FreeSlots {
    std::vector<uint32_t> next;  // next[j] == j: free
    void Grow(uint32_t j)
    {
        if (j < next.size())
            return;
        size_t old = next.size();
        next.resize(std::max<size_t>(size_t{j} + 1, 2 * old));
        for (size_t k = old; k < next.size(); ++k)
            next[k] = static_cast<uint32_t>(k);
    }
    uint32_t Find(uint32_t j)
    {
        Grow(j);
        uint32_t r = j;
        while (next[r] != r) {
            r = next[r];
            Grow(r);
        }
        while (j != r) {
            uint32_t k = next[j];
            next[j] = r;
            j = k;
        }
        return r;
    }
    void Take(uint32_t j)
    {
        Grow(j + 1);
        next[j] = j + 1;
    }
};

}  // namespace

std::vector<uint32_t> EncodeWide(const std::vector<WideState>& states, const std::vector<uint32_t>& transitions)
{
    uint32_t n = static_cast<uint32_t>(states.size());
    uint32_t classes = 0;
    std::array<uint32_t, 256> classOf = ByteClasses(states, transitions, classes);

    // Each state's row over the classes: (class, target), classes ascending.
    std::vector<uint32_t> rowFirst(n + 1, 0);
    std::vector<uint64_t> cells;
    for (uint32_t m = 0; m < n; ++m) {
        const WideState& s = states[m];
        rowFirst[m] = static_cast<uint32_t>(cells.size());
        for (uint32_t i = 0; i < s.count; ++i) {
            uint32_t t = transitions[s.first + i];
            cells.push_back(uint64_t{classOf[t >> 24]} << 32 | (t & kTargetMask));
        }
        std::sort(cells.begin() + rowFirst[m], cells.end());
        cells.erase(std::unique(cells.begin() + rowFirst[m], cells.end()), cells.end());
    }
    rowFirst[n] = static_cast<uint32_t>(cells.size());

    // First fit, longest rows first; a base is never shared, and base 0
    // stays for the states without transitions.
    // A row has at most one cell per class, so at most 256: the order is a
    // stable counting sort on 256 - length.
    std::vector<uint32_t> order(n);
    {
        std::array<uint32_t, 258> at{};
        auto key = [&](uint32_t m) { return 256 - (rowFirst[m + 1] - rowFirst[m]); };
        for (uint32_t m = 0; m < n; ++m)
            ++at[key(m) + 1];
        for (size_t k = 1; k < at.size(); ++k)
            at[k] += at[k - 1];
        for (uint32_t m = 0; m < n; ++m)
            order[at[key(m)]++] = m;
    }
    std::vector<uint32_t> comb, base(n, 0);
    FreeSlots free, freeBases;
    // Where the last row with the same lowest class was placed: a slot
    // passed over for it stays unfit for the rows of that class that follow
    // (bases and slots are only ever taken), so the search resumes there.
    std::array<uint32_t, 256> resume{};
    for (uint32_t m : order) {
        const uint64_t* row = cells.data() + rowFirst[m];
        size_t length = rowFirst[m + 1] - rowFirst[m];
        if (length == 0)
            break;  // the rest have no transitions either
        uint32_t low = static_cast<uint32_t>(row[0] >> 32);
        uint32_t at = free.Find(std::max(low + 1, resume[low]));
        for (;; at = free.Find(at + 1)) {
            // A taken base rules out every slot up to the next free base.
            for (uint32_t b = freeBases.Find(at - low); b != at - low; b = freeBases.Find(at - low))
                at = free.Find(b + low);
            const uint32_t b = at - low;
            bool fits = true;
            for (size_t i = 1; i < length && fits; ++i) {
                uint32_t j = b + static_cast<uint32_t>(row[i] >> 32);
                fits = j >= comb.size() || comb[j] == 0;
            }
            if (fits)
                break;
        }
        uint32_t b = at - low;
        resume[low] = at;
        base[m] = b;
        freeBases.Take(b);
        for (size_t i = 0; i < length; ++i) {
            uint32_t cls = static_cast<uint32_t>(row[i] >> 32);
            uint32_t j = b + cls;
            if (j >= comb.size())
                comb.resize(j + 1, 0);
            comb[j] = cls << 24 | static_cast<uint32_t>(row[i]);
            free.Take(j);
        }
    }
    // Every base reaches every class inside the comb.
    uint32_t top = 0;
    for (uint32_t b : base)
        top = std::max(top, b);
    comb.resize(std::max<size_t>(comb.size(), size_t{top} + classes), 0);

    std::vector<uint32_t> w(TableWords(n, static_cast<uint32_t>(comb.size())), 0);
    w[kMagicAt] = kWideMagic;
    w[kStatesAt] = n;
    w[kClassesAt] = classes;
    w[kSlotsAt] = static_cast<uint32_t>(comb.size());
    for (unsigned c = 0; c < 256; ++c)
        w[kClassMapAt + c / 4] |= classOf[c] << (8 * (c % 4));
    for (uint32_t m = 1; m <= n; ++m) {
        const WideState& s = states[m - 1];
        w[kRowsAt + 2 * m] = s.token | (s.left ? kLeftAnchor : 0) | (s.right ? kRightAnchor : 0);
        w[kRowsAt + 2 * m + 1] = base[m - 1];
    }
    std::copy(comb.begin(), comb.end(), w.begin() + static_cast<long>(CombAt(n)));
    return w;
}
