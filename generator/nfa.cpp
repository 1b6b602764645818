// The NFA of one table section: the node pool, section start and end, the
// token work files 0-2, and the joins of every token into MasterNFAlist.
#include "nfa.h"

#include <cerrno>
#include <cstdio>
#include <new>

#include "dfa.h"
#include "nfastack.h"
#include "expression.h"
#include "settings.h"
#include "utility.h"
using namespace korvan;
#include "writers.h"

const char WhiteSpace[] = " \t\f\r";

namespace {

// Nodes are carved out of chunks, so building a section costs one allocation
// per chunk and releasing it one free per chunk.
constexpr int kChunkNodes = 625;

struct Chunk {
    Chunk* previous;  // the chunk allocated before this one
    NfaNode nodes[kChunkNodes];
    int used;         // nodes handed out from this chunk
};

Chunk* newest = nullptr;
uint32_t serial = 0;  // creation serial of the section's next node

// Streams of the work files, indexed as workfilename; this module opens the
// token files 0 to 2 only.
std::FILE* workfile[6] = {};

bool pending = false;  // a token was built since the section started

// Closes every open work-file slot; the first slot whose lines could not all
// be written (a full TMP), or -1, with errno telling why.
int CloseWorkFiles()
{
    int failed = -1;
    int failure = 0;
    for (int n = 0; n < 6; ++n) {
        std::FILE*& f = workfile[n];
        if (f == nullptr)
            continue;
        bool lost = std::ferror(f) != 0;
        int err = lost ? EIO : 0;
        if (std::fclose(f) != 0 && !lost) {
            lost = true;
            err = errno;
        }
        if (lost && failed < 0) {
            failed = n;
            failure = err;
        }
        f = nullptr;
    }
    errno = failure;
    return failed;
}

// One line of a token work file. Files 1 and 2 get a line for every token,
// empty when the field is absent, so that line k always belongs to the
// section's k-th token, even when an option changes inside the section.
void WriteField(int slot, const char* field, int assertLine)
{
    if (DebuggingMode)
        LEX_ASSERT(workfile[slot] != nullptr, "LEX04", assertLine);
    if (workfile[slot] == nullptr)
        return;
    std::fputs(field != nullptr ? field : "", workfile[slot]);
    std::fputc('\n', workfile[slot]);
}

const char* Shown(const char* s) { return s != nullptr ? s : "(null)"; }

// Unites a token's fragment with everything built before it in the section.
void Join(NfaFragment token)
{
    if (MasterNFAlist.first == nullptr) {
        MasterNFAlist = token;
        return;
    }
    MasterNFAlist = UniteNfa(MasterNFAlist, token);
}

}  // namespace

NfaNode* NewNfaNode(uint16_t type)
{
    if (newest == nullptr || newest->used == kChunkNodes) {
        auto* chunk = new (allocate(sizeof(Chunk))) Chunk{};
        chunk->previous = newest;
        newest = chunk;
    }
    NfaNode* n = &newest->nodes[newest->used++];
    *n = NfaNode{};
    n->type = type;
    n->id = serial++;
    return n;
}

NfaFragment UniteNfa(NfaFragment a, NfaFragment b)
{
    NfaNode* split = NewNfaNode(CONN);
    NfaNode* join = NewNfaNode(CONN);
    split->next[0] = a.first;
    split->next[1] = b.first;
    a.last->next[0] = join;
    b.last->next[0] = join;
    return {split, join};
}

void InitNFA()
{
    for (int n = WF_NAME; n <= WF_TEXT; ++n) {
        if (workfile[n] != nullptr)
            std::fclose(workfile[n]);
        workfile[n] = workfilename[n] != nullptr ? std::fopen(workfilename[n], "w") : nullptr;
        if (workfile[n] == nullptr) {
            std::fprintf(stderr, "can't open workfile %d\n", n);
            DoError(5);
        }
    }
    TokenMax = TokenBase;
}

NfaFragment* BuildLexItem(const char* name, const char* flags, const char* text, const char* expression)
{
    if (DebuggingMode)
        LEX_ASSERT(CheckHeap(), "LEX04", __LINE__);
    // Token numbers travel as 16-bit signed values (the engine's results, the
    // generated headers): the number after 32767 has wrapped and would reach
    // applications as a negative token.
    if (TokenMax <= 0) {
        std::fprintf(stderr, "Too many tokens: %s would be token 32768\n", Shown(name));
        DoError(2);
    }
    pending = true;
    if (DebuggingMode)
        std::printf("Build: %d: %s\t%s\t%s\t%s\n", TokenMax, Shown(name), Shown(flags), Shown(text),
                    Shown(expression));
    WriteField(WF_NAME, name, __LINE__);
    WriteField(WF_TEXT, text, __LINE__);
    WriteField(WF_FLAG, flags, __LINE__);
    Join(CompileExpression(expression, static_cast<uint16_t>(TokenMax)));
    ++TokenMax;
    return &MasterNFAlist;
}

short FinishThisNFA()
{
    // The writers read the token files by name, so they must be complete on
    // disk before the DFA builder runs; a token file that lost lines would
    // leave tokens out of the outputs.
    if (int failed = CloseWorkFiles(); failed >= 0) {
        int err = errno;
        char message[48];
        std::snprintf(message, sizeof message, "can't write workfile %d\n", failed);
        errno = err;
        ReadFailure(message);
    }
    if (!pending)
        return TokenBase;
    pending = false;
    if (DebuggingMode) {
        std::printf("LEX:\tdump nfa list\n");
        LexDumpNFA(MasterNFAlist.first, MasterNFAlist.last);
    }
    --TokenMax;
    if (Verbose)
        std::printf("LEX:\tcollapse nfa\n");
    LexCollapse();
    if (Verbose) {
        std::printf("LEX:\tCreated %sdef.h\n", OutputPrefix);
        if (CreateLoadable) {
            std::printf("\tCreated %s.LLT\n", OutputPrefix);
        } else {
            std::printf("\tCreated %stab.h\n", OutputPrefix);
            if (CreateFlagTab)
                std::printf("\tCreated %sflg.h\n", OutputPrefix);
            if (CreateTextTab)
                std::printf("\tCreated %stxt.h\n", OutputPrefix);
        }
        std::printf("\n");
    }
    TokenBase = static_cast<short>(TokenMax + 1);
    return TokenBase;
}

void FreeNFAarea()
{
    while (newest != nullptr) {
        Chunk* previous = newest->previous;
        FreeMem(newest);
        newest = previous;
    }
    serial = 0;
    MasterNFAlist = {nullptr, nullptr};
}

void ResetNFA()
{
    CloseWorkFiles();
    FreeNFAarea();
    pending = false;
}
