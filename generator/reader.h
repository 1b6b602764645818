// The definition-file reader: lines, words, directives and token lines.
#ifndef SCANFORGE_READER_H
#define SCANFORGE_READER_H

void LexBuild();
void LastSegment();

void ResetReader();

#endif
