// The static table header <prefix>tab.h: the transition array, the node array
// and the LEXOBJECT of one section as C source. Group positions travel from the
// first pass to the second through the pointer file (work file 5).
#include <cstdint>
#include <string>
#include <vector>

#include "dfa.h"
#include "encode.h"
#include "settings.h"
#include "spill.h"
#include "writers.h"

namespace {

// First pass: every spill record's group, in record order. Returns the number
// of elements written after element 0.
long WriteGroups(FILE* out, FILE* ptr)
{
    short type, start, end, size;
    short entries[256];
    PutPointerSlot(ptr, 0);
    long running = 1, total = 0;
    for (long r = 1; r < loopctr; ++r) {
        GetDfaTab(DfaTable, r);
        PutPointerSlot(ptr, static_cast<int32_t>(running));
        if (!HasTransitions(DfaTable))
            continue;
        DetermineBest(DfaTable, &type, &start, &end, &size, entries);
        std::fprintf(out, "\n\t/* %ld */\t", running);
        std::fprintf(out, "\t\t%5d, %5d, %5d, %5d,", type, start, end, size);
        running += 4 + size;
        total += 4 + size;
        for (int i = 0; i < size; ++i) {
            if (i % 8 == 0)
                std::fputs("\n\t\t", out);
            std::fprintf(out, "%5d, ", entries[i]);
        }
        std::fputs("\n", out);
    }
    return total;
}

// Second pass: one node row per state, named by the macros of <prefix>def.h.
// Returns the number of states.
int WriteNodes(FILE* out, FILE* names, FILE* ptr)
{
    size_t recordSize = NameRecordSize();
    std::vector<char> name(recordSize + 1, '\0');
    int m = 0;
    for (DfaNode* s = DfaList; s != nullptr; s = s->next) {
        ++m;
        GetDfaTab(DfaTable, s->tab);
        if (!HasTransitions(DfaTable))
            s->tab = 0;
        const char* text = "0";
        if (s->token != 0) {
            long k = static_cast<long>(s->token) - TokenBase + 1;
            std::fseek(names, k * static_cast<long>(recordSize), SEEK_SET);
            if (std::fread(name.data(), 1, recordSize, names) == 0)
                name[0] = '\0';
            text = name.data();
        }
        std::fprintf(out, "{\t%-20s,", text);
        std::fprintf(out, "\t%d,\t%d,\t", s->left_anchor, s->right_anchor);
        if (s->tab != 0)
            std::fprintf(out, "%6ld\t},", static_cast<long>(GetPointerSlot(ptr, s->tab)));
        else
            std::fputs("     0\t},", out);
        std::fprintf(out, "\t/* %d */\n", m);
    }
    return m;
}

}  // namespace

void WriteStaticTable()
{
    std::string outName = std::string(OutputPrefix) + "tab.h";
    WriterFile out(std::fopen(outName.c_str(), "w"));
    if (!out)
        OpenFailure("Can't open outfile %s\n", outName.c_str());
    WriterFile names(std::fopen(workfilename[WF_NAMEFILE], "rb"));
    if (!names)
        OpenFailure("Can't open namefile %s\n", workfilename[WF_NAMEFILE]);
    WriterFile ptr(CreatePointerFile(workfilename[WF_PTRFILE]));
    if (!ptr)
        OpenFailure("Can't open ptrfile %s\n", workfilename[WF_PTRFILE]);

    const char* stat = MakeStatic ? "static " : "";
    const char* id = PrefixBaseName();
    FILE* f = out.get();
    WriteGeneratedHeader(f);
    std::fputs("\n#ifndef KORVAN_DONE\n\n\t#include \"KORVAN.H\"\n\n#endif\n\n", f);
    std::fputs("\n/* type,start,end,size */\n\n", f);
    std::fprintf(f, "%s%s %s_tab[]\t= {\t%d,", stat, "short", id, 1);
    long total = WriteGroups(f, ptr.get());
    CheckWritten(ptr.get(), "Can't write ptrfile %s\n", workfilename[WF_PTRFILE]);
    std::fputs("0 };\n\n", f);

    std::fprintf(f, "%sLEXNODE %sTable[] = {\n", stat, id);
    std::fputs("{\t0,0,0,0\t},\t/* zero dfa - invalid */\n", f);
    int states = WriteNodes(f, names.get(), ptr.get());
    std::fputs("{\t0,0,0,0\t} };\n\n", f);

    int nodes = states + 2;
    long bytes = 2 * total + 6L * nodes;
    std::fprintf(f, "/* %d nodes, %ld bytes total table size */\n\n", nodes, bytes);
    std::fprintf(f, "%sLEXOBJECT %sObject = {\t%sTable,%s_tab,%d,%d,%d\t};\n\n", stat, id, id, id,
                 DfaList != nullptr ? DfaList->number : 1, TokenBase, CaseSensitive);
    CheckWritten(f, "Can't write outfile %s\n", outName.c_str());
}
