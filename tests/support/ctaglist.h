// Helpers for the tag set tests.
#pragma once

#include <string>
#include <vector>

namespace testtags {

// Adds a line with AddCtag; the name field ends at the first tab.
void Add(const std::string &line);

// What the set writes: gathered, sorted, as texts.
std::vector<std::string> Written();

}  // namespace testtags
