// The DFA spill store: one 1 KiB record of 256 state references per
// processed state in the spill file. Exposes what spill.h lists; the file
// handle is private.
#include "spill.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "llt_format.h"
#include "support.h"

namespace {

constexpr long kRecordSize = 1024;

int spillFile = -1;

// The byte offset of record r; one positioned call per record reads or
// writes it.
off_t RecordAt(long r) { return static_cast<off_t>(r) * kRecordSize; }

}  // namespace

void OpenSpillFile(const char* name)
{
    CloseSpillFile();
    spillFile = ::open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (spillFile < 0)
        Fatal(3, errno, "can't open temp file %s\n", name);
}

void CloseSpillFile()
{
    if (spillFile >= 0)
        ::close(spillFile);
    spillFile = -1;
}

void PutSpillRecord(const SpillRecord refs, long r)
{
    uint8_t buffer[kRecordSize];
    for (int c = 0; c < 256; ++c)
        llt::Put32(buffer + 4 * c, refs[c]);
    if (::pwrite(spillFile, buffer, kRecordSize, RecordAt(r)) != kRecordSize)
        Fatal(3, errno, "bad write\n");
}

void GetSpillRecord(SpillRecord refs, long r)
{
    uint8_t buffer[kRecordSize];
    if (::pread(spillFile, buffer, kRecordSize, RecordAt(r)) != kRecordSize)
        Fatal(3, errno, "bad read\n");
    for (int c = 0; c < 256; ++c)
        refs[c] = llt::Get32(buffer + 4 * c);
}

void ResetSpill() { CloseSpillFile(); }
