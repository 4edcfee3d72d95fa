// One whole run of the tool, as main starts it.
#pragma once

// Parses argv, reads the inputs, writes the tags file and prints what there
// is to print. Returns the exit status. Leaves the tag set and the string
// pool empty, so that it can run again in the same process.
int RunQuillmark(int argc, char **argv);
