// Ordering of tag lists: by name field in byte order, by merge sort.
//
// A list is passed as its first entry (none when empty) and linked by
// nextTag/prevTag. Equal names never compare equal, so a merge always puts
// the second list's entry first: a sorted list holds equal names in the
// reverse of their order before sorting.
#pragma once

#include "tags/ctag.h"

// Negative when a sorts before b, else positive; never zero.
int CmpCtag(const Ctag *a, const Ctag *b);

// One list of the entries of a and b, taking a's head only while it sorts
// before b's.
Ctag *MergeCtags(Ctag *a, Ctag *b);

// Cuts a list of two or more entries after its first (larger) half and
// returns the second half.
Ctag *SplitCtags(Ctag *list);

// Returns the list sorted.
Ctag *SortCtags(Ctag *list);
