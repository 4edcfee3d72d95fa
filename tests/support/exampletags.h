// The example objects (examples/, and the same sources as later RGBDS
// releases assembled them) and the tags each must give.
#pragma once

#include <string>
#include <vector>

struct Example {
    const char *object;
    std::string tags;
    // With -m, which adds the symbols that macros and repeat blocks define.
    std::string macroTags = tags;
};

// One tag line: NAME \t FILE \t LINE ;" \t KIND.
std::string Tag(const std::string &name, const std::string &file, int line, char kind);

// Every example object with its tags; big.o last.
std::vector<Example> AllExamples();

// The lines of text, each with its newline.
std::vector<std::string> SplitLines(const std::string &text);

// What one run over every example object writes: the union of their lines,
// sorted by name, the one pair of equal names ("Init") in the order that
// the tag set gives them.
std::string AllExamplesTags();
