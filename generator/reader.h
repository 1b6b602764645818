// The definition-file reader: reads the file line by line, applies the
// directives and hands every token line to the NFA builder.
#ifndef SCANFORGE_READER_H
#define SCANFORGE_READER_H

// Reads and processes the whole file named by InputFileName, section by
// section; returns at its end.
void LexBuild();
// The rest of the current line, trailing white space removed (a backslash
// keeps the white space after it): the expression of a token line.
void LastSegment();

// Returns the module to its program-start state, releasing what it holds.
void ResetReader();

#endif
