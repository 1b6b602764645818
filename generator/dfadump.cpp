// The debugging listing of a section's DFA into the record log: every state
// with its token, anchors, spill record and transitions. Exposes DumpDfaList
// and CharName.
#include "dfadump.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "dfa.h"
#include "spill.h"
#include "utility.h"
using namespace korvan;

namespace {

// A state's identity in the listing: its spill reference (creation index + 1)
// in the pointer format, the same value wherever the state is printed and the
// same from run to run, so listings can be compared.
const void* Identity(const DfaNode* s) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(s->index) + 1); }

// Text gathered for the record log, handed over in pieces that fit one call.
class Listing {
public:
    ~Listing() { Flush(); }
    __attribute__((format(printf, 2, 3))) void Add(const char* format, ...)
    {
        char piece[128];
        va_list args;
        va_start(args, format);
        int n = std::vsnprintf(piece, sizeof piece, format, args);
        va_end(args);
        text_.append(piece, static_cast<size_t>(n));
        if (text_.size() > 900)
            Flush();
    }
    void Flush()
    {
        if (!text_.empty())
            record("%s", text_.c_str());
        text_.clear();
    }

private:
    std::string text_;
};

}  // namespace

const char* CharName(int c)
{
    static char buffer[8];
    if (c < 33 || c > 127)
        std::snprintf(buffer, sizeof buffer, "<%d>", c);
    else
        std::snprintf(buffer, sizeof buffer, "%c", c);
    return buffer;
}

short DumpDfaList()
{
    Listing out;
    out.Add("\nDFA list\n");
    for (DfaNode* s = DfaList; s != nullptr; s = s->next) {
        out.Add("DFA %p: tk=%.3d ", Identity(s), s->token);
        out.Add("L:%d R:%d\t", s->left_anchor, s->right_anchor);
        out.Add("tab=%d\t", s->tab);
        if (s->tab != 0) {
            GetDfaTab(DfaTable, s->tab);
            int column = 1;
            for (int c = 0; c < 256; ++c) {
                if (DfaTable[c] == nullptr)
                    continue;
                if (column % 6 == 0)
                    out.Add("\n                                ");
                ++column;
                out.Add("%s:%p  ", CharName(c), Identity(DfaTable[c]));
            }
        }
        out.Add("\n");
        out.Add("\n");
    }
    out.Add("\n");
    return 0;
}
