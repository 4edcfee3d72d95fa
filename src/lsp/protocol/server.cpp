/*
 * Carries one client's session from JSON text to answer: HandleMessage parses and checks a
 * message, then hands a notification to Notification or a request to Answer, and Respond writes
 * the reply. Both share the session and three flags (initialized, shutdown requested, exiting)
 * that decide what is accepted, so initialize has to come before other work. ServeLsp puts this on
 * streams: a reader thread takes frames in, and an event queue brings them and the ends of builds
 * to the one thread that runs the server. The reader waits for each message to be handled before
 * it reads another.
 */
#include "lsp/protocol/server.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lsp/workspace/documents.h"
#include "lsp/workspace/folders.h"
#include "lsp/workspace/sources.h"
#include "lsp/protocol/events.h"
#include "lsp/protocol/framing.h"
#include "lsp/protocol/json.h"
#include "lsp/protocol/lsp.h"
#include "lsp/workspace/uri.h"

Server::Server(MessageSink sink, Disk &disk) : send_(std::move(sink)), session_(disk)
{
}

void Server::Send(const Json &message)
{
    send_(Serialise(message));
}

void Server::Log(int type, const std::string &message)
{
    Send({{"jsonrpc", "2.0"}, {"method", "window/logMessage"}, {"params", {{"type", type}, {"message", message}}}});
}

void Server::Respond(const Json &id, const Reply &reply)
{
    // raw is a result already written as JSON, put into the envelope as it is rather than built as
    // a Json first. An error code takes precedence over it.
    if (!reply.code && !reply.raw.empty()) {
        send_("{\"jsonrpc\":\"2.0\",\"id\":" + Serialise(id) + ",\"result\":" + reply.raw + "}");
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
void Server::ReadSettings(const Json &settings)
{
    const Json *own = Member(settings, "quillmark");
    const Json &from = own ? *own : settings;
    // Naming either setting sets both, the absent one to what StringMember gives for it; with
    // neither named, both stay as they were.
    if (Member(from, "tagsFile") || Member(from, "usesFile"))
        SetFileSettings(session_.workspace, StringMember(from, "tagsFile"), StringMember(from, "usesFile"));
    // A list of files; anything else (null among them) puts back the
    // default, every symbol file of rgblink's at the folder's root.
    if (const Json *syms = Member(from, "symFiles")) {
        std::vector<std::string> files;
        // Empty strings and values that are not strings are left out: ["a.sym", "", 3] keeps a.sym
        // alone. An empty list is still a list, told apart from the default by the flag passed
        // below.
        if (syms->is_array())
            for (const Json &f : *syms)
                if (f.is_string() && !f.get<std::string>().empty())
                    files.push_back(f.get<std::string>());
        SetSymFilesSetting(session_.workspace, files, syms->is_array());
    }
    ReadBuildSettings(from);
}

Reply Server::Initialize(const Json &params)
{
    std::vector<std::string> uris;
    // The first form present is used. A workspaceFolders list wins even when empty, and then no
    // folder is set; a null one falls through to rootUri.
    if (const Json *list = Member(params, "workspaceFolders"); list && list->is_array()) {
        for (const Json &folder : *list)
            uris.push_back(StringMember(folder, "uri"));
    } else if (std::string root = StringMember(params, "rootUri"); !root.empty()) {
        uris.push_back(root);
    } else if (std::string path = StringMember(params, "rootPath"); !path.empty()) {
        uris.push_back(UriFromPath(path));  // clients older than rootUri
    }
    SetFolders(session_.workspace, uris);
    if (const Json *options = Member(params, "initializationOptions"))
        ReadSettings(*options);
    session_.utf8Positions = false;
    const Json *caps = Member(params, "capabilities");
    const Json *general = caps ? Member(*caps, "general") : nullptr;
    const Json *encodings = general ? Member(*general, "positionEncodings") : nullptr;
    if (encodings && encodings->is_array())
        for (const Json &e : *encodings)
            if (e.is_string() && e.get<std::string>() == "utf-8")
                session_.utf8Positions = true;
    const Json *workspace = caps ? Member(*caps, "workspace") : nullptr;
    const Json *edit = workspace ? Member(*workspace, "workspaceEdit") : nullptr;
    const Json *versions = edit ? Member(*edit, "documentChanges") : nullptr;
    session_.editsWithVersions = versions && versions->is_boolean() && versions->get<bool>();
    const Json *annotations = edit ? Member(*edit, "changeAnnotationSupport") : nullptr;
    session_.changeAnnotations = annotations && annotations->is_object();
    const Json *window = caps ? Member(*caps, "window") : nullptr;
    const Json *progress = window ? Member(*window, "workDoneProgress") : nullptr;
    progress_ = progress && progress->is_boolean() && progress->get<bool>();
    // Set only now, so if anything above throws, HandleMessage answers with an error and the
    // client may send initialize again.
    initialized_ = true;
    Reply r;
    // Sync kind 1 asks for the whole text at each change, which Notification relies on when it
    // takes just the last change. includeText is false because a save only starts a build.
    r.result = {
        {"capabilities",
         {{"positionEncoding", session_.utf8Positions ? "utf-8" : "utf-16"},
          {"textDocumentSync", {{"openClose", true}, {"change", 1}, {"save", {{"includeText", false}}}}},
          {"executeCommandProvider", {{"commands", {"quillmark.build"}}}},
          {"definitionProvider", true},
          {"referencesProvider", true},
          {"hoverProvider", true},
          {"documentHighlightProvider", true},
          {"workspaceSymbolProvider", true},
          {"documentSymbolProvider", true},
          {"completionProvider", {{"triggerCharacters", {"."}}}},
          {"renameProvider", {{"prepareProvider", true}}},
          {"callHierarchyProvider", true},
          {"workspace", {{"workspaceFolders", {{"supported", true}, {"changeNotifications", true}}}}}}},
        {"serverInfo", {{"name", "quillmark-lsp"}, {"version", QUILLMARK_VERSION}}}};
    return r;
}

void Server::ChangeFolders(const Json &params)
{
    Workspace &ws = session_.workspace;
    const Json *event = Member(params, "event");
    if (!event)
        return;
    // A folder removed under another spelling is the same folder.
    std::vector<std::string> gone;
    if (const Json *removed = Member(*event, "removed"); removed && removed->is_array())
        for (const Json &r : *removed)
            gone.push_back(FolderIdentity(ws.disk, StringMember(r, "uri")));
    // The new list is the folders that stay, in their order, then the added ones. A folder both
    // removed and added is therefore kept, at the end.
    std::vector<std::string> uris;
    for (const Folder &f : ws.folders)
        if (std::find(gone.begin(), gone.end(), f.identity) == gone.end())
            uris.push_back(f.uri);
    if (const Json *added = Member(*event, "added"); added && added->is_array())
        for (const Json &a : *added)
            uris.push_back(StringMember(a, "uri"));
    SetFolders(ws, uris);
}

void Server::Notification(const std::string &method, const Json &params)
{
    // Looked at before the initialized check, so a client that never initialized can still end the
    // server.
    if (method == "exit") {
        exiting_ = true;
        return;
    }
    if (!initialized_)
        return;
    Workspace &ws = session_.workspace;
    const Json *doc = Member(params, "textDocument");
    const std::string uri = doc ? StringMember(*doc, "uri") : "";
    const Json *version = doc ? Member(*doc, "version") : nullptr;
    const int64_t clientVersion = version && version->is_number_integer() ? version->get<int64_t>() : 0;
    if (method == "textDocument/didOpen" && !uri.empty()) {
        SetDocument(ws, uri, StringMember(*doc, "text"), clientVersion);
    } else if (method == "textDocument/didChange" && !uri.empty()) {
        // Full sync: the last change holds the whole text.
        const Json *changes = Member(params, "contentChanges");
        // Each whole-text change replaces the one before, so the last is enough. A change with a
        // range holds only a fragment, and storing it would lose the rest of the document.
        if (changes && changes->is_array() && !changes->empty() && !Member(changes->back(), "range"))
            SetDocument(ws, uri, StringMember(changes->back(), "text"), clientVersion);
    } else if (method == "textDocument/didClose" && !uri.empty()) {
        CloseDocument(ws, uri);
    } else if (method == "textDocument/didSave" && !uri.empty()) {
        BuildFolderOf(uri, true);
    } else if (method == "workspace/didChangeConfiguration") {
        if (const Json *settings = Member(params, "settings"))
            ReadSettings(*settings);
    } else if (method == "workspace/didChangeWorkspaceFolders") {
        ChangeFolders(params);
    } else if (method == "workspace/didChangeWatchedFiles") {
        // A file came or went: the sources are listed again when next
        // needed (a changed file is seen by its time and size anyway).
        for (Folder &folder : ws.folders)
            WalkSourcesAgain(&folder);
    }
    // Anything else, $/cancelRequest among them, needs nothing: every
    // request is answered before the next message is read.
}

Reply Server::Answer(const std::string &method, const Json &params)
{
    // The order of the checks sets which error is given: a second initialize is refused as such
    // even after shutdown, and any other request before initialize gets the not-initialized error.
    if (method == "initialize")
        return initialized_ ? ErrorReply(kInvalidRequest, "initialize was sent twice") : Initialize(params);
    if (!initialized_)
        return ErrorReply(kServerNotInitialized, "the server is not initialized");
    if (shutdownRequested_)
        return ErrorReply(kInvalidRequest, "the server is shutting down");
    if (method == "shutdown") {
        // From here each further request is refused, a second shutdown included, while
        // notifications still pass so that exit can come. The flag also decides the exit status.
        shutdownRequested_ = true;
        Reply r;
        r.result = nullptr;
        return r;
    }
    if (method == "workspace/executeCommand")
        return ExecuteCommand(params);
    using Handler = Reply (*)(Request &, const Json &);
    static const struct {
        const char *method;
        Handler handler;
    } kHandlers[] = {
        {"textDocument/definition", DefinitionRequest},
        {"textDocument/references", ReferencesRequest},
        {"textDocument/hover", HoverRequest},
        {"textDocument/documentHighlight", HighlightsRequest},
        {"workspace/symbol", WorkspaceSymbolsRequest},
        {"textDocument/documentSymbol", DocumentSymbolsRequest},
        {"textDocument/completion", CompletionRequest},
        {"textDocument/prepareRename", PrepareRenameRequest},
        {"textDocument/rename", RenameRequest},
        {"quillmark/names", TagNamesRequest},
        {"quillmark/allNames", AllTagNamesRequest},
        {"quillmark/query", QueryLinesRequest},
        {"textDocument/prepareCallHierarchy", PrepareCallHierarchyRequest},
        {"callHierarchy/incomingCalls", IncomingCallsRequest},
        {"callHierarchy/outgoingCalls", OutgoingCallsRequest},
    };
    for (const auto &h : kHandlers)
        if (method == h.method) {
            Request rq(session_, [this](int type, const std::string &message) { Log(type, message); });
            return h.handler(rq, params);
        }
    return ErrorReply(kMethodNotFound, "no such method: " + method);
}

void Server::HandleMessage(const std::string &body)
{
    // With exceptions off, a bad text gives a discarded value instead of a throw; no id can be
    // read from it, so the error goes out with a null id.
    Json message = Json::parse(body, nullptr, false);
    if (message.is_discarded()) {
        Respond(nullptr, ErrorReply(kParseError, "the message is not JSON"));
        return;
    }
    const Json *id = Member(message, "id");
    const Json *method = Member(message, "method");
    const bool validId = id && (id->is_number_integer() || id->is_string());
    // No method but an id and a result or error marks an answer from the client, which must not be
    // answered in turn. A refused token is dropped, so that build's progress never begins.
    if (!method && id && (Member(message, "result") || Member(message, "error"))) {
        // An answer to a request of ours: a progress token made, or not.
        if (id->is_string() && Member(message, "result"))
            ProgressCreated(id->get<std::string>());
        return;
    }
    // A batch, being an array, is refused here too. With the id 1.5 the error carries null in its
    // place; with the id 7 and no method it carries 7.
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
        reply = Answer(method->get<std::string>(), p);
    } catch (const std::exception &e) {
        // The JSON library throws on what no check above foresaw: a
        // request gets an error rather than the client losing the server.
        if (!id)
            return;
        reply = ErrorReply(kInternalError, e.what());
    }
    Respond(*id, reply);
}

int ServeLsp(FILE *in, FILE *out, bool builds)
{
    RealDisk disk;
    EventQueue events;
    Server server([out](const std::string &body) { WriteFrame(out, body); }, disk);
    if (builds)
        server.EnableBuilds([&events](std::function<void()> f) { events.Post(std::move(f)); });
    // The client's messages are read on a thread of their own and handled,
    // with the builds' ends, on this one, in the order they came. The
    // reader reads the next message only once this one is handled, and
    // none after exit: so it is never left reading when the server ends.
    std::mutex lock;
    std::condition_variable handled;
    // lock guards next and stop, which both threads use. ended is set and read on this thread
    // alone, since the event that sets it runs in the loop below.
    bool next = false, stop = false, ended = false;
    std::thread reader([&] {
        std::string body;
        for (;;) {
            const char *error = nullptr;
            FrameResult r = ReadFrame(in, &body, &error);
            // The end is posted like a message rather than flagged directly, so that whatever was
            // queued before it is handled first.
            if (r == FrameResult::kEnd) {
                events.Post([&ended] { ended = true; });
                return;
            }
            // Reading goes on at once, without the wait below: logging cannot end the server. The
            // event keeps a copy of the text because it runs later on the other thread.
            if (r == FrameResult::kBadHeader) {
                const std::string said = std::string("quillmark-lsp: a message was not read: ") + error;
                events.Post([&server, said] { server.Log(1, said); });
                continue;
            }
            events.Post([&, body] {
                server.HandleMessage(body);
                // After exit next stays false, so the reader remains in its wait until stop is
                // set, instead of blocking on an input that may stay open.
                if (server.Ended())
                    return;
                {
                    std::lock_guard<std::mutex> hold(lock);
                    next = true;
                }
                handled.notify_one();
            });
            std::unique_lock<std::mutex> hold(lock);
            handled.wait(hold, [&] { return next || stop; });
            if (stop)
                return;
            next = false;
        }
    });
    while (!server.Ended() && !ended) {
        // Waits for an event up to the next deadline, if there is one; coming back empty means the
        // time is up and overdue builds are looked at.
        std::optional<EventQueue::Event> event = events.Next(server.NextDeadline());
        if (event)
            (*event)();
        else
            server.CheckDeadlines();
    }
    {
        // Without the lock the reader could test stop, see false, and go to sleep just after the
        // notify, and join would wait forever.
        std::lock_guard<std::mutex> hold(lock);
        stop = true;
    }
    handled.notify_one();
    // The reader's code refers to locals of this function, so it has to finish before they go.
    reader.join();
    // 0 only for the orderly end: shutdown, then exit. Input that ends
    // without exit is a client gone away.
    return server.EndedInOrder() ? 0 : 1;
}
