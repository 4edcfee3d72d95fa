// Builds and inspects tag lists outside the tag set, for the ordering tests.
#pragma once

#include <string>
#include <vector>

#include "tags/ctag.h"

namespace testtags {

// A list of new entries in the given order (nameLen: up to the first tab),
// linked both ways; none for an empty vector.
Ctag *MakeList(const std::vector<std::string> &lines);

// The texts of a list in nextTag order.
std::vector<std::string> Texts(const Ctag *list);

// True when every prevTag is its predecessor and the head's is none.
bool LinksConsistent(const Ctag *list);

// The texts of every chain of the tag set, bucket by bucket.
std::vector<std::vector<std::string>> Chains();

}  // namespace testtags
