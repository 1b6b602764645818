// The engine's internal records, shared by its modules and never seen by
// applications (KORVAN.H is the public face).
#ifndef KORVAN_ENGINE_INTERNAL_H
#define KORVAN_ENGINE_INTERNAL_H

#include "KORVAN.H"

// One slot of the object table.
struct LEXOBJSLOT {
    LEXOBJECT* Object;
    char** TextTab;     // token texts of a loaded object, else null
    char** FlagTab;     // flag records of a loaded object, else null
    unsigned InUse : 1;
    unsigned Owned : 1; // the engine allocated the object's memory
};

// The slot named by an object handle, or null when the handle is not valid.
LEXOBJSLOT* LexObjectSlot(short handle);

#endif
