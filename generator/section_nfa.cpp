// The NFA of the running section: numbering, the token files and the master
// list. Exposes what section_nfa.h lists; the master list is private.
#include "section_nfa.h"

#include <cstdio>

#include "diagnostics.h"
#include "expression.h"
#include "settings.h"
#include "support.h"
#include "workfiles.h"

namespace {

NfaFragment master = {nullptr, nullptr};

const char* Shown(const char* s) { return s != nullptr ? s : "(null)"; }

}  // namespace

void InitNFA()
{
    OpenTokenFiles();
    TokenMax = TokenBase;
}

NfaFragment* BuildLexItem(const char* name, const char* flags, const char* text, const char* expression)
{
    if (DebuggingMode)
        LEX_ASSERT(CheckHeap(), "LEX04", __LINE__);
    // Token numbers travel as 16-bit signed values (the engine's results, the
    // generated headers): the number after 32767 has wrapped and would reach
    // applications as a negative token.
    if (TokenMax <= 0)
        FatalAt(FirstColumn(), 2, "Too many tokens: %s would be token 32768\n", Shown(name));
    if (DebuggingMode)
        std::printf("Build: %d: %s\t%s\t%s\t%s\n", TokenMax, Shown(name), Shown(flags), Shown(text),
                    Shown(expression));
    WriteTokenFields(name, flags, text);
    NfaFragment token = CompileExpression(expression, static_cast<uint16_t>(TokenMax));
    master = master.first == nullptr ? token : UniteNfa(master, token);
    ++TokenMax;
    return &master;
}

NfaFragment SectionNfa() { return master; }

void FreeNFAarea()
{
    ReleaseNfaNodes();
    master = {nullptr, nullptr};
}

void ResetNFA() { FreeNFAarea(); }
