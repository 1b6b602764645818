// The three transition encodings of a state's group and the choice among
// them. A state's transitions come in as 256 target state numbers, one per
// character code, 0 where the character has no transition.
#ifndef SCANFORGE_ENCODE_H
#define SCANFORGE_ENCODE_H

// The output area of the generators: type, start, end and size of the group
// built last and its entries. A size above 256 marks an encoding that does
// not fit (it is never chosen).
extern short thistype, thisstart, thisend, thissize;
extern short thisbuffer[256];

// Normal (type 1): one target per character from the lowest to the highest
// character with a transition; an empty table gives size 0.
short GenerateNormal(const short table[256]);
// Pairs (type 2): (character, target) for every character with a transition.
short GeneratePairs(const short table[256]);
// Ranges (type 3): (first character, target) for every run of one target,
// no-transition runs included; end excludes a final no-transition run.
short GenerateRanges(const short table[256]);
// The shortest of the three, ties to the earlier; its header into the four
// references and its entries into `entries`. Returns 0.
short DetermineBest(const short table[256], short* type, short* start, short* end, short* size,
                    short entries[256]);

#endif
