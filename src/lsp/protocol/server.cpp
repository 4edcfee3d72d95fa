#include "lsp/protocol/server.h"

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "lsp/workspace/documents.h"
#include "lsp/workspace/folders.h"
#include "lsp/protocol/framing.h"
#include "lsp/protocol/json.h"
#include "lsp/features/querylines.h"
#include "lsp/features/rename.h"
#include "lsp/features/requests.h"
#include "lsp/workspace/uri.h"

namespace {

MessageSink sendBody;
bool initialized;
bool shutdownRequested;
bool exiting;

void Send(const Json &message)
{
    sendBody(Serialise(message));
}

void Log(int type, const std::string &message)
{
    Send({{"jsonrpc", "2.0"}, {"method", "window/logMessage"}, {"params", {{"type", type}, {"message", message}}}});
}

void Respond(const Json &id, const Reply &reply)
{
    if (!reply.code && !reply.raw.empty()) {
        sendBody("{\"jsonrpc\":\"2.0\",\"id\":" + Serialise(id) + ",\"result\":" + reply.raw + "}");
        return;
    }
    Json message = {{"jsonrpc", "2.0"}, {"id", id}};
    if (reply.code)
        message["error"] = {{"code", reply.code}, {"message", reply.message}};
    else
        message["result"] = reply.result;
    Send(message);
}

// tagsFile and usesFile, from an object that holds them or holds them
// under "quillmark".
void ReadSettings(const Json &settings)
{
    const Json *own = Member(settings, "quillmark");
    const Json &from = own ? *own : settings;
    if (Member(from, "tagsFile") || Member(from, "usesFile"))
        SetFileSettings(StringMember(from, "tagsFile"), StringMember(from, "usesFile"));
}

Reply Initialize(const Json &params)
{
    std::vector<std::string> uris;
    if (const Json *list = Member(params, "workspaceFolders"); list && list->is_array()) {
        for (const Json &folder : *list)
            uris.push_back(StringMember(folder, "uri"));
    } else if (std::string root = StringMember(params, "rootUri"); !root.empty()) {
        uris.push_back(root);
    } else if (std::string path = StringMember(params, "rootPath"); !path.empty()) {
        uris.push_back(UriFromPath(path));  // clients older than rootUri
    }
    SetFolders(uris);
    if (const Json *options = Member(params, "initializationOptions"))
        ReadSettings(*options);
    positionsInUtf8 = false;
    const Json *caps = Member(params, "capabilities");
    const Json *general = caps ? Member(*caps, "general") : nullptr;
    const Json *encodings = general ? Member(*general, "positionEncodings") : nullptr;
    if (encodings && encodings->is_array())
        for (const Json &e : *encodings)
            if (e.is_string() && e.get<std::string>() == "utf-8")
                positionsInUtf8 = true;
    const Json *workspace = caps ? Member(*caps, "workspace") : nullptr;
    const Json *edit = workspace ? Member(*workspace, "workspaceEdit") : nullptr;
    const Json *versions = edit ? Member(*edit, "documentChanges") : nullptr;
    editsWithVersions = versions && versions->is_boolean() && versions->get<bool>();
    initialized = true;
    Reply r;
    r.result = {
        {"capabilities",
         {{"positionEncoding", positionsInUtf8 ? "utf-8" : "utf-16"},
          {"textDocumentSync", {{"openClose", true}, {"change", 1}}},
          {"definitionProvider", true},
          {"referencesProvider", true},
          {"hoverProvider", true},
          {"documentHighlightProvider", true},
          {"workspaceSymbolProvider", true},
          {"documentSymbolProvider", true},
          {"completionProvider", {{"triggerCharacters", {"."}}}},
          {"renameProvider", {{"prepareProvider", true}}},
          {"workspace", {{"workspaceFolders", {{"supported", true}, {"changeNotifications", true}}}}}}},
        {"serverInfo", {{"name", "quillmark-lsp"}, {"version", QUILLMARK_VERSION}}}};
    return r;
}

void ChangeFolders(const Json &params)
{
    const Json *event = Member(params, "event");
    if (!event)
        return;
    std::vector<std::string> uris;
    for (const Folder &f : folders)
        uris.push_back(f.uri);
    // A folder removed under another spelling is the same folder.
    if (const Json *removed = Member(*event, "removed"); removed && removed->is_array())
        for (const Json &r : *removed)
            if (const std::string gone = FolderIdentity(StringMember(r, "uri")); !gone.empty())
                std::erase_if(uris, [&gone](const std::string &uri) { return FolderIdentity(uri) == gone; });
    if (const Json *added = Member(*event, "added"); added && added->is_array())
        for (const Json &a : *added)
            uris.push_back(StringMember(a, "uri"));
    SetFolders(uris);
}

void Notification(const std::string &method, const Json &params)
{
    if (method == "exit") {
        exiting = true;
        return;
    }
    if (!initialized)
        return;
    const Json *doc = Member(params, "textDocument");
    const std::string uri = doc ? StringMember(*doc, "uri") : "";
    const Json *version = doc ? Member(*doc, "version") : nullptr;
    const int64_t clientVersion = version && version->is_number_integer() ? version->get<int64_t>() : 0;
    if (method == "textDocument/didOpen" && !uri.empty()) {
        SetDocument(uri, StringMember(*doc, "text"), clientVersion);
    } else if (method == "textDocument/didChange" && !uri.empty()) {
        // Full sync: the last change holds the whole text.
        const Json *changes = Member(params, "contentChanges");
        if (changes && changes->is_array() && !changes->empty() && !Member(changes->back(), "range"))
            SetDocument(uri, StringMember(changes->back(), "text"), clientVersion);
    } else if (method == "textDocument/didClose" && !uri.empty()) {
        CloseDocument(uri);
    } else if (method == "workspace/didChangeConfiguration") {
        if (const Json *settings = Member(params, "settings"))
            ReadSettings(*settings);
    } else if (method == "workspace/didChangeWorkspaceFolders") {
        ChangeFolders(params);
    }
    // Anything else, $/cancelRequest among them, needs nothing: every
    // request is answered before the next message is read.
}

Reply Request(const std::string &method, const Json &params)
{
    if (method == "initialize")
        return initialized ? ErrorReply(kInvalidRequest, "initialize was sent twice") : Initialize(params);
    if (!initialized)
        return ErrorReply(kServerNotInitialized, "the server is not initialized");
    if (shutdownRequested)
        return ErrorReply(kInvalidRequest, "the server is shutting down");
    if (method == "shutdown") {
        shutdownRequested = true;
        Reply r;
        r.result = nullptr;
        return r;
    }
    using Handler = Reply (*)(const Json &, LogFunction);
    static const struct {
        const char *method;
        Handler handler;
    } kHandlers[] = {
        {"textDocument/definition", Definition},
        {"textDocument/references", References},
        {"textDocument/hover", Hover},
        {"textDocument/documentHighlight", DocumentHighlights},
        {"workspace/symbol", WorkspaceSymbols},
        {"textDocument/documentSymbol", DocumentSymbols},
        {"textDocument/completion", Completion},
        {"textDocument/prepareRename", PrepareRename},
        {"textDocument/rename", Rename},
        {"quillmark/names", TagNames},
        {"quillmark/allNames", AllTagNames},
        {"quillmark/query", QueryLines},
    };
    for (const auto &h : kHandlers)
        if (method == h.method)
            return h.handler(params, Log);
    return ErrorReply(kMethodNotFound, "no such method: " + method);
}

}  // namespace

void StartSession(MessageSink sink)
{
    sendBody = std::move(sink);
    initialized = shutdownRequested = exiting = false;
    SetFolders({});
    SetFileSettings("", "");
    ClearDocuments();
}

bool SessionEnded()
{
    return exiting;
}

bool SessionEndedInOrder()
{
    return exiting && shutdownRequested;
}

void HandleMessage(const std::string &body)
{
    Json message = Json::parse(body, nullptr, false);
    if (message.is_discarded()) {
        Respond(nullptr, ErrorReply(kParseError, "the message is not JSON"));
        return;
    }
    const Json *id = Member(message, "id");
    const Json *method = Member(message, "method");
    const bool validId = id && (id->is_number_integer() || id->is_string());
    if (!method && id && (Member(message, "result") || Member(message, "error")))
        return;  // an answer to a request of ours: none is sent
    if (!message.is_object() || !method || !method->is_string() || (id && !validId)) {
        Respond(validId ? *id : Json(nullptr), ErrorReply(kInvalidRequest, "not a request or a notification"));
        return;
    }
    const Json *params = Member(message, "params");
    static const Json kNoParams = Json::object();
    const Json &p = params ? *params : kNoParams;
    Reply reply;
    try {
        if (!id) {
            Notification(method->get<std::string>(), p);
            return;
        }
        reply = Request(method->get<std::string>(), p);
    } catch (const std::exception &e) {
        // The JSON library throws on what no check above foresaw: a
        // request gets an error rather than the client losing the server.
        if (!id)
            return;
        reply = ErrorReply(kInternalError, e.what());
    }
    Respond(*id, reply);
}

int ServeLsp(FILE *in, FILE *out)
{
    StartSession([out](const std::string &body) { WriteFrame(out, body); });
    std::string body;
    while (!SessionEnded()) {
        const char *error = nullptr;
        FrameResult r = ReadFrame(in, &body, &error);
        if (r == FrameResult::kEnd)
            break;
        if (r == FrameResult::kBadHeader) {
            Log(1, std::string("quillmark-lsp: a message was not read: ") + error);
            continue;
        }
        HandleMessage(body);
    }
    // 0 only for the orderly end: shutdown, then exit. Input that ends
    // without exit is a client gone away.
    return SessionEndedInOrder() ? 0 : 1;
}
