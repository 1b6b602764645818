// The options of one table section: the settings as they stand when the
// section ends, frozen into a value that every later stage of the section
// reads instead of the settings globals.
#ifndef SCANFORGE_OPTIONS_H
#define SCANFORGE_OPTIONS_H

#include <array>
#include <string>

struct SectionOptions {
    std::string prefix;      // output file prefix; never names no file (see FreezeOptions)
    std::string identifier;  // the prefix without its directory part: names C identifiers
    short tokenBase = 1;     // first token number of the section
    short tokenMax = 1;      // last token number of the section
    bool caseSensitive = false;
    bool flagTable = false;
    bool textTable = false;
    bool loadable = false;
    bool makeStatic = false;
    bool debugging = false;
    bool verbose = false;
    bool utf8 = false;  // a token of the section was defined in UTF-8 mode
    short flagWidth = 0;
    std::array<std::string, 6> workfiles;  // the run's work-file names (workfiles.h)
};

// The settings as they stand now. A prefix that names no file of its own
// (empty, or a directory alone such as "gen/") gets "Lex" appended, so that
// the outputs and the identifiers in them are named: "gen/" writes
// gen/Lexdef.h with LexTable, not gen/def.h with Table.
SectionOptions FreezeOptions();

#endif
