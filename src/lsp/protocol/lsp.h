// The Language Server Protocol's side of each feature: its params read from
// JSON into the feature's own types, and its typed answer written as JSON.
#pragma once

#include "lsp/features/session.h"
#include "lsp/protocol/json.h"

#include <string>
#include <vector>

Reply DefinitionRequest(Request &rq, const Json &params);
Reply ReferencesRequest(Request &rq, const Json &params);
Reply HoverRequest(Request &rq, const Json &params);
Reply HighlightsRequest(Request &rq, const Json &params);
Reply WorkspaceSymbolsRequest(Request &rq, const Json &params);
Reply DocumentSymbolsRequest(Request &rq, const Json &params);
Reply CompletionRequest(Request &rq, const Json &params);
Reply PrepareRenameRequest(Request &rq, const Json &params);
Reply RenameRequest(Request &rq, const Json &params);
Reply TagNamesRequest(Request &rq, const Json &params);
Reply AllTagNamesRequest(Request &rq, const Json &params);
Reply QueryLinesRequest(Request &rq, const Json &params);
Reply PrepareCallHierarchyRequest(Request &rq, const Json &params);
Reply IncomingCallsRequest(Request &rq, const Json &params);
Reply OutgoingCallsRequest(Request &rq, const Json &params);

// The error code of a refused request (a rename that cannot be made).
constexpr int kRequestFailed = -32803;

struct Diagnostic;

// The textDocument/publishDiagnostics notification of the file at path,
// as the message's text: its diagnostics, or none (an empty list clears
// what was shown).
std::string PublishDiagnosticsText(const std::string &path, const std::vector<Diagnostic> &diagnostics);
