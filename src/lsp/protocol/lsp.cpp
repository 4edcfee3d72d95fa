/*
 * Translates between the protocol's JSON and the feature functions. Each request handler reads its
 * params into plain values, calls one feature function and shapes what comes back into a Reply;
 * the helpers above the handlers do the reading and shaping. Params that lack a usable position
 * mostly give an empty or null result, not an error. Long lists of places and published
 * diagnostics are written straight as text, and the rest is built as JSON values. Call hierarchy
 * items carry their position in a data member that comes back with later requests.
 */
#include "lsp/protocol/lsp.h"

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "lsp/features/calls.h"
#include "lsp/features/querylines.h"
#include "lsp/features/rename.h"
#include "lsp/features/requests.h"
#include "lsp/features/results.h"
#include "lsp/workspace/uri.h"

namespace {

// The line and character of pos, and the document's uri.
bool ReadPosition(const Json &pos, std::string uri, TextPosition *at)
{
    const Json *line = Member(pos, "line");
    const Json *character = Member(pos, "character");
    // Negative, fractional and non-numeric values are refused here, so the get calls below cannot
    // throw.
    if (!line || !character || !line->is_number_unsigned() || !character->is_number_unsigned())
        return false;
    at->uri = std::move(uri);
    // Clamped, not just cast: 5000000000 becomes 4294967295, where a plain cast would wrap to
    // 705032704 and point at some other line.
    at->line = static_cast<uint32_t>(std::min<uint64_t>(line->get<uint64_t>(), UINT32_MAX));
    at->character = static_cast<uint32_t>(std::min<uint64_t>(character->get<uint64_t>(), UINT32_MAX));
    // A missing uri arrives here as "" and makes the whole position unusable.
    return !at->uri.empty();
}

// A position's document, line and character, from a request's params.
bool ReadTextPosition(const Json &params, TextPosition *at)
{
    const Json *doc = Member(params, "textDocument");
    const Json *pos = Member(params, "position");
    return doc && pos && ReadPosition(*pos, StringMember(*doc, "uri"), at);
}

Json RangeOf(const LineSpan &s)
{
    return LineRange(s.line, s.start, s.end);
}

// The places as a JSON list, written as text (see AppendLocation): a file's
// URI made once for its run of places.
std::string LocationsText(const std::vector<Place> &places)
{
    std::string list = "[";
    std::string uriPath, uri;
    for (const Place &p : places) {
        // Only the previous path is remembered, so places of one file should stand together.
        // Scattered ones still give a correct list, but convert the path again at each change.
        if (p.path != uriPath) {
            uriPath = p.path;
            uri = UriFromPath(uriPath);
        }
        // A length over 1 means that something already follows the opening bracket, so a comma is
        // due.
        if (list.size() > 1)
            list += ',';
        AppendLocation(&list, uri, p.line);
    }
    return list + "]";
}

Reply Places(const std::vector<Place> &places)
{
    Reply r;
    // With no places this empty array is the answer; otherwise the text in raw stands in for it.
    r.result = Json::array();
    if (!places.empty())
        r.raw = LocationsText(places);
    return r;
}

Reply Of(Json result)
{
    Reply r;
    r.result = std::move(result);
    return r;
}

// SymbolKind: Function, Variable, Constant; Field for other lines.
int SymbolKindOf(char kind)
{
    return kind == 'f' ? 12 : kind == 'v' ? 13 : kind == 'd' ? 14 : 8;
}

// CompletionItemKind: Function, Variable, Constant; Text for other lines.
int CompletionKindOf(char kind)
{
    return kind == 'f' ? 3 : kind == 'v' ? 6 : kind == 'd' ? 21 : 1;
}

// Calls itself for the children, so the JSON nests as deeply as the symbols do.
Json SymbolJson(const DocumentSymbol &s)
{
    Json range = RangeOf(s.span);
    range["end"] = {{"line", s.endLine}, {"character", s.endCharacter}};
    Json children = Json::array();
    for (const DocumentSymbol &c : s.children)
        children.push_back(SymbolJson(c));
    return {{"name", s.name}, {"kind", SymbolKindOf(s.kind)}, {"detail", KindText(s.kind)},
            {"range", std::move(range)}, {"selectionRange", RangeOf(s.span)}, {"children", std::move(children)}};
}

// A call hierarchy item: a label (Function) with where later requests on it
// look in data, or a file (File), which has no calls of its own.
Json CallItemJson(const CallItem &item)
{
    Json j = {{"name", item.name},
              {"kind", item.label ? 12 : 1},
              {"detail", item.label ? KindText(item.kind) : "no label above"},
              {"uri", UriFromPath(item.path)},
              {"range", RangeOf(item.line)},
              {"selectionRange", RangeOf(item.selection)}};
    // The client hands data back unchanged when it asks for the item's calls, so no state is kept
    // here between the requests. The three keys must match what ReadCallItem reads. A file's item
    // gets no data, and its calls therefore come out as an empty list.
    if (item.label)
        j["data"] = {{"uri", item.at.uri}, {"line", item.at.line}, {"character", item.at.character}};
    return j;
}

// The position an item's requests look at: its data, written by
// CallItemJson; false for a file's item or one of another server.
bool ReadCallItem(const Json &params, TextPosition *at)
{
    const Json *item = Member(params, "item");
    const Json *data = item ? Member(*item, "data") : nullptr;
    // Both the uri and the position are taken from data, not from the item's own uri and range,
    // which describe what is displayed.
    return data && ReadPosition(*data, StringMember(*data, "uri"), at);
}

// Incoming and outgoing calls have the same shape except for the key of the item, "from" or "to",
// which the caller passes as itemKey.
Reply CallsReply(const std::vector<CallGroup> &groups, const char *itemKey)
{
    Json list = Json::array();
    for (const CallGroup &g : groups) {
        Json ranges = Json::array();
        for (const LineSpan &r : g.ranges)
            ranges.push_back(RangeOf(r));
        list.push_back({{itemKey, CallItemJson(g.item)}, {"fromRanges", std::move(ranges)}});
    }
    return Of(std::move(list));
}

}  // namespace

Reply PrepareCallHierarchyRequest(Request &rq, const Json &params)
{
    TextPosition pos;
    if (!ReadTextPosition(params, &pos))
        return Of(nullptr);
    const std::vector<CallItem> items = PrepareCallHierarchy(rq, pos);
    // Having no item is answered with null, as is an unusable position; an empty list is not sent.
    if (items.empty())
        return Of(nullptr);
    Json list = Json::array();
    for (const CallItem &i : items)
        list.push_back(CallItemJson(i));
    return Of(std::move(list));
}

Reply IncomingCallsRequest(Request &rq, const Json &params)
{
    TextPosition pos;
    // An item without usable data gives an empty list, and IncomingCalls is not run.
    return CallsReply(ReadCallItem(params, &pos) ? IncomingCalls(rq, pos) : std::vector<CallGroup>{}, "from");
}

Reply OutgoingCallsRequest(Request &rq, const Json &params)
{
    TextPosition pos;
    return CallsReply(ReadCallItem(params, &pos) ? OutgoingCalls(rq, pos) : std::vector<CallGroup>{}, "to");
}

Reply DefinitionRequest(Request &rq, const Json &params)
{
    TextPosition pos;
    return Places(ReadTextPosition(params, &pos) ? Definition(rq, pos) : std::vector<Place>{});
}

Reply ReferencesRequest(Request &rq, const Json &params)
{
    TextPosition pos;
    if (!ReadTextPosition(params, &pos))
        return Places({});
    const Json *context = Member(params, "context");
    const Json *withDecl = context ? Member(*context, "includeDeclaration") : nullptr;
    // The declaration is included only for a real JSON true. A missing context, a missing member
    // or another type counts as false, and the type check comes first because get would throw on a
    // mismatch.
    return Places(References(rq, pos, withDecl && withDecl->is_boolean() && withDecl->get<bool>()));
}

Reply HoverRequest(Request &rq, const Json &params)
{
    TextPosition pos;
    // No usable position and nothing to show both end as an empty optional, answered with null.
    const std::optional<HoverResult> hover = ReadTextPosition(params, &pos) ? Hover(rq, pos) : std::nullopt;
    if (!hover)
        return Of(nullptr);
    return Of({{"contents", {{"kind", "markdown"}, {"value", hover->markdown}}}, {"range", RangeOf(hover->span)}});
}

Reply HighlightsRequest(Request &rq, const Json &params)
{
    TextPosition pos;
    Json list = Json::array();
    if (ReadTextPosition(params, &pos))
        for (const Highlight &h : DocumentHighlights(rq, pos))
            list.push_back({{"range", RangeOf(h.span)}, {"kind", h.write ? 3 : 2}});
    return Of(std::move(list));
}

Reply WorkspaceSymbolsRequest(Request &rq, const Json &params)
{
    Json list = Json::array();
    // A missing query is passed on as "". Each location is the empty range at the start of the
    // symbol's line.
    for (const WorkspaceSymbol &s : WorkspaceSymbols(rq, StringMember(params, "query")))
        list.push_back({{"name", s.name}, {"kind", SymbolKindOf(s.kind)},
                        {"location", LocationAt(UriFromPath(s.place.path), s.place.line)}});
    return Of(std::move(list));
}

Reply DocumentSymbolsRequest(Request &rq, const Json &params)
{
    const Json *doc = Member(params, "textDocument");
    Json list = Json::array();
    // A missing document is passed on as an empty uri, so the feature function is called in either
    // case.
    for (const DocumentSymbol &s : DocumentSymbols(rq, doc ? StringMember(*doc, "uri") : ""))
        list.push_back(SymbolJson(s));
    return Of(std::move(list));
}

Reply CompletionRequest(Request &rq, const Json &params)
{
    TextPosition pos;
    const Completions c = ReadTextPosition(params, &pos) ? Completion(rq, pos) : Completions{};
    Json items = Json::array();
    // The edit states exactly which span the label replaces, so the client does not apply its own
    // idea of where a word begins, which may differ for names holding '.' or '#'.
    for (const CompletionItem &i : c.items)
        items.push_back({{"label", i.label},
                         {"kind", CompletionKindOf(i.kind)},
                         {"detail", i.detail},
                         {"textEdit", {{"range", RangeOf(i.replaced)}, {"newText", i.label}}}});
    // isIncomplete tells the client to ask again as typing goes on, not just filter this list.
    return Of({{"isIncomplete", c.incomplete}, {"items", std::move(items)}});
}

Reply PrepareRenameRequest(Request &rq, const Json &params)
{
    TextPosition pos;
    if (!ReadTextPosition(params, &pos))
        return Of(nullptr);
    // Three outcomes: a refusal becomes an error with its message, a prepared name gives its range
    // and placeholder, and anything else falls through to null.
    const auto answer = PrepareRename(rq, pos);
    if (const auto *refusal = std::get_if<Refusal>(&answer))
        return ErrorReply(kRequestFailed, refusal->message);
    if (const auto *prepared = std::get_if<PrepareRenameResult>(&answer))
        return Of({{"range", RangeOf(prepared->span)}, {"placeholder", prepared->placeholder}});
    return Of(nullptr);
}

Reply RenameRequest(Request &rq, const Json &params)
{
    TextPosition pos;
    // Unlike PrepareRenameRequest, which answers null here, a rename without a usable position is
    // an error with a message.
    if (!ReadTextPosition(params, &pos))
        return ErrorReply(kRequestFailed, "There is no name to rename there.");
    const auto answer = Rename(rq, pos, StringMember(params, "newName"));
    if (const auto *refusal = std::get_if<Refusal>(&answer))
        return ErrorReply(kRequestFailed, refusal->message);
    // std::get throws when the variant holds another alternative, so the refusal has to be dealt
    // with first.
    const RenameEdit &edit = std::get<RenameEdit>(answer);
    // documentChanges with the versions of open documents where the
    // client takes them, else changes. Where the client takes annotations,
    // the edits in comments are put to the user first: a word in a comment
    // may be the name, or only the same word.
    static constexpr char kInComments[] = "quillmark.inComments";
    // Only one of the two is filled, chosen by edit.withVersions for the whole answer. changes is
    // keyed by URI, so a second entry for the same file would replace the first, while
    // documentChanges is a list and would keep both.
    Json changes = Json::object(), documentChanges = Json::array();
    bool anyInComments = false;
    for (const FileEdits &file : edit.files) {
        Json edits = Json::array();
        for (const TextEdit &e : file.edits) {
            edits.push_back({{"range", RangeOf(e.span)}, {"newText", e.newText}});
            if (edit.annotated && e.inComment) {
                // The id is added to the edit just pushed, so this must stay after the push_back.
                edits.back()["annotationId"] = kInComments;
                anyInComments = true;
            }
        }
        const std::string uri = UriFromPath(file.path);
        if (edit.withVersions)
            documentChanges.push_back({{"textDocument", {{"uri", uri}, {"version", file.version ? Json(*file.version) : Json(nullptr)}}},
                                       {"edits", std::move(edits)}});
        else
            changes[uri] = std::move(edits);
    }
    if (!edit.withVersions)
        return Of({{"changes", std::move(changes)}});
    Json result = {{"documentChanges", std::move(documentChanges)}};
    // The annotation is described only when some edit refers to it. Its key here and the
    // annotationId in the edits are the same constant, which is how the client matches them.
    if (anyInComments)
        result["changeAnnotations"] = {{kInComments,
                                        {{"label", "The name in comments"},
                                         {"needsConfirmation", true},
                                         {"description", "Comments that write the name: the assembler does not read them, "
                                                         "so the same word may mean something else there."}}}};
    return Of(std::move(result));
}

Reply TagNamesRequest(Request &rq, const Json &params)
{
    TextPosition pos;
    const std::optional<TagNamesResult> names = ReadTextPosition(params, &pos) ? TagNames(rq, pos) : std::nullopt;
    if (!names)
        return Of(nullptr);
    return Of({{"written", names->written}, {"name", names->name}, {"tags", names->tags}});
}

Reply AllTagNamesRequest(Request &rq, const Json &)
{
    // Takes no position: the params are ignored.
    return Of(AllTagNames(rq));
}

Reply QueryLinesRequest(Request &rq, const Json &params)
{
    TextPosition pos;
    // The result is deliberately unused: a request without a usable position still goes on, with
    // its kind, name and address passed along, and QueryLines gives either lines or a refusal.
    ReadTextPosition(params, &pos);
    const auto answer = QueryLines(rq, StringMember(params, "kind"), pos, StringMember(params, "name"),
                                   StringMember(params, "relativeTo"), StringMember(params, "address"));
    // Refused as invalid params, where the rename handlers answer kRequestFailed.
    if (const auto *refusal = std::get_if<Refusal>(&answer))
        return ErrorReply(kInvalidParams, refusal->message);
    return Of(std::get<std::vector<std::string>>(answer));
}

std::string PublishDiagnosticsText(const std::string &path, const std::vector<Diagnostic> &diagnostics)
{
    // Written as text: a build may give thousands, each of a few objects.
    std::string out = "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/publishDiagnostics\",\"params\":{\"uri\":";
    // Serialise adds the quotes and escapes itself, so the text around it has none.
    out += Serialise(UriFromPath(path));
    out += ",\"diagnostics\":[";
    // With no diagnostics the list is written as [], which in the protocol clears those the client
    // showed for this file before.
    for (size_t i = 0; i < diagnostics.size(); ++i) {
        const Diagnostic &d = diagnostics[i];
        out += i ? ",{\"range\":" : "{\"range\":";
        AppendRange(&out, d.span.line, d.span.start, d.span.end);
        // Severity 1 is an error and 2 a warning.
        out += d.error ? ",\"severity\":1,\"source\":" : ",\"severity\":2,\"source\":";
        out += Serialise(d.source);
        out += ",\"message\":";
        out += Serialise(d.message);
        // An empty code is left out altogether, and so is an empty list of related notes below.
        if (!d.code.empty()) {
            out += ",\"code\":";
            out += Serialise(d.code);
        }
        if (!d.related.empty()) {
            out += ",\"relatedInformation\":[";
            for (size_t r = 0; r < d.related.size(); ++r) {
                const DiagnosticNote &n = d.related[r];
                out += r ? ",{\"location\":{\"uri\":" : "{\"location\":{\"uri\":";
                out += Serialise(UriFromPath(n.path));
                out += ",\"range\":";
                AppendRange(&out, n.span.line, n.span.start, n.span.end);
                // The first brace closes the location, so message becomes its sibling and not a
                // member of it.
                out += "},\"message\":";
                out += Serialise(n.message);
                out += "}";
            }
            out += "]";
        }
        out += "}";
    }
    out += "]}}";
    return out;
}
