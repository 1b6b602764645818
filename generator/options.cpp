// Freezes the settings globals into a section's options value. Exposes
// FreezeOptions (options.h); the only module besides the driver and the
// reader that reads the settings.
#include "options.h"

#include "settings.h"
#include "workfiles.h"

SectionOptions FreezeOptions()
{
    SectionOptions o;
    o.prefix = OutputPrefix != nullptr ? OutputPrefix : "";
    size_t slash = o.prefix.rfind('/');
    if (o.prefix.size() == (slash == std::string::npos ? 0 : slash + 1))
        o.prefix += "Lex";
    slash = o.prefix.rfind('/');
    o.identifier = slash == std::string::npos ? o.prefix : o.prefix.substr(slash + 1);
    o.tokenBase = TokenBase;
    o.tokenMax = TokenMax;
    o.caseSensitive = CaseSensitive != 0;
    o.flagTable = CreateFlagTab != 0;
    o.textTable = CreateTextTab != 0;
    o.loadable = CreateLoadable != 0;
    o.makeStatic = MakeStatic != 0;
    o.debugging = DebuggingMode != 0;
    o.verbose = Verbose != 0;
    o.utf8 = Utf8Section != 0;
    o.flagWidth = FlagStructWidth;
    for (int n = 0; n < 6; ++n)
        o.workfiles[n] = workfilename[n] != nullptr ? workfilename[n] : "";
    return o;
}
