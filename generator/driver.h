// The generator's run sequence, as the driver's main path runs it once per
// run (generator.h has the whole run).
#ifndef SCANFORGE_DRIVER_H
#define SCANFORGE_DRIVER_H

// Initialises (ScanforgeInit), builds the definition file (LexBuild) and
// wraps up (LexWrapup). Returns 0; failures are raised through DoError.
short CreateLEX();
// Selects the out-of-memory policy that raises code 1 and makes the
// work-file directory (code 5 when it cannot be made).
void ScanforgeInit();
// Removes the work files and their directory; missing files are no error.
void LexWrapup();

#endif
