// The DFA spill store: every processed DFA state's transition table, so that
// the readers can take the tables back one at a time. Records written in
// order from record 1 stay in memory as their transitions only, up to a
// bound; the rest go to the spill file (work file 3), one fixed-size record
// of 256 state references each.
#ifndef SCANFORGE_SPILL_H
#define SCANFORGE_SPILL_H

#include <cstddef>
#include <cstdint>

// A spilled table: for each character, the target's reference (a state's
// creation index + 1), 0 where the character has no transition.
using SpillRecord = uint32_t[256];

// One transition of a spilled table: character `c` leads to the state with
// reference `ref` (never 0).
struct SpillTransition {
    uint32_t ref;
    uint8_t c;
};

// How many bytes the records kept in memory may take: records 1, 2, …
// written in this order stay in memory while they fit; from the first one
// that does not (or that comes out of order), every record goes to the file.
// 0 sends every record to the file. Holds for the spill files opened after
// the call; ResetSpill restores the default.
void SetSpillMemory(size_t bytes);
constexpr size_t kDefaultSpillMemory = size_t{64} << 20;

// Creates (truncates) the spill file `name` for reading and writing and
// forgets the records of the last file; failure is "can't open temp file"
// with the system's reason and code 3.
void OpenSpillFile(const char* name);
void CloseSpillFile();
// Stores record r: `count` transitions in ascending character order. A
// record that goes to the file is written at byte r * 1024 as 256
// little-endian references; a failed or short write is reported with the
// system's reason and code 3.
void PutSpillTransitions(const SpillTransition* transitions, int count, long r);
// The same for a whole table.
void PutSpillRecord(const SpillRecord refs, long r);
// While held (true), records written to the file one after another reach it
// in runs; releasing the hold (false) writes what is still held. Reading a
// record writes the held run first.
void HoldSpillWrites(bool hold);
// Record r's transitions in ascending character order; `count` receives how
// many. The array stays valid until the next call of the store. A record
// read from the file that cannot be read whole is code 3 as above.
const SpillTransition* GetSpillTransitions(long r, int& count);
// The same as a whole table.
void GetSpillRecord(SpillRecord refs, long r);

void ResetSpill();

#endif
