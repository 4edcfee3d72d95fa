// The call hierarchy: a global label in ROM as an item, the places that
// reference it grouped under the global label whose body holds each
// (incoming calls), and the global labels in ROM that its body references
// (outgoing calls). A reference is what Find References lists: a recorded
// use, or the name written whole in code.
#pragma once

#include <string>
#include <vector>

#include "lsp/features/lookup.h"

struct CallItem {
    std::string name;   // the label as the text names it, or a file's name
    char kind = 'f';    // the tag's kind letter; 0 for a file
    std::string path;   // normal
    LineSpan line;      // its definition's whole line (a file's first line)
    LineSpan selection; // its name on that line
    // Where the label's name is defined, for the requests on this item:
    // its own selection, but for a label whose body goes on at the top of
    // another file (path); none for a file.
    bool label = true;
    TextPosition at;
};

struct CallGroup {
    CallItem item;
    // The places: for incoming calls in item's file, for outgoing calls in
    // the asked label's.
    std::vector<LineSpan> ranges;
};

// The items of the global labels in ROM that the name at pos stands for.
std::vector<CallItem> PrepareCallHierarchy(Request &rq, const TextPosition &pos);

// The label at pos (an item's name on its line): who references it, by the
// global label above each place in its file (a label that a macro call
// made counts at that line; above a file's first label, the scope that the
// tags give its local labels; else the file itself).
std::vector<CallGroup> IncomingCalls(Request &rq, const TextPosition &pos);

// The global labels in ROM, other than itself, that the body of the label
// at pos references: from its line to the next global label's in its file.
std::vector<CallGroup> OutgoingCalls(Request &rq, const TextPosition &pos);
