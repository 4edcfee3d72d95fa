/*
 * Looks up a revision's layout traits by number in a constant table.
 */
#include "object/revisions.h"

namespace {

constexpr Revision kRevisions[] = {
    {9, false, false, false},
    {10, false, false, true},
    {11, true, false, true},
    {12, true, false, false},
    {13, true, true, false},
};

}  // namespace

const Revision *FindRevision(int32_t number, bool laterRevisions)
{
    // Without laterRevisions, 10 matches its row but fails the second test, so null results.
    for (const Revision &r : kRevisions)
        if (r.number == number && (laterRevisions || number == 9))
            return &r;
    return nullptr;
}
