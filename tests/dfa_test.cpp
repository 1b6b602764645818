// Subset construction: the closure and member-list primitives on hand-built
// NFAs, and the states (numbers, tokens, anchors, spill records) that whole
// in-process generator runs leave in the state list.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "compiled_table.h"
#include "dfa.h"
#include "expression.h"
#include "nfastack.h"
#include "raised.h"
#include "run.h"
#include "generator.h"
#include "settings.h"
#include "workfiles.h"
#include "spill.h"
#include "utility.h"
using namespace korvan;

namespace {

NfaNode Node(uint16_t type, uint32_t id)
{
    NfaNode n{};
    n.type = type;
    n.id = id;
    return n;
}

void AddChar(NfaNode& n, unsigned c) { n.charset[c / 16] |= static_cast<uint16_t>(1u << (c % 16)); }

std::vector<uint32_t> Ids(const NfaSet& set)
{
    std::vector<uint32_t> ids;
    for (int i = 0; i < set.count; ++i)
        ids.push_back(set.members[i]->id);
    return ids;
}

TEST(AddNfaToSet, KeepsIdentityOrderWithoutDuplicatesAndGrowsBy8)
{
    std::vector<NfaNode> nodes;
    for (uint32_t id = 0; id < 10; ++id)
        nodes.push_back(Node(CHAR, id));
    NfaSet set{};
    for (int i : {5, 2, 9, 2, 0, 7, 5, 1, 3, 4})
        set = AddNfaToSet(set, &nodes[static_cast<size_t>(i)]);
    EXPECT_EQ(Ids(set), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 7, 9}));
    EXPECT_EQ(set.capacity, 8);
    set = AddNfaToSet(set, &nodes[6]);
    EXPECT_EQ(Ids(set), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 9}));
    EXPECT_EQ(set.capacity, 16);
    FreeMem(set.members);
}

// S (A*)*: the token's head H, the outer split O, the group's head G, the
// inner split I, the atom A, the inner join J, the outer join P and the
// accepting node X. J leads back to O and A back to I: loops of empty moves.
struct StarredGroup {
    NfaNode H = Node(CONN, 0), O = Node(CONN, 1), G = Node(CONN, 2), I = Node(CONN, 3), A = Node(CHAR, 4),
            J = Node(CONN, 5), P = Node(CONN, 6), X = Node(CHAR, 7);
    StarredGroup()
    {
        AddChar(A, 'A');
        H.next[0] = &O;
        O.next[0] = &G;
        O.next[1] = &P;
        G.next[0] = &I;
        I.next[0] = &A;
        I.next[1] = &J;
        A.next[0] = &I;
        J.next[0] = &O;
        P.next[0] = &X;
        X.token = 1;
    }
};

TEST(CloseNfaSet, EndsOnLoopsOfEmptyMovesAndCollectsEachCharNodeOnce)
{
    StarredGroup g;
    NfaSet set{};
    set = AddNfaToSet(set, &g.H);
    set = CloseNfaSet(set);
    EXPECT_EQ(Ids(set), (std::vector<uint32_t>{4, 7}));
    EXPECT_EQ(nfastackcontents(), 0);

    // From the atom: its next[0] leads through the loop to itself and the end.
    NfaSet fromA{};
    fromA = AddNfaToSet(fromA, &g.A);
    fromA = CloseNfaSet(fromA);
    EXPECT_EQ(Ids(fromA), (std::vector<uint32_t>{4, 7}));
    EXPECT_EQ(nfastackcontents(), 0);
    FreeMem(set.members);
    FreeMem(fromA.members);
}

TEST(CloseNfaSet, CharMemberWithoutSuccessorEndsTheRunWithStatus1)
{
    NfaNode a = Node(CHAR, 0);
    AddChar(a, 'A');
    NfaSet set{};
    set = AddNfaToSet(set, &a);
    SetEndProgramThrows(true);
    int status = -1;
    try {
        CloseNfaSet(set);
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    SetEndProgramThrows(false);
    EXPECT_EQ(status, 1);
    FreeMem(set.members);
}

// ---- the construction -------------------------------------------------------

struct State {
    int token, left, right, tab;
    bool operator==(const State&) const = default;
};

std::ostream& operator<<(std::ostream& os, const State& s)
{
    return os << "{token " << s.token << " L" << s.left << " R" << s.right << " tab " << s.tab << "}";
}

// Sends every record of the spill files opened while it lives to the file.
struct RecordsInFile {
    RecordsInFile() { SetSpillMemory(0); }
    ~RecordsInFile() { SetSpillMemory(kDefaultSpillMemory); }
    RecordsInFile(const RecordsInFile&) = delete;
    RecordsInFile& operator=(const RecordsInFile&) = delete;
};

// The DFA of a definition's token lines ("NAME EXPRESSION", numbered from
// `base`), built as a section end builds it: every token's NFA joined into
// one master list, the spill file in `dir`.
struct Built {
    DfaStates states;
    ~Built()
    {
        FreeDFAarea(states);
        CloseSpillFile();
        ReleaseNfaNodes();
    }
};

void Build(Built& built, const TempDir& dir, const std::string& definition, short base = 1)
{
    NfaFragment master{nullptr, nullptr};
    std::istringstream lines(definition);
    std::string line;
    for (short token = base; std::getline(lines, line); ++token) {
        NfaFragment f = CompileExpression(line.substr(line.find(' ') + 1).c_str(), static_cast<uint16_t>(token));
        master = master.first == nullptr ? f : UniteNfa(master, f);
    }
    OpenSpillFile((dir / "spill").c_str());
    built.states = LexCollapse(master.first);
}

// The states in list order, checking that they carry the numbers 1..n and
// that the index finds each by its creation index.
std::vector<State> States(const DfaStates& d)
{
    std::vector<State> states;
    int number = 0;
    for (DfaNode* s = d.first; s != nullptr; s = s->next) {
        EXPECT_EQ(s->number, ++number);
        EXPECT_EQ(d.byIndex.at(static_cast<size_t>(number - 1)), s);
        states.push_back({s->token, s->left_anchor, s->right_anchor, s->tab});
    }
    return states;
}

struct Definition {
    const char* what;
    const char* text;
    std::vector<State> states;
};

// Worked by hand: state 1 is the start state; states are numbered in creation
// order, spill records in processing order (last created first), and a state
// without transitions has tab 0.
const std::vector<Definition> definitions = {
    {"keyword beside identifier: the later token wins the shared state",
     "ID [A-Z][A-Z0-9]*\nIF IF\n",
     // 1 -A..Z-> 2 (ID), 1 -I-> 3 (ID, may become IF), 3 -F-> 4 (IF), all -> 2
     {{0, 0, 0, 1}, {1, 0, 0, 4}, {1, 0, 0, 2}, {2, 0, 0, 3}}},
    {"identifier after keyword keeps the identifier",
     "IF IF\nID [A-Z][A-Z0-9]*\n",
     {{0, 0, 0, 1}, {2, 0, 0, 4}, {2, 0, 0, 2}, {2, 0, 0, 3}}},
    {"anchors come from the accepting node", "BOL $A\nEOL B$\n", {{0, 0, 0, 1}, {1, 1, 0, 0}, {2, 0, 1, 0}}},
    {"empty match: the start state accepts nothing; its member list with a token is a new state",
     "E A*\n",
     {{0, 0, 0, 1}, {1, 0, 0, 2}}},
    {"starred group around a starred atom", "S (A*)*\n", {{0, 0, 0, 1}, {1, 0, 0, 2}}},
    {"empty starred group", "X ()*\nY B\n", {{0, 0, 0, 1}, {2, 0, 0, 0}}},
    {"a class is one state, created on its lowest character",
     "L [A-Z]\nD [0-9]\n",
     {{0, 0, 0, 1}, {2, 0, 0, 0}, {1, 0, 0, 0}}},
};

// Every record's transitions as (character, target number) pairs.
std::vector<std::vector<std::pair<int, int>>> Records(const DfaStates& states)
{
    std::vector<std::vector<std::pair<int, int>>> records;
    for (long r = 1; r <= states.records; ++r) {
        DfaNode* table[256];
        GetDfaTab(states, table, r);
        records.emplace_back();
        for (int c = 0; c < 256; ++c)
            if (table[c] != nullptr)
                records.back().emplace_back(c, table[c]->number);
    }
    return records;
}

TEST(LexCollapse, BuildsTheStatesWorkedOutByHand)
{
    for (const Definition& d : definitions) {
        SCOPED_TRACE(d.what);
        TempDir dir;
        RecordsInFile inFile;
        Built built;
        Build(built, dir, d.text);
        EXPECT_EQ(States(built.states), d.states);
        // One spill record per state, processed or not.
        EXPECT_EQ(built.states.records, static_cast<int>(d.states.size()));
        EXPECT_EQ(ReadFile(dir / "spill").size(), (d.states.size() + 1) * 1024);
    }
}

// Records kept in memory read back as those in the file do; with room for
// them all, the spill file stays empty.
TEST(LexCollapse, RecordsInMemoryReadBackAsInTheFile)
{
    for (const Definition& d : definitions) {
        SCOPED_TRACE(d.what);
        std::vector<std::vector<std::pair<int, int>>> inFile;
        {
            TempDir dir;
            RecordsInFile all;
            Built built;
            Build(built, dir, d.text);
            inFile = Records(built.states);
        }
        TempDir dir;
        Built built;
        Build(built, dir, d.text);
        EXPECT_EQ(States(built.states), d.states);
        EXPECT_EQ(Records(built.states), inFile);
        EXPECT_EQ(ReadFile(dir / "spill").size(), 0u);
    }
}

// The encoder reads the same tables whether the records sit in memory, in
// the file, or the first ones in memory and the rest in the file.
TEST(LexCollapse, TheTableIsTheSameWhereverTheRecordsAre)
{
    std::string definition = "ID [A-Z][A-Z0-9]*\nNUM [0-9]+\nBL [ \t]+\n";
    for (const char* word : {"IF", "THEN", "ELSE", "END", "WHILE", "WEND", "FOR", "NEXT", "GOTO", "GOSUB"})
        definition += std::string("K") + word + " " + word + "\n";
    auto table = [&](size_t bound, bool loadable) {
        TempDir dir;
        SetSpillMemory(bound);
        Built built;
        Build(built, dir, definition);
        SetSpillMemory(kDefaultSpillMemory);
        const size_t spilled = ReadFile(dir / "spill").size();
        CompiledTable t = EncodeTable(built.states, loadable);
        std::vector<std::pair<int, uint32_t>> rows;
        for (const TableRow& r : t.rows)
            rows.emplace_back(r.token, r.start);
        return std::make_tuple(t.elements, rows, t.isWide, t.wide, spilled, built.states.records);
    };
    for (bool loadable : {false, true}) {
        const auto inMemory = table(kDefaultSpillMemory, loadable);
        const auto inFile = table(0, loadable);
        const auto split = table(300, loadable);
        EXPECT_EQ(std::get<4>(inMemory), 0u);
        EXPECT_EQ(std::get<4>(inFile), (static_cast<size_t>(std::get<5>(inFile)) + 1) * 1024);
        EXPECT_EQ(std::get<4>(split), std::get<4>(inFile));  // the last records went to the file
        EXPECT_EQ(std::get<0>(inFile), std::get<0>(inMemory));
        EXPECT_EQ(std::get<0>(split), std::get<0>(inMemory));
        EXPECT_EQ(std::get<1>(split), std::get<1>(inMemory));
        EXPECT_GT(std::get<0>(inMemory).size(), 100u);
    }
}

TEST(LexCollapse, TokenNumbersStartAtTheTokenBase)
{
    TempDir dir;
    Built built;
    Build(built, dir, "BOL $A\nEOL B$\n", 100);
    EXPECT_EQ(States(built.states), (std::vector<State>{{0, 0, 0, 1}, {100, 1, 0, 0}, {101, 0, 1, 0}}));
}

// The spill store reads back exactly what was written, at record r * 1024,
// as references to states of the run.
TEST(SpillStore, RecordsRoundTripAtFixedOffsets)
{
    TempDir dir;
    RecordsInFile inFile;
    Built built;
    Build(built, dir, "ID [A-Z][A-Z0-9]*\nIF IF\n");
    const DfaStates& states = built.states;
    std::string spill = dir / "spill.dat";
    OpenSpillFile(spill.c_str());

    DfaNode* table[256] = {};
    DfaNode* second = states.first->next;
    table[static_cast<unsigned char>('A')] = states.first;
    table[255] = second;
    PutDfaTab(table, 1);
    DfaNode* empty[256] = {};
    PutDfaTab(empty, 2);
    std::string bytes = ReadFile(spill);
    ASSERT_EQ(bytes.size(), 3u * 1024);
    EXPECT_EQ(bytes.substr(0, 1024), std::string(1024, '\0'));
    EXPECT_EQ(bytes.substr(1024 + 4 * static_cast<unsigned char>('A'), 4), std::string("\x01\0\0\0", 4));  // creation index 0 + 1
    EXPECT_EQ(bytes.substr(1024 + 4 * 255, 4), std::string("\x02\0\0\0", 4));

    DfaNode* back[256];
    GetDfaTab(states, back, 1);
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(back[c], table[c]) << "character " << c;
    GetDfaTab(states, back, 2);
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(back[c], nullptr) << "character " << c;

    // A record that was never written cannot be read.
    testing::internal::CaptureStderr();
    int code = RaisedCode([&] { GetDfaTab(states, back, 7); });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 3);
    EXPECT_EQ(err.rfind("bad read\nErrno=", 0), 0u) << err;
}

// Held writes gather consecutive records into runs; a run that is full, a
// record out of sequence, a read and the end of the hold each write what is
// held, so the file and every read see each record where it belongs.
TEST(SpillStore, HeldWritesReachTheFileInRecordOrder)
{
    TempDir dir;
    RecordsInFile inFile;
    std::string spill = dir / "spill.dat";
    OpenSpillFile(spill.c_str());
    auto record = [](long r) {
        std::vector<uint32_t> refs(256, 0);
        refs[static_cast<size_t>(r % 256)] = static_cast<uint32_t>(r);
        refs[255] = static_cast<uint32_t>(r * 7);
        return refs;
    };
    HoldSpillWrites(true);
    for (long r = 1; r <= 150; ++r)  // more than two full runs
        PutSpillRecord(record(r).data(), r);
    PutSpillRecord(record(200).data(), 200);  // out of sequence
    SpillRecord back;
    GetSpillRecord(back, 150);  // read while held
    EXPECT_EQ(std::vector<uint32_t>(back, back + 256), record(150));
    PutSpillRecord(record(201).data(), 201);
    HoldSpillWrites(false);
    EXPECT_EQ(ReadFile(spill).size(), 202u * 1024);
    for (long r : {1L, 64L, 65L, 128L, 129L, 150L, 200L, 201L}) {
        GetSpillRecord(back, r);
        EXPECT_EQ(std::vector<uint32_t>(back, back + 256), record(r)) << "record " << r;
    }
    CloseSpillFile();
}

// Records stay in memory up to the bound; the first that does not fit, and
// every later one, goes to the file at its own offset, where the records
// kept in memory leave a gap of zero bytes. Each reads back as written.
TEST(SpillStore, RecordsPastTheMemoryBoundGoToTheFile)
{
    TempDir dir;
    std::string spill = dir / "spill.dat";
    SetSpillMemory(2000);
    OpenSpillFile(spill.c_str());
    SetSpillMemory(kDefaultSpillMemory);  // the open file keeps its bound
    auto record = [](long r) {
        std::vector<SpillTransition> t;
        for (int c = 'A'; c < 'A' + 10; ++c)
            t.push_back({static_cast<uint32_t>(r * 1000 + c), static_cast<uint8_t>(c)});
        return t;
    };
    HoldSpillWrites(true);
    for (long r = 1; r <= 100; ++r)
        PutSpillTransitions(record(r).data(), 10, r);
    HoldSpillWrites(false);
    for (long r = 1; r <= 100; ++r) {
        int count = 0;
        const SpillTransition* t = GetSpillTransitions(r, count);
        std::vector<std::pair<uint32_t, int>> back, want;
        for (int i = 0; i < count; ++i)
            back.emplace_back(t[i].ref, t[i].c);
        for (const SpillTransition& w : record(r))
            want.emplace_back(w.ref, w.c);
        EXPECT_EQ(back, want) << "record " << r;
    }
    std::string bytes = ReadFile(spill);
    ASSERT_EQ(bytes.size(), 101u * 1024);
    long firstInFile = 1;
    while (firstInFile <= 100 && bytes.substr(static_cast<size_t>(firstInFile) * 1024, 1024) == std::string(1024, '\0'))
        ++firstInFile;
    EXPECT_GT(firstInFile, 1);   // some records fit in memory
    EXPECT_LT(firstInFile, 25);  // 2000 bytes hold fewer than 24 records of 10 transitions
    for (long r = firstInFile; r <= 100; ++r) {
        std::string want(1024, '\0');
        for (const SpillTransition& w : record(r))
            for (int k = 0; k < 4; ++k)
                want[static_cast<size_t>(4 * w.c + k)] = static_cast<char>(w.ref >> (8 * k));
        EXPECT_EQ(bytes.substr(static_cast<size_t>(r) * 1024, 1024), want) << "record " << r;
    }
    CloseSpillFile();
}

// A reference to no state of the run means the spill store was corrupted:
// reported on the standard error stream and in the record log, status 1.
TEST(SpillStore, ReferenceToNoStateIsBadMemory)
{
    TempDir dir;
    Built built;
    Build(built, dir, "E A*\n");
    RecordsInFile inFile;
    std::string spill = dir / "spill.dat";
    OpenSpillFile(spill.c_str());
    DfaNode* table[256] = {};
    PutDfaTab(table, 1);
    std::string bytes = ReadFile(spill);
    bytes[1024 + 4 * 66] = 99;  // character B leads to the state with creation index 98
    WriteFile(spill, bytes);

    setenv("RECORD", dir.path().c_str(), 1);
    RecordReset();
    testing::internal::CaptureStderr();
    SetEndProgramThrows(true);
    int status = -1;
    try {
        GetDfaTab(built.states, table, 1);
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    SetEndProgramThrows(false);
    std::string err = testing::internal::GetCapturedStderr();
    RecordReset();
    unsetenv("RECORD");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err.rfind("Error - bad memory - from file dfa.cpp line ", 0), 0u) << err;
    EXPECT_EQ(ReadFile(dir / "record"), err);
}

TEST(SpillStore, UncreatableSpillFileIsReportedWithCode3)
{
    TempDir dir;
    std::string name = dir / "missing/t_w_f_3.dat";
    testing::internal::CaptureStderr();
    int code = RaisedCode([&] { OpenSpillFile(name.c_str()); });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 3);
    EXPECT_EQ(err, "can't open temp file " + name + "\nErrno=2: No such file or directory\n");
}

TEST(PendingStack, LastPushedFirstPoppedAcrossGrowth)
{
    std::vector<DfaNode> states(300);
    EXPECT_EQ(PopDfa(), nullptr);
    for (DfaNode& s : states)
        PushDfa(&s);
    for (size_t i = states.size(); i-- > 0;)
        ASSERT_EQ(PopDfa(), &states[i]) << "slot " << i;
    EXPECT_EQ(PopDfa(), nullptr);
}

TEST(FreeDFAarea, ReleasesEveryStateAndEmptiesTheValue)
{
    TempDir dir;
    Built built;
    Build(built, dir, "E A*\n");
    ASSERT_EQ(built.states.byIndex.size(), 2u);
    size_t blocks = MemBlockCount();
    FreeDFAarea(built.states);
    EXPECT_EQ(built.states.first, nullptr);
    EXPECT_EQ(built.states.last, nullptr);
    EXPECT_TRUE(built.states.byIndex.empty());
    EXPECT_EQ(MemBlockCount(), blocks - 4);  // two states, two member arrays
    FreeDFAarea(built.states);
    EXPECT_EQ(MemBlockCount(), blocks - 4);
}

// Runs the generator in this process, in `dir`, on `definition` with the
// output prefix K and returns its exit status. (A leading "/" would make an
// argument a switch, so the paths are relative.)
int Generate(const TempDir& dir, const std::string& definition, std::vector<std::string> options = {})
{
    WriteFile(dir / "def.lex", definition);
    std::string cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::vector<std::string> args = {"scanforge", "def.lex", "K"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    SetEndProgramThrows(true);
    int status = -1;
    try {
        ScanforgeMain(static_cast<int>(args.size()), argv.data());
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    SetEndProgramThrows(false);
    std::filesystem::current_path(cwd);
    return status;
}

// Running out of memory anywhere in the construction or the writers ends the
// run with code 1, and a reset releases whatever the failed run held: a
// failed run never leaves more blocks behind than a finished one (whose
// setting strings the reset does not own).
TEST(LexCollapse, OutOfMemoryAtEveryAllocationEndsWithCode1AndLeaksNothing)
{
    TempDir dir;
    const std::string definition = "ID [A-Z][A-Z0-9]*\nIF IF\nNUM [0-9]+\n";
    long requests = 0;
    auto blocksLeft = [&](long failAt, int* status) {
        ScanforgeReset();
        size_t before = MemBlockCount();
        MemFailAt(failAt);
        *status = Generate(dir, definition);
        requests = MemRequestCount();
        MemFailAt(0);
        ScanforgeReset();
        return MemBlockCount() - before;
    };
    int status = -1;
    blocksLeft(0, &status);  // storage that lives for the whole process
    size_t finished = blocksLeft(0, &status);
    ASSERT_EQ(status, 0);
    long total = requests;
    testing::internal::CaptureStderr();
    long n = 1;
    for (status = 1; status == 1 && n <= total + 1; ++n)
        ASSERT_LE(blocksLeft(n, &status), finished) << "failing allocation " << n;
    std::string err = testing::internal::GetCapturedStderr();
    // The sweep reached the end of the run: only the last requests may fail
    // without ending it.
    EXPECT_GE(n - 1, total);
    EXPECT_EQ(status, 0);
    EXPECT_NE(err.find("Out of memory\n"), std::string::npos);
}

TEST(LexCollapse, AStateLimitEndsTheConstructionAsATableTooLargeAndLeaksNothing)
{
    // An A followed by n more characters from the end: 2^(n+1) states, 1,024
    // here. Past a cap of 100 the run ends with code 2 and the encoder's
    // message for a table too large, leaving no more blocks than a finished
    // run leaves; without the cap the same definition is built.
    TempDir dir;
    const std::string definition = "T (A|B)*A(A|B)(A|B)(A|B)(A|B)(A|B)(A|B)(A|B)(A|B)(A|B)\n";
    auto blocksLeft = [&](size_t limit, int* status) {
        ScanforgeReset();
        const size_t before = MemBlockCount();
        SetDfaStateLimit(limit);
        *status = Generate(dir, definition);
        SetDfaStateLimit(0);
        ScanforgeReset();
        return MemBlockCount() - before;
    };
    int status = -1;
    blocksLeft(0, &status);  // storage that lives for the whole process
    const size_t finished = blocksLeft(0, &status);
    ASSERT_EQ(status, 0);
    testing::internal::CaptureStderr();
    EXPECT_LE(blocksLeft(100, &status), finished);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.find("Table too large: more than 100 states\n"), std::string::npos) << err;
    // The cap counts states exactly: one short of them ends the run, all of them builds it.
    blocksLeft(1023, &status);
    EXPECT_EQ(status, 2);
    blocksLeft(1024, &status);
    EXPECT_EQ(status, 0);
}

// Five thousand tokens that all begin with X: the state reached on X holds
// every token's second atom, more members than the NFA stack could take at
// once.
TEST(LexCollapse, StatesMayHaveThousandsOfMembers)
{
    std::string definition;
    for (int i = 0; i < 5000; ++i) {
        std::string word = {'X', char('A' + i / 676), char('A' + i / 26 % 26), char('A' + i % 26)};
        definition += "T" + std::to_string(i) + " " + word + "\n";
    }
    TempDir dir;
    Built built;
    Build(built, dir, definition);
    ASSERT_NE(built.states.first->next, nullptr);
    EXPECT_EQ(built.states.first->next->set.count, 5000);
    EXPECT_EQ(built.states.first->next->token, 0);
}

// ---- the program ---------------------------------------------------------------

RunResult Scanforge(const TempDir& dir, const std::string& definition, const std::string& prefix)
{
    WriteFile(dir / (prefix + ".lex"), definition);
    RunOptions options;
    options.cwd = dir.path();
    return RunProgram(SCANFORGE_PATH, {prefix + ".lex", prefix}, options);
}

// [AB]*A followed by n more [AB]: the DFA remembers the last n + 1
// characters, 2^(n+1) states, each with a transition on A and on B.
std::string LastCharacters(int n)
{
    std::string e = "T [AB]*A";
    for (int i = 0; i < n; ++i)
        e += "[AB]";
    return e + "\n";
}

// A table beyond the 16-bit format's 32767 transition elements is written
// in the wide format instead of being refused; one that fits keeps the
// 16-bit format.
TEST(TableLimits, BeyondTheSixteenBitElementsTheTableIsWide)
{
    // 2^13 and 2^16 states of 6 elements each.
    for (int n : {12, 15}) {
        SCOPED_TRACE(n);
        TempDir dir;
        RunResult r = Scanforge(dir, LastCharacters(n), "K");
        EXPECT_EQ(r.status, 0) << r.err;
        std::string tab = ReadFile(dir / "Ktab.h");
        EXPECT_NE(tab.find("unsigned int K_wide[] = {"), std::string::npos);
        EXPECT_NE(tab.find("/* " + std::to_string(2u << n) + " states, "), std::string::npos);
        EXPECT_NE(tab.find("LEXOBJECT KObject = {\t0,(short *)K_wide,1,1,0\t};"), std::string::npos);
        EXPECT_EQ(tab.find("LEXNODE"), std::string::npos);
    }
    // Below the limit the 16-bit table is written: 2^11 states * 6 elements + 1.
    TempDir dir;
    RunResult r = Scanforge(dir, LastCharacters(10), "K");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(ReadFile(dir / "Ktab.h").find("/* 2050 nodes, 36876 bytes total table size */"), std::string::npos);
}

// Walks that once met a fixed stack capacity and ended with status 1 and no
// message: the closure of one token of 4864 optional atoms, and the -D
// listing of a section of 5000 alternatives.
TEST(StackDepth, LongTokensAndWideSectionsAreBuilt)
{
    std::string optional = "T ";
    for (int i = 0; i < 4864; ++i)
        optional += "A?";
    std::string alternatives;
    for (int i = 0; i < 5000; ++i)
        alternatives += "T" + std::to_string(i) + " A" + std::to_string(i) + "\n";
    struct Case {
        std::string definition;
        std::vector<std::string> args;
        const char* summary;  // the table's size line
    };
    const Case cases[] = {
        {optional + "\n", {"K"}, "/* 4867 nodes,"},  // 4865 states: the start and one per atom
        {alternatives, {"K", "-D"}, "/* 5004 nodes,"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir / "K.lex", c.definition);
        RunOptions options;
        options.cwd = dir.path();
        options.env["RECORD"] = dir.path();
        std::vector<std::string> all = {"K.lex"};
        all.insert(all.end(), c.args.begin(), c.args.end());
        RunResult r = RunProgram(SCANFORGE_PATH, all, options);
        EXPECT_EQ(r.status, 0) << c.args.back() << "\n" << r.err;
        EXPECT_NE(ReadFile(dir / "Ktab.h").find(c.summary), std::string::npos) << c.args.back();
    }
}

// Parallel builds run several generators in one directory: each keeps its
// work files to itself, so both produce what a lone run produces.
TEST(WorkFiles, TwoRunsInOneDirectoryAtOnceBothSucceed)
{
    TempDir alone;
    ASSERT_EQ(Scanforge(alone, LastCharacters(9), "A").status, 0);
    ASSERT_EQ(Scanforge(alone, "ID [A-Z][A-Z0-9]*\nNUM [0-9]+\nIF IF\n", "B").status, 0);
    TempDir dir;
    WriteFile(dir / "A.lex", LastCharacters(9));
    WriteFile(dir / "B.lex", "ID [A-Z][A-Z0-9]*\nNUM [0-9]+\nIF IF\n");
    std::string sf = SCANFORGE_PATH;
    for (int round = 0; round < 5; ++round) {
        RunOptions options;
        options.cwd = dir.path();
        options.env["TMP"] = std::nullopt;
        RunResult r = RunProgram("/bin/sh", {"-c", "'" + sf + "' A.lex A 2>a.err & '" + sf +
                                                       "' B.lex B 2>b.err & wait %1; a=$?; wait %2; b=$?; "
                                                       "echo $a $b"},
                                 options);
        ASSERT_EQ(r.out, "0 0\n") << ReadFile(dir / "a.err") << ReadFile(dir / "b.err");
        for (const char* file : {"Adef.h", "Atab.h", "Bdef.h", "Btab.h"})
            EXPECT_EQ(ReadFile(dir / file), ReadFile(alone / file)) << file << " in round " << round;
        EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"A.lex", "Adef.h", "Atab.h", "B.lex", "Bdef.h",
                                                                 "Btab.h", "a.err", "b.err"}));
    }
}

}  // namespace
