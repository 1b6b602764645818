// The scanner's lookup cache: for each object a dense table of one 256-entry
// row per state, built at the object's first scan through the table view,
// so a character costs one index and every result is the lookup's own; beside
// it each state's token in the form the scanner's loops test, and LexScan's walk.
#include <algorithm>
#include <cstring>

#include "blocks.h"
#include "internal.h"
#include "table_view.h"

namespace korvan::engine {

namespace {

// Tables with more states than this are scanned through the compressed
// groups: a dense table of them would cost more memory than it saves time.
constexpr size_t kMaxDenseStates = kMaxRowStates;

// What the scanner's loop needs to know of a state: its token when it
// accepts without conditions, 0 when it accepts nothing, -1 when its anchors
// (or a token number beyond the 16-bit signed range) leave the decision to
// the state's node.
short AcceptOf(const LexNodeView& node)
{
    if (node.token == 0)
        return 0;
    if (node.left || node.right || node.token > 32767)
        return -1;
    return static_cast<short>(node.token);
}

// Frees the blocks of a table's run and walk.
void FreeRun(LexDense& d)
{
    FreeMem(const_cast<int32_t*>(d.run.step));
    FreeMem(d.walkRows);
    d.run = LexRun{};
    d.walkRows = nullptr;
    d.runBuilt = false;
}

// Frees the blocks of a built table.
void FreeRows(LexDense& d)
{
    FreeMem(d.rows);
    FreeMem(const_cast<unsigned char*>(d.comb.byteClass));
    FreeRun(d);
}

// LexScan's comb run for a wide table that gets no rows (more states than
// kMaxDenseStates): its rows and comb are read in place, so the run needs
// only the byte classes unpacked. False when their memory is not there.
bool BuildComb(LexDense& d, const LEXOBJECT* object)
{
    const uint32_t* words = LexWideWords(object);
    const uint32_t start = object->FirstLex;
    if (start < 1 || start > words[wide::kStatesAt] || (wide::RowInfo(words, start) & 0xFFFFu) != 0)
        return true;
    auto* classes = static_cast<unsigned char*>(allocate(256));
    if (classes == nullptr)
        return false;
    for (unsigned b = 0; b < 256; ++b) {
        unsigned c = (!object->CaseSensitive && b >= 'a' && b <= 'z') ? b - 'a' + 'A' : b;
        classes[b] = static_cast<unsigned char>(wide::ClassOf(words, c));
    }
    d.comb = LexComb{words + wide::kRowsAt, words + wide::CombAt(words[wide::kStatesAt]), classes, start};
    return true;
}

// LexScan's walk rows (LexWalk) laid out before their entries are
// filled, which BuildRun fills with the run's, a state at a time.
struct WalkPlan {
    uintptr_t* block = nullptr;    // the rows; freed unless handed over
    uintptr_t* entryOf = nullptr;  // each target's entry
    unsigned char* walkClass = nullptr;
    // The columns: the classes, then the one kWalkSentinel has in the walk
    // (kWalkLimit), then that byte's own entry.
    size_t limitColumn = 0, sentinelColumn = 0, width = 0;
    // Where each state's row goes, group after group; and where each group
    // starts (from[4] is the end).
    uintptr_t* rowOf[kMaxDenseStates + 1];
    uintptr_t from[5];

    WalkPlan() = default;
    WalkPlan(const WalkPlan&) = delete;
    WalkPlan& operator=(const WalkPlan&) = delete;
    ~WalkPlan()
    {
        FreeMem(block);
        FreeMem(entryOf);
    }
};

enum class Laid { Yes, TooHigh, NoMemory };

// Lays out the walk rows for the states 1 .. states of d's rows in one
// block: each state's place, `groupOf` giving its group in the walk's
// order, its token word and, for a looping state, its keep map and
// LexKeepSet; the walk's byte classes (`byteClass`, of `classes` classes);
// and each target's entry. TooHigh (and nothing kept) when the block lies
// where the walk's entries cannot tell its rows.
Laid LayOutWalk(WalkPlan& w, const LexDense& d, const unsigned char* groupOf, const unsigned char* byteClass,
                size_t classes)
{
    const size_t states = d.states;
    const short* rows = d.rows;
    constexpr size_t kKeepWords = 256 / sizeof(uintptr_t);
    // A looping row's keep map and, before it, its LexKeepSet.
    constexpr size_t kLoopWords = kKeepWords + sizeof(LexKeepSet) / sizeof(uintptr_t);
    w.limitColumn = classes;
    w.sentinelColumn = classes + 1;
    w.width = classes + 2;
    size_t words = kKeepWords;  // the walk's byte classes
    for (size_t s = 1; s <= states; ++s)
        words += 1 + w.width + (groupOf[s] >= 2 ? kLoopWords : 0);
    // Every word of the block is written here or by BuildRun's fill.
    w.block = static_cast<uintptr_t*>(allocateUnfilled(words * sizeof(uintptr_t)));
    if (w.block == nullptr)
        return Laid::NoMemory;
    if (reinterpret_cast<uintptr_t>(w.block + words) >= kWalkLimit) {
        FreeMem(w.block);
        w.block = nullptr;
        return Laid::TooHigh;
    }
    w.walkClass = reinterpret_cast<unsigned char*>(w.block);
    std::memcpy(w.walkClass, byteClass, 256);
    w.walkClass[kWalkSentinel] = static_cast<unsigned char>(w.limitColumn);
    uintptr_t* at = w.block + kKeepWords;
    for (unsigned char group = 0; group < 4; ++group) {
        w.from[group] = reinterpret_cast<uintptr_t>(at + (group >= 2 ? kLoopWords + 1 : 1));
        for (size_t s = 1; s <= states; ++s)
            if (groupOf[s] == group) {
                if (group >= 2) {
                    auto* keep = reinterpret_cast<unsigned char*>(at) + sizeof(LexKeepSet);
                    // The sentinel stops every run of kept bytes; where it is
                    // a byte of the input, the walk takes its step. (Made on
                    // the stack, which the rows cannot overlap, so that the
                    // compiler compares several entries at once.)
                    const short* row = rows + s * 256;
                    unsigned char map[256];
                    for (size_t b = 0; b < 256; ++b)
                        map[b] = row[b] == static_cast<short>(s) ? 1 : 0;
                    map[kWalkSentinel] = 0;
                    std::memcpy(keep, map, sizeof map);
                    LexFillKeepSet(*reinterpret_cast<LexKeepSet*>(at), keep);
                    at += kLoopWords;
                }
                at[0] = d.accept[s] > 0 ? LexMatchedWord(d.accept[s]) : 0;
                w.rowOf[s] = at + 1;
                at += 1 + w.width;
            }
    }
    // With no looping state at all, the span of their rows is empty (the
    // empty groups' starts lie past the last row).
    w.from[4] = std::max(w.from[2], reinterpret_cast<uintptr_t>(at + 1));
    // Each target's entry: none for no state, the general step for an
    // anchored one and (at states + 1) for every one beyond the rows, its
    // row otherwise (every entry written here). On the heap: with rowOf, a
    // table of the most states would take a deep stack.
    w.entryOf = static_cast<uintptr_t*>(allocateUnfilled((states + 2) * sizeof(uintptr_t)));
    if (w.entryOf == nullptr)
        return Laid::NoMemory;
    w.entryOf[0] = kWalkStop;
    for (size_t t = 1; t <= states; ++t)
        w.entryOf[t] = d.accept[t] < 0 ? kWalkGeneral : reinterpret_cast<uintptr_t>(w.rowOf[t]);
    w.entryOf[states + 1] = kWalkGeneral;
    return Laid::Yes;
}

// The byte classes of a table's rows, and each state's group in the walk.
struct Classes {
    unsigned char byteClass[256];
    unsigned char representative[256];  // a byte of each class
    size_t count = 0;
    unsigned char groupOf[kMaxDenseStates + 1];
};

void Classify(const LexDense& d, Classes& out)
{
    const size_t states = d.states;
    const short* rows = d.rows;
    // Byte classes: a byte joins the first class whose representative every
    // state treats the same way. Bytes that share a class mostly stand in
    // runs (the letters, the digits, the bytes above 127), so one pass over
    // the rows, in their order, first marks each byte whose column is its
    // predecessor's: such a byte takes its predecessor's class, and only the
    // others are compared with the classes' columns.
    // The same pass hashes each byte's column, and puts each state in its
    // group of the walk: 0 not accepting without a self-loop (a byte on
    // which the state steps to itself), 3 not accepting with one, 2
    // accepting with one, 1 accepting without. (The self-loop test is
    // accumulated so that the compiler compares several entries at once,
    // which a bool accumulated with |= keeps to one at a time.)
    uint16_t differs[256] = {}, hash[256] = {};
    unsigned char* groupOf = out.groupOf;
    for (size_t s = 1; s <= states; ++s) {
        // Entry b of the row against entry b - 1 (for b = 0 the last of the
        // row before, which is never looked at).
        const short* row = rows + s * 256;
        unsigned short self = 0;
        for (size_t b = 0; b < 256; ++b) {
            differs[b] |= static_cast<uint16_t>(row[b] ^ row[static_cast<ptrdiff_t>(b) - 1]);
            hash[b] = static_cast<uint16_t>(hash[b] * 31u + static_cast<uint16_t>(row[b]));
            self |= row[b] == static_cast<short>(s) ? 0xFFFFu : 0u;
        }
        const bool loops = self != 0;
        if (d.accept[s] > 0)
            groupOf[s] = loops ? 2 : 1;
        else
            groupOf[s] = loops && d.accept[s] == 0 ? 3 : 0;
    }
    // A column is compared with a class's only where their hashes agree:
    // most columns differ from most classes, many of them only in a few
    // states far down the column.
    unsigned char* byteClass = out.byteClass;
    unsigned char* representative = out.representative;
    uint16_t classKey[256];
    size_t classes = 0;
    for (size_t b = 0; b < 256; ++b) {
        if (b != 0 && differs[b] == 0) {
            byteClass[b] = byteClass[b - 1];
            continue;
        }
        const uint16_t key = hash[b];
        size_t c = 0;
        for (; c < classes; ++c) {
            if (classKey[c] != key)
                continue;
            size_t r = representative[c], s = 1;
            while (s <= states && rows[s * 256 + b] == rows[s * 256 + r])
                ++s;
            if (s > states)
                break;
        }
        if (c == classes) {
            classKey[classes] = key;
            representative[classes++] = static_cast<unsigned char>(b);
        }
        byteClass[b] = static_cast<unsigned char>(c);
    }
    out.count = classes;
}

// Builds the pull scan's form of the rows (LexRun) in one block, and
// LexScan's walk when its start state accepts nothing by itself, from the
// rows' classes; false (and nothing kept) when the memory is not there.
bool BuildRun(LexDense& d, size_t first, const Classes& c)
{
    const size_t states = d.states;
    const short* rows = d.rows;
    const unsigned char* byteClass = c.byteClass;
    const unsigned char* representative = c.representative;
    const unsigned char* groupOf = c.groupOf;
    const size_t classes = c.count;
    unsigned shift = 0;
    while ((size_t{1} << shift) < classes)
        ++shift;
    const size_t width = size_t{1} << shift;
    // Run indices: 0 for no state, then the states that do not accept
    // unconditionally, then those that do, so a state accepts when its
    // offset is at least acceptFrom.
    const size_t count = states + 1;
    size_t bytes = count * width * sizeof(int32_t) + 256 + 2 * count * sizeof(short) + count * sizeof(int32_t);
    // Every byte of the block is written below.
    auto* block = static_cast<unsigned char*>(allocateUnfilled(bytes));
    if (block == nullptr)
        return false;
    auto* step = reinterpret_cast<int32_t*>(block);
    auto* offset = reinterpret_cast<int32_t*>(block + count * width * sizeof(int32_t));
    auto* token = reinterpret_cast<short*>(reinterpret_cast<unsigned char*>(offset) + count * sizeof(int32_t));
    auto* state = token + count;
    auto* classOf = reinterpret_cast<unsigned char*>(state + count);
    // The run keeps its own copy of the classes: a run built by a second
    // builder may be handed over while that builder's rows are freed.
    std::memcpy(classOf, byteClass, 256);
    size_t next = 1;
    offset[0] = 0;
    token[0] = 0;
    state[0] = 0;
    int32_t acceptFrom = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1)
            acceptFrom = static_cast<int32_t>(next << shift);
        for (size_t s = 1; s <= states; ++s)
            if ((d.accept[s] > 0) == (pass == 1)) {
                offset[s] = static_cast<int32_t>(next << shift);
                token[next] = d.accept[s] > 0 ? d.accept[s] : 0;
                state[next] = static_cast<short>(s);
                ++next;
            }
    }
    // Where a state that accepts unconditionally has no transition, its
    // token ends there and the next one starts with that byte: the entry
    // holds the negated first step of the next token, when that is a plain
    // step from a start state that accepts nothing by itself. The start
    // state's row is filled first, for the others to read.
    const bool startsPlain = first >= 1 && first <= states && d.accept[first] == 0;
    const int32_t startOffset = startsPlain ? offset[first] : 0;
    const int32_t* startRow = step + startOffset;
    std::memset(step, 0, width * sizeof(int32_t));
    // Each target's entry: 0 for no state, the general step for an
    // anchored one and (at states + 1) for every one beyond the rows, its
    // offset otherwise (on the heap, as the walk's).
    Block<int32_t> entryOf(states + 2);
    if (entryOf.get() == nullptr) {
        FreeMem(block);
        return false;
    }
    entryOf[0] = 0;
    for (size_t t = 1; t <= states; ++t)
        entryOf[t] = d.accept[t] < 0 ? kRunGeneral : offset[t];
    entryOf[states + 1] = kRunGeneral;
    // LexScan's walk, when the start state accepts nothing by itself.
    WalkPlan walk;
    bool walks = false;
    if (startOffset != 0) {
        switch (LayOutWalk(walk, d, groupOf, byteClass, classes)) {
        case Laid::NoMemory: FreeMem(block); return false;
        case Laid::TooHigh: break;
        case Laid::Yes: walks = true; break;
        }
    }
    // State s's rows, both read off its dense row in one pass: every byte
    // of a class has its representative's target, through each target's
    // entry (a target beyond the rows, when a table names more states than
    // its start reaches, shares the general step at states + 1); `empty`
    // gives each column's entry where the state has no transition.
    auto fillRows = [&](size_t s, const int32_t* runEmpty, const uintptr_t* walkEmpty) {
        const short* from = rows + s * 256;
        int32_t* run = step + offset[s];
        auto index = [&](short target) { return std::min(static_cast<size_t>(target), states + 1); };
        if (walks) {
            uintptr_t* entries = walk.rowOf[s];
            for (size_t c = 0; c < classes; ++c) {
                const short target = from[representative[c]];
                if (target <= 0) {
                    run[c] = runEmpty[c];
                    entries[c] = walkEmpty[c];
                } else {
                    run[c] = entryOf[index(target)];
                    entries[c] = walk.entryOf[index(target)];
                }
            }
            const short sentinel = from[kWalkSentinel];
            entries[walk.limitColumn] = kWalkLimit;
            entries[walk.sentinelColumn] =
                sentinel <= 0 ? walkEmpty[walk.sentinelColumn] : walk.entryOf[index(sentinel)];
        } else {
            for (size_t c = 0; c < classes; ++c) {
                const short target = from[representative[c]];
                run[c] = target <= 0 ? runEmpty[c] : entryOf[index(target)];
            }
        }
        std::fill(run + classes, run + width, 0);
    };
    // In the walk no transition is kWalkStop; where an accepting state has
    // none, the next token's first step from the start state on that byte.
    int32_t none[256] = {}, following[256];
    uintptr_t stop[256 + 2], nextFirst[256 + 2];
    std::fill_n(stop, classes + 2, kWalkStop);
    if (startsPlain) {
        fillRows(first, none, stop);
        for (size_t c = 0; c < classes; ++c)
            following[c] = startRow[c] > 0 ? -startRow[c] : 0;
        if (walks) {
            const uintptr_t* startWalk = walk.rowOf[first];
            for (size_t c = 0; c < walk.width; ++c)
                nextFirst[c] = startWalk[c] < kWalkLimit ? startWalk[c] | kWalkNext : kWalkStop;
        }
    }
    for (size_t s = 1; s <= states; ++s) {
        if (startsPlain && s == first)
            continue;
        const bool accepting = d.accept[s] > 0;
        fillRows(s, startsPlain && accepting ? following : none, accepting ? nextFirst : stop);
    }
    // A walk whose block lies too high leaves the run without one.
    d.runBuilt = true;
    d.run = LexRun{step, classOf, token, state, offset, acceptFrom, shift, walks ? startOffset : 0, {}};
    if (walks) {
        const uintptr_t* from = walk.from;
        d.run.walk = LexWalk{walk.rowOf[first], walk.walkClass, from[2], from[1], from[3] - from[1], from[2],
                             from[4] - from[2], walk.sentinelColumn, from[4]};
        d.walkRows = walk.block;
        walk.block = nullptr;
    }
    return true;
}

// Sets `count` entries from `at` on to `value`, eight at a time while
// eight are left (each eight one 16-byte copy; a plain loop over a count
// the compiler does not know stays one entry at a time).
void FillShorts(short* at, size_t count, short value)
{
    short eight[8];
    std::fill_n(eight, 8, value);
    for (; count >= 8; count -= 8, at += 8)
        std::memcpy(at, eight, sizeof eight);
    std::fill_n(at, count, value);
}

// Fills `row` with state s's target on each byte, as LexTargetOf gives it,
// a 16-bit table's group read a row at once: nothing outside its range of
// characters, within it what the lookup finds for each (a list of pairs:
// the first pair for the byte; ranges: the last range the lookup's forward
// scan reaches, which goes on from the byte before), and a lower-case
// letter of a table that ignores case taking its capital's target, as the
// lookup folds it. A wide table's row is read from its comb a class at a
// time, `wideClass` giving the class of each byte as the lookup folds it.
// A group of another type is looked up byte by byte.
void FillRow(const LEXOBJECT* object, LexState s, short* row, const unsigned char* wideClass)
{
    if (LexIsWide(object)) {
        // The target of each class, where the comb's slot for it is the
        // state's own (it names the class); 0 for the others.
        const uint32_t* words = LexWideWords(object);
        const uint32_t base = wide::RowBase(words, static_cast<uint32_t>(s));
        if (base == 0) {
            std::memset(row, 0, 256 * sizeof(short));
            return;
        }
        const uint32_t* slots = words + wide::CombAt(words[wide::kStatesAt]) + base;
        short target[256];
        for (uint32_t k = 0; k < words[wide::kClassesAt]; ++k)
            target[k] = (slots[k] >> 24) == k ? static_cast<short>(slots[k] & wide::kTargetMask) : 0;
        for (size_t b = 0; b < 256; ++b)
            row[b] = target[wideClass[b]];
        return;
    }
    const unsigned s0 = object->Node[s].table_item_start;
    const short* group = s0 == 0 ? nullptr : object->TransitionTable + s0;
    if (group == nullptr || (group[0] >= 1 && group[0] <= 3)) {
        std::memset(row, 0, 256 * sizeof(short));
        if (group == nullptr)
            return;
        const short type = group[0], first = group[1], size = group[3];
        const short* entries = group + 4;
        const int lo = std::max<int>(first, 0), hi = std::min<int>(group[2], 255);
        if (type == 1) {
            for (int c = lo; c <= hi; ++c)
                row[c] = entries[c - first];
        } else if (type == 2) {
            // Backwards, so that the first pair for a byte is the one kept.
            for (int i = (size / 2 - 1) * 2; i >= 0; i -= 2)
                if (entries[i] >= lo && entries[i] <= hi)
                    row[entries[i]] = entries[i + 1];
        } else if (size >= 2) {
            // A range at a time: from c, the range the scan has reached
            // holds up to the next range's start.
            int i = 0;
            for (int c = std::max<int>(lo, entries[0]); c <= hi;) {
                while (i + 2 < size && entries[i + 2] <= c)
                    i += 2;
                const int end = i + 2 < size ? std::min<int>(hi, entries[i + 2] - 1) : hi;
                // The row is clear already where a range goes nowhere.
                if (entries[i + 1] != 0)
                    FillShorts(row + c, static_cast<size_t>(end + 1 - c), entries[i + 1]);
                c = end + 1;
            }
        }
        if (!object->CaseSensitive)
            std::copy_n(row + 'A', 26, row + 'a');
        return;
    }
    for (short c = 0; c < 256; ++c)
        row[c] = static_cast<short>(LexTargetOf(object, s, c));
}

// Builds the rows for one object, with their run when `pull`; false when
// the memory is not there.
bool Build(LexDense& d, const LEXOBJECT* object, bool pull)
{
    d = LexDense{};
    d.built = true;
    // Every row up to the highest state gets filled, so that the rows answer
    // for any state number exactly as the lookup would.
    size_t states = LexStatesForRows(object, kMaxDenseStates);
    if (states == 0) {
        d.runBuilt = true;  // no rows: nothing for a run to read
        if (LexIsWide(object) && !BuildComb(d, object)) {
            d.built = false;
            return false;
        }
        return true;
    }
    // One block holds the rows, the accept entries and the byte classes;
    // every entry is written below (row 0, no state, goes nowhere).
    auto* rows = static_cast<short*>(allocateUnfilled((states + 1) * 257 * sizeof(short) + 256));
    if (rows == nullptr) {
        d.built = false;
        return false;
    }
    std::fill_n(rows, 256, short{0});
    // A wide table's class of each byte, as the lookup folds it.
    unsigned char wideClass[256];
    if (LexIsWide(object)) {
        const uint32_t* words = LexWideWords(object);
        for (unsigned b = 0; b < 256; ++b)
            wideClass[b] = static_cast<unsigned char>(
                wide::ClassOf(words, !object->CaseSensitive && b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b));
    }
    short* accept = rows + (states + 1) * 256;
    accept[0] = 0;
    for (size_t s = 1; s <= states; ++s) {
        FillRow(object, static_cast<LexState>(s), rows + s * 256, wideClass);
        accept[s] = AcceptOf(LexNodeOf(object, static_cast<LexState>(s)));
    }
    d.rows = rows;
    d.accept = accept;
    d.states = states;
    d.byteClass = reinterpret_cast<unsigned char*>(accept + states + 1);
    Classes classes;
    Classify(d, classes);
    std::memcpy(d.byteClass, classes.byteClass, 256);
    if (pull && !BuildRun(d, object->FirstLex, classes)) {
        FreeMem(rows);
        d = LexDense{};
        return false;
    }
    return true;
}

}  // namespace

// A looping row's LexKeepSet from its keep map: the smaller of the two sets
// (a set of stops counts the sentinel, which never keeps a state) when its
// bytes fit the lanes; none otherwise.
void LexFillKeepSet(LexKeepSet& set, const unsigned char* keep)
{
    size_t kept = 0;
    for (size_t b = 0; b < 256; ++b)
        kept += keep[b] != 0 ? 1 : 0;
    const bool keeps = kept <= 256 - kept;
    const size_t count = keeps ? kept : 256 - kept;
    std::memset(&set, 0, sizeof set);
    set.form = kNoKeepSet;
    if (count == 0 || count > kKeepLanes)
        return;
    set.form = count <= 2 ? kTwoKeepSet : kLanesKeepSet;
    std::memset(set.flip, keeps ? 0xFF : 0, 16);
    size_t lane = 0;
    for (size_t b = 0; b < 256; ++b)
        if ((keep[b] != 0) == keeps)
            std::memset(set.lanes[lane++], static_cast<int>(b), 16);
    for (; lane < kKeepLanes; ++lane)
        std::memcpy(set.lanes[lane], set.lanes[0], 16);
}

bool LexDenseFor(size_t index, const LEXOBJECT* object, LexDenseView* view, bool pull)
{
    // Once per stream (and after LexChangeTable). The rows and the run are
    // built outside the lock, so other threads open and close streams
    // meanwhile; when two streams of one object build them at once, the
    // first to finish keeps what it built and the other frees its own.
    auto publish = [&](const LexDense& d) {
        view->rows = d.rows;
        view->states = d.states;
        view->accept = d.accept;
        view->run = pull ? d.run : LexRun{};
        view->run.byteClass = pull ? d.run.byteClass : d.byteClass;
        view->comb = d.comb;
    };
    const unsigned char needed = pull ? 3 : 1;
    // The caller's stream keeps the object (and so its rows) from being
    // freed; the rows, once built, never change.
    if (LEXOBJSLOT* slot = LexObjectSlot(static_cast<short>(index + 1)); slot != nullptr) {
        const unsigned char ready = std::atomic_ref<unsigned char>(slot->DenseReady).load(std::memory_order_acquire);
        if ((ready & needed) == needed) {
            publish(slot->Dense);
            return true;
        }
    }
    LexDense built{};
    {
        LockHold hold(tableLock);
        LEXOBJSLOT* slot = LexObjectSlot(static_cast<short>(index + 1));
        if (slot == nullptr)
            return false;
        if (slot->Dense.built && (slot->Dense.runBuilt || !pull)) {
            publish(slot->Dense);
            return true;
        }
        // The rows stay until the object is freed, which no stream of it
        // lets happen: the run is built from them outside the lock.
        if (slot->Dense.built)
            built = slot->Dense;
    }
    const bool ownRows = !built.built;
    if (ownRows) {
        if (!Build(built, object, pull))
            return false;
    } else {
        Classes classes;
        Classify(built, classes);
        if (!BuildRun(built, object->FirstLex, classes))
            return false;
    }
    LockHold hold(tableLock);
    LEXOBJSLOT* slot = LexObjectSlot(static_cast<short>(index + 1));
    LexDense* kept = slot != nullptr ? &slot->Dense : nullptr;
    if (ownRows) {
        if (kept != nullptr && !kept->built) {
            *kept = built;
            built.runBuilt = false;  // handed over with the rows
        } else {
            FreeMem(built.rows);
            FreeMem(const_cast<unsigned char*>(built.comb.byteClass));
        }
    }
    if (built.runBuilt) {
        if (kept != nullptr && !kept->runBuilt) {
            kept->run = built.run;
            kept->walkRows = built.walkRows;
            kept->runBuilt = true;
        } else {
            FreeRun(built);
        }
    }
    if (kept == nullptr)
        return false;
    std::atomic_ref<unsigned char>(slot->DenseReady)
        .store(static_cast<unsigned char>((kept->built ? 1 : 0) | (kept->runBuilt ? 2 : 0)), std::memory_order_release);
    publish(*kept);
    return true;
}

void LexDenseForget(LEXOBJSLOT* slot)
{
    FreeRows(slot->Dense);
    slot->Dense = LexDense{};
    std::atomic_ref<unsigned char>(slot->DenseReady).store(0, std::memory_order_relaxed);
}

}  // namespace korvan::engine
