// Memory and strings with one program-wide out-of-memory policy, the heap
// report and check over this module's own blocks, and the fault-injection knob.
#include "utility.h"
#include "utility_internal.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lock.h"

namespace korvan {

namespace {

constexpr uint32_t kLiveMagic = 0x4B4F524Du;  // marks a header of a live block

// Every block is preceded by this header. The blocks form one doubly linked
// list in allocation order, which is what the heap report walks.
struct alignas(16) Header {
    Header* prev;
    Header* next;
    size_t capacity;  // usable bytes behind the header
    uint32_t magic;
};

// The block list is shared by every thread that allocates; one lock
// guards it (the system allocator locks as well, so it adds little), held
// once for each allocation or free (a resize takes it twice: the block
// leaves the list and comes back). The failure policy is set once and read
// on failures.
constinit Lock listLock;
Header* first = nullptr;
Header* last = nullptr;
size_t liveBlocks = 0;

std::atomic<short> failureMode{0};
std::atomic<short> failureCode{0};
// What mode 2 raises the code with (DoError, set by MemInit).
std::atomic<void (*)(short)> failureRaise{nullptr};

// The fault-injection knob: counted without the lock, so that a request
// holds it only to link its block.
std::atomic<long> failAt{0};    // request number that fails; 0 = never
std::atomic<long> requests{0};  // requests since the last MemFailAt

Header* HeaderOf(const void* block)
{
    return reinterpret_cast<Header*>(const_cast<char*>(static_cast<const char*>(block)) - sizeof(Header));
}

void* BlockOf(Header* h) { return reinterpret_cast<char*>(h) + sizeof(Header); }

void Link(Header* h)
{
    LockHold hold(listLock);
    h->prev = last;
    h->next = nullptr;
    if (last != nullptr)
        last->next = h;
    else
        first = h;
    last = h;
    ++liveBlocks;
}

// Takes a block off the list (listLock held).
void UnlinkHeld(Header* h)
{
    (h->prev != nullptr ? h->prev->next : first) = h->next;
    (h->next != nullptr ? h->next->prev : last) = h->prev;
    --liveBlocks;
}

void Unlink(Header* h)
{
    LockHold hold(listLock);
    UnlinkHeld(h);
}

// Gives an unlinked block back to the system.
void Release(Header* h)
{
    h->magic = 0;
    std::free(h);
}

// The usable capacity recorded for a request: rounded up to an even size.
size_t Rounded(size_t size) { return size + (size & 1u); }

// One counted request to the system allocator; nullptr when it (or the
// fault-injection knob) says no.
bool InjectedFailure()
{
    long n = requests.fetch_add(1, std::memory_order_relaxed) + 1;
    // Only the request that reaches the number fails, and only once.
    return failAt.load(std::memory_order_relaxed) == n &&
           failAt.compare_exchange_strong(n, 0, std::memory_order_relaxed);
}

// Applies the failure policy; returns only in the return-null mode.
void* Fail()
{
    if (failureMode == 1)
        MemFatal();
    if (failureMode == 2) {
        if (void (*raise)(short) = failureRaise.load())
            raise(failureCode);
    }
    return nullptr;
}

void* RawAllocate(size_t size, bool zero)
{
    if (size > (SIZE_MAX - sizeof(Header)) / 2 || InjectedFailure())
        return Fail();
    size_t cap = Rounded(size);
    auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + cap));
    if (h == nullptr)
        return Fail();
    h->capacity = cap;
    h->magic = kLiveMagic;
    Link(h);
    if (zero)
        std::memset(BlockOf(h), 0, cap);
    return BlockOf(h);
}

// Resizes a live block; the block may move. Keeps the list intact.
void* RawResize(void* block, size_t size)
{
    if (block == nullptr)
        return RawAllocate(size, true);
    if (size > (SIZE_MAX - sizeof(Header)) / 2 || InjectedFailure())
        return Fail();
    Header* h = HeaderOf(block);
    size_t cap = Rounded(size);
    Unlink(h);
    auto* moved = static_cast<Header*>(std::realloc(h, sizeof(Header) + cap));
    if (moved == nullptr) {
        Link(h);  // unchanged block goes back on the list (at its end)
        return Fail();
    }
    moved->capacity = cap;
    Link(moved);
    return BlockOf(moved);
}

}  // namespace

void MemSetPolicy(short mode, short code, void (*raise)(short))
{
    failureRaise = raise;
    failureCode = code;
    failureMode = mode;
}

void* allocate(size_t size) { return RawAllocate(size, true); }

void* allocateUnfilled(size_t size) { return RawAllocate(size, false); }

void* callocate(size_t count, size_t size)
{
    if (size != 0 && count > SIZE_MAX / size)
        return Fail();
    return RawAllocate(count * size, true);
}

void* reallocate(void* block, size_t size) { return RawResize(block, size); }

void* recallocate(void* block, size_t count, size_t size)
{
    size_t rounded = size + ((4 - size % 4) % 4);
    if (rounded != 0 && count > SIZE_MAX / rounded)
        return Fail();
    size_t total = count * rounded;
    size_t oldCap = MemCapacity(block);
    void* grown = block == nullptr ? RawAllocate(total, false) : RawResize(block, total);
    if (grown == nullptr)
        return nullptr;
    size_t cap = MemCapacity(grown);
    if (cap > oldCap)
        std::memset(static_cast<char*>(grown) + oldCap, 0, cap - oldCap);
    return grown;
}

void FreeMem(void* block)
{
    if (block == nullptr)
        return;
    Header* h = HeaderOf(block);
    Unlink(h);
    Release(h);
}

void FreeMemPair(void* one, void* other)
{
    if (one == nullptr || other == nullptr) {
        FreeMem(one != nullptr ? one : other);
        return;
    }
    Header* a = HeaderOf(one);
    Header* b = HeaderOf(other);
    {
        LockHold hold(listLock);
        UnlinkHeld(a);
        UnlinkHeld(b);
    }
    Release(a);
    Release(b);
}

size_t StrBlockSize(size_t n) { return n + 3 - (n % 4); }

size_t MemCapacity(const void* block) { return block == nullptr ? 0 : HeaderOf(block)->capacity; }

size_t MemBlockCount()
{
    LockHold hold(listLock);
    return liveBlocks;
}

char* StrAssign(const char* s)
{
    if (s == nullptr)
        return nullptr;
    size_t n = std::strlen(s) + 1;
    auto* p = static_cast<char*>(RawAllocate(StrBlockSize(n), false));
    if (p != nullptr)
        std::memcpy(p, s, n);
    return p;
}

char* StrAssignInto(char* dst, const char* src)
{
    if (dst == nullptr)
        return StrAssign(src);
    if (MemCapacity(dst) > std::strlen(src)) {
        std::memmove(dst, src, std::strlen(src) + 1);
        return dst;
    }
    return StrReassign(dst, src);
}

char* StrReassign(char* p, const char* src)
{
    if (src == nullptr)
        return p;
    size_t n = std::strlen(src) + 1;
    auto* q = static_cast<char*>(p == nullptr ? RawAllocate(StrBlockSize(n), false)
                                              : RawResize(p, StrBlockSize(n)));
    if (q == nullptr)
        return nullptr;  // return-null mode: p stays allocated and unchanged
    // When src is the block itself its text is already in the resized block
    // (the resize keeps the contents), even if the block moved; copying from
    // src would then read the freed old block.
    if (src != p)
        std::memmove(q, src, n);
    return q;
}

char* StrConcat(char* a, const char* b)
{
    size_t la = std::strlen(a), lb = std::strlen(b);
    auto* q = static_cast<char*>(reallocate(a, la + lb + 1));
    if (q == nullptr)
        return nullptr;
    std::memcpy(q + la, b, lb + 1);
    return q;
}

char* StrnAssign(const char* s, short n)
{
    if (s == nullptr)
        return nullptr;
    size_t len = std::strlen(s);
    size_t m = n < 0 ? 0 : (static_cast<size_t>(n) < len ? static_cast<size_t>(n) : len);
    auto* p = static_cast<char*>(RawAllocate(StrBlockSize(m + 1), false));
    if (p == nullptr)
        return nullptr;
    std::memcpy(p, s, m);
    p[m] = '\0';
    return p;
}

void MemFatal()
{
    std::fputs("Out of memory\n", stderr);
    ShowHeap();
    EndProgram(failureCode);
}

namespace {

// How a walk over the module's blocks ended.
enum class Walk { End, Empty, BadPointer, BadBegin, BadNode };

// Visits every live block in allocation order, stopping at the first sign of
// damage: a header whose mark is gone (a stray write or a block freed behind
// the module's back), a link that does not point back, a misaligned header,
// or list ends that disagree.
template <typename Visit>
Walk WalkHeap(Visit visit)
{
    LockHold hold(listLock);
    if (first == nullptr)
        return last == nullptr ? Walk::Empty : Walk::BadBegin;
    if (first->prev != nullptr)
        return Walk::BadBegin;
    Header* prev = nullptr;
    for (Header* h = first; h != nullptr; prev = h, h = h->next) {
        if (reinterpret_cast<uintptr_t>(h) % alignof(Header) != 0)
            return Walk::BadPointer;
        if (h->magic != kLiveMagic || h->prev != prev)
            return Walk::BadNode;
        visit(h);
    }
    return prev == last ? Walk::End : Walk::BadPointer;
}

}  // namespace

short ShowHeap()
{
    record("*** heap report ***\n");
    Walk status = WalkHeap([](Header* h) {
        record("%6s block at %p of size %4.4zX\n", "USED", BlockOf(h), h->capacity);
    });
    switch (status) {
    case Walk::End: record("end of heap\n"); break;
    case Walk::Empty: record("heap empty\n"); break;
    case Walk::BadPointer: record("heap bad pointer. ugh.\n"); break;
    case Walk::BadBegin: record("heap bad begin.\n"); break;
    case Walk::BadNode: record("heap bad node\n"); break;
    }
    return 0;
}

short CheckHeap()
{
    Walk status = WalkHeap([](Header*) {});
    return status == Walk::End || status == Walk::Empty ? 1 : 0;
}

// The memory the system says is available (MemAvailable: free memory plus
// what it can reclaim at once), in 16-byte paragraphs; the free physical
// pages when the kernel does not report it.
long GetFreeParas()
{
    if (FILE* meminfo = std::fopen("/proc/meminfo", "r")) {
        char line[128];
        unsigned long long kib = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, meminfo) != nullptr)
            found = std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
        std::fclose(meminfo);
        if (found)
            return static_cast<long>(kib * 1024 / 16);
    }
    long pages = sysconf(_SC_AVPHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages < 0 || pageSize < 0)
        return 0;
    return static_cast<long>(static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize) / 16);
}

void MemFreeEveryBlock()
{
    for (;;) {
        Header* h;
        {
            LockHold hold(listLock);
            h = first;
        }
        if (h == nullptr)
            break;
        FreeMem(BlockOf(h));
    }
}

void MemFailAt(long n)
{
    failAt.store(0, std::memory_order_relaxed);
    requests.store(0, std::memory_order_relaxed);
    failAt.store(n, std::memory_order_relaxed);
}

long MemRequestCount()
{
    return requests.load(std::memory_order_relaxed);
}

}  // namespace korvan
