// The output plan of one section and its trace. Exposes PlanOutputs and
// TraceCreated (plan.h).
#include "plan.h"

#include <cstdio>

// Turns the frozen options into an ordered list of file names, prefix plus suffix ("gen/Lex" gives
// "gen/Lexdef.h"), which the trace then prints in the same order.
OutputPlan PlanOutputs(const SectionOptions& options)
{
    OutputPlan plan;
    auto add = [&](OutputKind kind, const char* suffix) { plan.outputs.push_back({kind, options.prefix + suffix}); };
    add(OutputKind::TokenDefines, "def.h");
    // No separate flag or text file here: the .LLT file carries both blocks itself.
    if (options.loadable) {
        add(OutputKind::LoadableTable, ".LLT");
    } else {
        add(OutputKind::StaticTable, "tab.h");
        if (options.flagTable)
            add(OutputKind::FlagTable, "flg.h");
        if (options.textTable)
            add(OutputKind::TextTable, "txt.h");
    }
    return plan;
}

void TraceCreated(const OutputPlan& plan)
{
    const char* lead = "LEX:\t";
    for (const PlannedOutput& out : plan.outputs) {
        std::printf("%sCreated %s\n", lead, out.file.c_str());
        // The def.h entry is always first, so it alone takes the label.
        lead = "\t";
    }
    std::printf("\n");
}
