// The build of a definition file, section by section: LexBuild runs the
// pipeline once per table section (see section.cpp for the recipe).
#ifndef SCANFORGE_SECTION_H
#define SCANFORGE_SECTION_H

// Reads and processes the whole file named by InputFileName; returns at its
// end. Every failure is raised through DoError with its code.
void LexBuild();
// Ends the running section: builds and writes its outputs when it defined a
// token, and moves TokenBase past its last token; returns the new TokenBase.
short FinishThisNFA();

#endif
