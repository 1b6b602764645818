// The DFA spill store: the records kept in memory as transitions, and past
// them one 1 KiB record of 256 state references per state in the spill
// file. Exposes what spill.h lists; the records and the file handle are
// private.
#include "spill.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "llt_format.h"
#include "support.h"

namespace {

constexpr long kRecordSize = 1024;

int spillFile = -1;

// ---- records in memory ------------------------------------------------------

// Record r (1 ≤ r ≤ kept.size()) is kept[r - 1]: its transitions at
// transitions[first .. first + count). A record written again points at its
// new transitions; the old ones stay unused until the file is reopened.
struct KeptRecord {
    uint32_t first;
    uint32_t count;
};
std::vector<KeptRecord> kept;
std::vector<SpillTransition> transitions;
size_t memoryBound = kDefaultSpillMemory;  // the setting for files opened later
size_t memoryLeft = 0;                     // what the open file's records may still take
bool memoryClosed = false;                 // a record went to the file: later ones follow it

bool Kept(long r) { return r >= 1 && static_cast<size_t>(r) <= kept.size(); }

size_t Cost(int count) { return sizeof(KeptRecord) + sizeof(SpillTransition) * static_cast<size_t>(count); }

// Keeps record r in memory if it is kept already or is the next one and
// fits; false sends it to the file.
bool Keep(const SpillTransition* t, int count, long r)
{
    const bool next = !memoryClosed && r == static_cast<long>(kept.size()) + 1;
    if (!Kept(r) && !next) {
        memoryClosed = true;
        return false;
    }
    if (Cost(count) > memoryLeft || transitions.size() + static_cast<size_t>(count) > UINT32_MAX) {
        memoryClosed = true;
        return false;
    }
    memoryLeft -= Cost(count);
    KeptRecord record{static_cast<uint32_t>(transitions.size()), static_cast<uint32_t>(count)};
    transitions.insert(transitions.end(), t, t + count);
    if (next)
        kept.push_back(record);
    else
        kept[static_cast<size_t>(r - 1)] = record;
    return true;
}

void ForgetKept()
{
    kept.clear();
    transitions.clear();
    memoryLeft = memoryBound;
    memoryClosed = false;
}

// ---- records in the file ----------------------------------------------------

// Readers walk the records in order, so a read fetches a run of records at
// once; the run is dropped whenever the file changes or closes.
constexpr long kReadRun = 64;
std::vector<uint8_t> readRun;
long runFirst = 0;
long runCount = 0;

void DropReadRun() { runCount = 0; }

// While writes are held, consecutive records gather here and go to the file
// in one call when the run is full, breaks, or is read, and when the hold ends.
constexpr long kWriteRun = 64;
bool holdWrites = false;
std::vector<uint8_t> writeRun;
long heldFirst = 0;
long heldCount = 0;

// The transitions of the record last read from the file.
std::vector<SpillTransition> decoded;

// The byte offset of record r; one positioned call writes a record, one
// reads a run of them.
off_t RecordAt(long r) { return static_cast<off_t>(r) * kRecordSize; }

void FlushHeldWrites()
{
    if (heldCount == 0)
        return;
    const size_t bytes = static_cast<size_t>(heldCount) * kRecordSize;
    heldCount = 0;
    if (::pwrite(spillFile, writeRun.data(), bytes, RecordAt(heldFirst)) != static_cast<ssize_t>(bytes))
        Fatal(3, errno, "bad write\n");
}

void Encode(uint8_t* buffer, const SpillTransition* t, int count)
{
    std::memset(buffer, 0, kRecordSize);
    for (int i = 0; i < count; ++i)
        llt::Put32(buffer + 4 * t[i].c, t[i].ref);
}

void WriteToFile(const SpillTransition* t, int count, long r)
{
    if (holdWrites) {
        if (heldCount == kWriteRun || (heldCount != 0 && r != heldFirst + heldCount))
            FlushHeldWrites();
        writeRun.resize(kWriteRun * kRecordSize);
        if (heldCount == 0)
            heldFirst = r;
        Encode(writeRun.data() + heldCount * kRecordSize, t, count);
        ++heldCount;
        return;
    }
    uint8_t buffer[kRecordSize];
    Encode(buffer, t, count);
    if (::pwrite(spillFile, buffer, kRecordSize, RecordAt(r)) != kRecordSize)
        Fatal(3, errno, "bad write\n");
}

const uint8_t* ReadFromFile(long r)
{
    FlushHeldWrites();
    if (r < runFirst || r >= runFirst + runCount) {
        readRun.resize(kReadRun * kRecordSize);
        runCount = 0;
        ssize_t got = ::pread(spillFile, readRun.data(), readRun.size(), RecordAt(r));
        if (got < kRecordSize)
            Fatal(3, errno, "bad read\n");
        runFirst = r;
        runCount = got / kRecordSize;
    }
    return readRun.data() + (r - runFirst) * kRecordSize;
}

}  // namespace

void SetSpillMemory(size_t bytes) { memoryBound = bytes; }

void OpenSpillFile(const char* name)
{
    CloseSpillFile();
    spillFile = ::open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (spillFile < 0)
        Fatal(3, errno, "can't open temp file %s\n", name);
}

void CloseSpillFile()
{
    DropReadRun();
    ForgetKept();
    heldCount = 0;  // a run still held belongs to a construction that failed
    holdWrites = false;
    if (spillFile >= 0)
        ::close(spillFile);
    spillFile = -1;
}

void HoldSpillWrites(bool hold)
{
    if (!hold)
        FlushHeldWrites();
    holdWrites = hold;
}

void PutSpillTransitions(const SpillTransition* t, int count, long r)
{
    if (Keep(t, count, r))
        return;
    DropReadRun();
    WriteToFile(t, count, r);
}

void PutSpillRecord(const SpillRecord refs, long r)
{
    SpillTransition t[256];
    int count = 0;
    for (int c = 0; c < 256; ++c)
        if (refs[c] != 0)
            t[count++] = {refs[c], static_cast<uint8_t>(c)};
    PutSpillTransitions(t, count, r);
}

const SpillTransition* GetSpillTransitions(long r, int& count)
{
    if (Kept(r)) {
        const KeptRecord& k = kept[static_cast<size_t>(r - 1)];
        count = static_cast<int>(k.count);
        return transitions.data() + k.first;
    }
    const uint8_t* buffer = ReadFromFile(r);
    decoded.clear();
    for (int c = 0; c < 256; ++c)
        if (uint32_t ref = llt::Get32(buffer + 4 * c); ref != 0)
            decoded.push_back({ref, static_cast<uint8_t>(c)});
    count = static_cast<int>(decoded.size());
    return decoded.data();
}

void GetSpillRecord(SpillRecord refs, long r)
{
    int count = 0;
    const SpillTransition* t = GetSpillTransitions(r, count);
    std::fill(refs, refs + 256, 0u);
    for (int i = 0; i < count; ++i)
        refs[t[i].c] = t[i].ref;
}

void ResetSpill()
{
    CloseSpillFile();
    memoryBound = kDefaultSpillMemory;
    std::vector<KeptRecord>().swap(kept);
    std::vector<SpillTransition>().swap(transitions);
    std::vector<SpillTransition>().swap(decoded);
    std::vector<uint8_t>().swap(readRun);
    std::vector<uint8_t>().swap(writeRun);
}
