// The pipeline of one table section, read top to bottom: read the section
// (each token line compiled into the section's NFA as it is read), NFA to
// DFA, the encodings into the compiled table, the output plan, the writers.
// Exposes LexBuild and FinishThisNFA (section.h); the stages live in their
// own files and hand each other values.
#include "section.h"

#include <cstdio>
#include <utility>

#include "checks.h"
#include "compiled_table.h"
#include "dfa.h"
#include "dfadump.h"
#include "expression.h"
#include "section_nfa.h"
#include "nfastack.h"
#include "options.h"
#include "plan.h"
#include "reader.h"
#include "settings.h"
#include "spill.h"
#include "support.h"
#include "workfiles.h"
#include "writers.h"

namespace {

SectionWatcher watcher;

// The section's token names in number order, from the token file.
std::vector<std::string> SectionNames(const SectionOptions& options)
{
    std::vector<std::string> names;
    WriterFile in(std::fopen(options.workfiles[WF_NAME].c_str(), "r"));
    std::string name;
    while (in && ReadWorkLine(in.get(), name))
        names.push_back(name);
    return names;
}

// What a section holds while its outputs are built, released however the
// section ends; a section that does not end well takes the outputs it has
// completed with it, so its outputs are all there or none is.
struct SectionResources {
    DfaStates states;
    ~SectionResources()
    {
        DiscardSectionOutputs();
        FreeDFAarea(states);
        CloseSpillFile();
    }
};

void Write(const PlannedOutput& out, const SectionOptions& options, const CompiledTable& table)
{
    switch (out.kind) {
    case OutputKind::TokenDefines: WriteTokenDefines(options, out.file); break;
    case OutputKind::LoadableTable: WriteLoadableTable(options, out.file, table); break;
    case OutputKind::StaticTable: WriteStaticTable(options, out.file, table); break;
    case OutputKind::FlagTable: WriteFlagTable(options, out.file); break;
    case OutputKind::TextTable: WriteTextTable(options, out.file); break;
    }
}

// Reads one section up to its end (a %START line or the end of the file),
// builds and writes it, and returns how it ended.
ReaderItem BuildSection()
{
    InitNFA();
    ForgetNames();
    ReaderItem item = ReadItem();
    for (;; item = ReadItem()) {
        if (item.kind == ItemKind::Token) {
            BuildLexItem(item.token.name, item.token.flags, item.token.text, item.token.expression);
            CheckTokenLine(item.token.name, static_cast<short>(TokenMax - 1));
        } else if (item.kind == ItemKind::Define) {
            const DefineLine& d = item.define;
            DefineName(d.name.c_str(), d.nameColumn, d.body.c_str(), d.bodyColumn);
        } else {
            break;
        }
    }
    FinishThisNFA();
    FreeNFAarea();
    return item;
}

}  // namespace

short FinishThisNFA()
{
    // The writers read the token files by name: they must be complete first.
    CloseTokenFiles();
    NfaFragment nfa = SectionNfa();
    if (nfa.first == nullptr) {
        CheckEmptySection();
        return TokenBase;  // no token: the section writes nothing
    }
    TokenMax = static_cast<short>(TokenMax - 1);
    const SectionOptions options = FreezeOptions();
    if (options.debugging) {
        std::printf("LEX:\tdump nfa list\n");
        LexDumpNFA(nfa.first, nfa.last);
    }
    if (options.verbose)
        std::printf("LEX:\tcollapse nfa\n");

    // NFA to DFA: the state list, each state's transitions in the spill store.
    SectionResources held;
    OpenSpillFile(options.workfiles[WF_TEMP].c_str());
    held.states = LexCollapse(nfa.first);
    const DfaStates& states = held.states;
    CheckSection(options, states);
    if (options.debugging) {
        record("number of dfa's: %d\n", static_cast<int>(states.byIndex.size()));
        record("loopctr: %d\n", states.records + 1);
    }

    // The encodings: every state's group and the node rows, or the wide
    // table when the 16-bit format cannot hold them.
    const CompiledTable table = EncodeTable(states, options.loadable);

    // A watcher may keep the section from writing anything.
    bool write = true;
    if (watcher) {
        const std::vector<std::string> names = SectionNames(options);
        write = watcher(SectionView{options, states, table, names});
    }

    // The plan decides which writers run; they run in its order.
    const OutputPlan plan = write ? PlanOutputs(options) : OutputPlan{};
    for (const PlannedOutput& out : plan.outputs)
        Write(out, options, table);
    if (options.debugging)
        DumpDfaList(states);

    CloseSpillFile();
    RemoveWorkFiles();
    KeepSectionOutputs();
    if (options.verbose && write)
        TraceCreated(plan);
    TokenBase = static_cast<short>(options.tokenMax + 1);
    return TokenBase;
}

void LexBuild()
{
    if (Verbose)
        std::printf("LEX:\tbuild from file\n");
    OpenDefinition();
    for (ReaderItem end = BuildSection(); end.kind == ItemKind::Start; end = BuildSection()) {
        StartSection(end.prefix);
        CheckSectionStart();
    }
    CheckDefinitionEnd();
    if (DebuggingMode) {
        record("after FreeAllResources\n");
        ShowHeap();
        long paras = GetFreeParas();
        record("free mem=%ld paras, = %ld\n", paras, paras * 16);
    }
}

void WatchSections(SectionWatcher w) { watcher = std::move(w); }
