// The build of a definition file, section by section: LexBuild runs the
// pipeline once per table section (see section.cpp for the recipe).
#ifndef SCANFORGE_SECTION_H
#define SCANFORGE_SECTION_H

#include <functional>
#include <string>
#include <vector>

#include "compiled_table.h"
#include "dfa.h"
#include "options.h"

// Reads and processes the whole file named by InputFileName; returns at its
// end. Every failure is raised through DoError with its code.
void LexBuild();
// Ends the running section: builds and writes its outputs when it defined a
// token, and moves TokenBase past its last token; returns the new TokenBase.
short FinishThisNFA();

// What a program that runs the generator in-process (a companion command)
// sees of each section with tokens: the section after its DFA and compiled
// table are built, before its outputs are written.
struct SectionView {
    const SectionOptions& options;
    const DfaStates& states;  // transitions readable with GetDfaTab during the call
    const CompiledTable& table;
    const std::vector<std::string>& names;  // names[k]: token options.tokenBase + k
};
// Looks at a section and says whether its outputs are written (true) or the
// section writes nothing. It must not raise.
using SectionWatcher = std::function<bool(const SectionView&)>;
// Installs the watcher of the sections that follow, in this run and the next
// ones, until it is replaced; an empty one removes it.
void WatchSections(SectionWatcher watcher);

#endif
