// Allocation of the tag set's large arrays.
#pragma once

#include <cstddef>

// Like malloc; for blocks of megabytes it asks the system to back them with
// huge pages where it can, which saves most of the page faults of a run
// that fills hundreds of megabytes once. A block given back with FreeLarge
// (with the size it was asked for) is kept for the next request it can
// serve, since every fresh page costs the system a clearing pass.
void *AllocLarge(size_t bytes);

// The same, cleared to zero.
void *AllocLargeZeroed(size_t bytes);
void FreeLarge(void *block, size_t bytes);

// Gives the kept blocks back (at the end of the run).
void ReleaseLargeCache();
