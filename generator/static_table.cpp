// The static table header <prefix>tab.h: the compiled table of one section
// as C source (the transition array, the node array and the LEXOBJECT; or
// the wide table's words and its LEXOBJECT). Exposes WriteStaticTable
// (writers.h).
#include <charconv>
#include <cstdio>
#include <string>

#include "support.h"
#include "workfiles.h"
#include "writers.h"

namespace {

// The transition array after element 0: one commented group per state with
// transitions, its entries eight to a line.
void WriteGroups(std::FILE* out, const CompiledTable& table)
{
    for (const TableGroup& g : table.groups) {
        std::fprintf(out, "\n\t/* %ld */\t", static_cast<long>(g.at));
        std::fprintf(out, "\t\t%5d, %5d, %5d, %5d,", g.type, g.start, g.end, g.size);
        const short* entries = table.elements.data() + g.at + 4;
        for (int i = 0; i < g.size; ++i) {
            if (i % 8 == 0)
                std::fputs("\n\t\t", out);
            std::fprintf(out, "%5d, ", entries[i]);
        }
        std::fputs("\n", out);
    }
}

// One node row per state, named by the macros of <prefix>def.h: the name of
// token t is name-file record t - TokenBase + 1.
void WriteNodes(std::FILE* out, std::FILE* names, const SectionOptions& options, const CompiledTable& table)
{
    char name[kNameRecordSize + 1];
    int m = 0;
    for (const TableRow& row : table.rows) {
        ++m;
        const char* text = "0";
        if (row.token != 0) {
            long k = static_cast<long>(row.token) - options.tokenBase + 1;
            std::fill(std::begin(name), std::end(name), '\0');
            std::fseek(names, k * static_cast<long>(kNameRecordSize), SEEK_SET);
            if (std::fread(name, 1, kNameRecordSize, names) == 0)
                name[0] = '\0';
            text = name;
        }
        std::fprintf(out, "{\t%-20s,", text);
        std::fprintf(out, "\t%d,\t%d,\t", row.left ? 1 : 0, row.right ? 1 : 0);
        if (row.start != 0)
            std::fprintf(out, "%6ld\t},", static_cast<long>(row.start));
        else
            std::fputs("     0\t},", out);
        std::fprintf(out, "\t/* %d */\n", m);
    }
}

// A wide table: its words, eight to a line, and an object without a node
// array, which is what marks it wide.
void WriteWide(std::FILE* f, const SectionOptions& options, const CompiledTable& table)
{
    const char* stat = options.makeStatic ? "static " : "";
    const char* id = options.identifier.c_str();
    std::fputs("\n/* wide table: magic, states, classes, slots; the byte classes; token and\n"
               "   anchors, comb base of every state; the comb (class << 24 | target) */\n\n",
               f);
    std::fprintf(f, "%sunsigned int %s_wide[] = {", stat, id);
    // Lines are formatted by hand: a wide table has millions of words.
    char line[2 + 8 * 11];
    for (size_t i = 0; i < table.wide.size(); i += 8) {
        char* p = line;
        *p++ = '\n';
        *p++ = '\t';
        for (size_t k = i; k < i + 8 && k < table.wide.size(); ++k) {
            p = std::to_chars(p, line + sizeof line, table.wide[k]).ptr;
            *p++ = ',';
        }
        std::fwrite(line, 1, static_cast<size_t>(p - line), f);
    }
    std::fputs("\n};\n\n", f);
    std::fprintf(f, "/* %lu states, %lu bytes total table size */\n\n", static_cast<unsigned long>(table.states),
                 static_cast<unsigned long>(4 * table.wide.size()));
    std::fprintf(f, "%sLEXOBJECT %sObject = {\t0,(short *)%s_wide,%d,%d,%d\t};\n\n", stat, id, id,
                 table.firstLex, options.tokenBase, options.caseSensitive ? 1 : 0);
}

}  // namespace

void WriteStaticTable(const SectionOptions& options, const std::string& file, const CompiledTable& table)
{
    OutputFile out;
    out.OpenOrFail(file, "w");
    if (table.isWide) {
        std::FILE* f = out.get();
        WriteGeneratedHeader(f);
        std::fputs("\n#ifndef KORVAN_DONE\n\n\t#include \"KORVAN.H\"\n\n#endif\n\n", f);
        WriteWide(f, options, table);
        out.Finish();
        return;
    }
    const char* nameFile = options.workfiles[WF_NAMEFILE].c_str();
    WriterFile names(std::fopen(nameFile, "rb"));
    if (!names)
        Fatal(3, errno, "Can't open namefile %s\n", nameFile);

    const char* stat = options.makeStatic ? "static " : "";
    const char* id = options.identifier.c_str();
    std::FILE* f = out.get();
    WriteGeneratedHeader(f);
    std::fputs("\n#ifndef KORVAN_DONE\n\n\t#include \"KORVAN.H\"\n\n#endif\n\n", f);
    std::fputs("\n/* type,start,end,size */\n\n", f);
    std::fprintf(f, "%s%s %s_tab[]\t= {\t%d,", stat, "short", id, table.elements[0]);
    WriteGroups(f, table);
    std::fputs("0 };\n\n", f);

    std::fprintf(f, "%sLEXNODE %sTable[] = {\n", stat, id);
    std::fputs("{\t0,0,0,0\t},\t/* zero dfa - invalid */\n", f);
    WriteNodes(f, names.get(), options, table);
    std::fputs("{\t0,0,0,0\t} };\n\n", f);

    int nodes = static_cast<int>(table.rows.size()) + 2;
    long bytes = 2 * static_cast<long>(table.elements.size() - 1) + 6L * nodes;
    std::fprintf(f, "/* %d nodes, %ld bytes total table size */\n\n", nodes, bytes);
    std::fprintf(f, "%sLEXOBJECT %sObject = {\t%sTable,%s_tab,%d,%d,%d\t};\n\n", stat, id, id, id,
                 table.firstLex, options.tokenBase, options.caseSensitive ? 1 : 0);
    out.Finish();
}
