// The DFA spill store: the spill file (work file 3), which keeps the
// 256-entry transition table of every processed DFA state as one fixed-size
// record of state references, so that only the state list stays in memory.
#ifndef SCANFORGE_SPILL_H
#define SCANFORGE_SPILL_H

#include <cstdint>

// A spilled table: for each character, the target's reference (a state's
// creation index + 1), 0 where the character has no transition.
using SpillRecord = uint32_t[256];

// Creates (truncates) the spill file `name` for reading and writing; failure
// is "can't open temp file" with the system's reason and code 3.
void OpenSpillFile(const char* name);
void CloseSpillFile();
// Writes record r (at byte r * 1024, little-endian references). A failed
// or a short write is reported with the system's reason and code 3.
void PutSpillRecord(const SpillRecord refs, long r);
// While held (true), records written one after another reach the file in
// runs; releasing the hold (false) writes what is still held. Reading a
// record writes the held run first.
void HoldSpillWrites(bool hold);
// Reads record r back; a failed or short read is code 3 as above.
void GetSpillRecord(SpillRecord refs, long r);

void ResetSpill();

#endif
