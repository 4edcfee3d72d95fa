// A build's messages as diagnostics where the user edits: each at its
// innermost place's file and line, the places around it beside it.
#pragma once

#include <string>
#include <vector>

#include "lsp/features/results.h"
#include "lsp/features/session.h"
#include "lsp/text/buildoutput.h"

// The report of messages from a build that ran in the folder at folder
// (normal): the tools' paths are relative to it, or absolute. A message
// whose place is in no file that can be read is shown by itself.
BuildReport ReportBuild(Request &rq, const std::string &folder, const std::vector<BuildMessage> &messages);
