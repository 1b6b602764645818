// The DFA spill store: one 1 KiB record of 256 state references per
// processed state in the spill file. Exposes what spill.h lists; the file
// handle is private.
#include "spill.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "llt_format.h"
#include "support.h"

namespace {

constexpr long kRecordSize = 1024;

int spillFile = -1;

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

}  // namespace

void OpenSpillFile(const char* name)
{
    CloseSpillFile();
    DropReadRun();
    spillFile = ::open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (spillFile < 0)
        Fatal(3, errno, "can't open temp file %s\n", name);
}

void CloseSpillFile()
{
    DropReadRun();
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

void PutSpillRecord(const SpillRecord refs, long r)
{
    DropReadRun();
    if (holdWrites) {
        if (heldCount == kWriteRun || (heldCount != 0 && r != heldFirst + heldCount))
            FlushHeldWrites();
        writeRun.resize(kWriteRun * kRecordSize);
        if (heldCount == 0)
            heldFirst = r;
        uint8_t* buffer = writeRun.data() + heldCount * kRecordSize;
        for (int c = 0; c < 256; ++c)
            llt::Put32(buffer + 4 * c, refs[c]);
        ++heldCount;
        return;
    }
    uint8_t buffer[kRecordSize];
    for (int c = 0; c < 256; ++c)
        llt::Put32(buffer + 4 * c, refs[c]);
    if (::pwrite(spillFile, buffer, kRecordSize, RecordAt(r)) != kRecordSize)
        Fatal(3, errno, "bad write\n");
}

void GetSpillRecord(SpillRecord refs, long r)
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
    const uint8_t* buffer = readRun.data() + (r - runFirst) * kRecordSize;
    for (int c = 0; c < 256; ++c)
        refs[c] = llt::Get32(buffer + 4 * c);
}

void ResetSpill()
{
    CloseSpillFile();
    std::vector<uint8_t>().swap(readRun);
    std::vector<uint8_t>().swap(writeRun);
}
