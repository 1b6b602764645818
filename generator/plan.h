// The output plan of one section: the one place that decides which writers
// run, in which order, under which file names, and what the "Created" trace
// announces.
#ifndef SCANFORGE_PLAN_H
#define SCANFORGE_PLAN_H

#include <string>
#include <vector>

#include "options.h"

enum class OutputKind { TokenDefines, LoadableTable, StaticTable, FlagTable, TextTable };

struct PlannedOutput {
    OutputKind kind;
    std::string file;  // the file the writer produces
};

struct OutputPlan {
    std::vector<PlannedOutput> outputs;  // in the order the writers run
};

// <prefix>def.h always; then <prefix>.LLT for a loadable table, otherwise
// <prefix>tab.h followed by <prefix>flg.h and <prefix>txt.h when their
// tables are on.
OutputPlan PlanOutputs(const SectionOptions& options);

// The Verbose trace of a finished section on the standard output stream:
// "LEX:\tCreated <file>" for the first output, "\tCreated <file>" for the
// others, then an empty line.
void TraceCreated(const OutputPlan& plan);

#endif
