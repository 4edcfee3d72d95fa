#include "tags/sortctags.h"

#include <cstring>

int CmpCtag(const Ctag *a, const Ctag *b)
{
    int32_t n = a->nameLen < b->nameLen ? a->nameLen : b->nameLen;
    int r = memcmp(CtagText(a), CtagText(b), static_cast<size_t>(n));
    if (r != 0)
        return r < 0 ? -1 : 1;
    return a->nameLen < b->nameLen ? -1 : 1;
}

Ctag *MergeCtags(Ctag *a, Ctag *b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    // A loop, not recursion: lists may hold millions of entries.
    Ctag *head = nullptr;
    Ctag *tail = nullptr;
    while (a && b) {
        Ctag *next;
        if (CmpCtag(a, b) < 0) {
            next = a;
            a = a->nextTag;
        } else {
            next = b;
            b = b->nextTag;
        }
        next->prevTag = tail;
        if (tail)
            tail->nextTag = next;
        else
            head = next;
        tail = next;
    }
    Ctag *rest = a ? a : b;
    tail->nextTag = rest;
    rest->prevTag = tail;
    return head;
}

Ctag *SplitCtags(Ctag *list)
{
    Ctag *slow = list;
    Ctag *fast = list;
    while (fast->nextTag && fast->nextTag->nextTag) {
        fast = fast->nextTag->nextTag;
        slow = slow->nextTag;
    }
    Ctag *second = slow->nextTag;
    slow->nextTag = nullptr;
    return second;
}

Ctag *SortCtags(Ctag *list)
{
    if (!list || !list->nextTag)
        return list;
    Ctag *second = SplitCtags(list);
    Ctag *first = SortCtags(list);
    return MergeCtags(first, SortCtags(second));
}
