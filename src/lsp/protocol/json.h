// What the server's handlers share: the JSON type, reading the members of
// a message without exceptions, and the shapes of the protocol's answers.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

using Json = nlohmann::json;

// JSON-RPC and LSP error codes.
enum ErrorCode : int {
    kParseError = -32700,
    kInvalidRequest = -32600,
    kMethodNotFound = -32601,
    kInvalidParams = -32602,
    kInternalError = -32603,
    kServerNotInitialized = -32002,
};

// A handler's answer: a result, or an error with its code and message.
struct Reply {
    Json result;
    std::string raw;  // when not empty, the result as JSON text (for long lists)
    int code = 0;     // 0: no error
    std::string message;
};

inline Reply ErrorReply(int code, std::string message)
{
    Reply r;
    r.code = code;
    r.message = std::move(message);
    return r;
}

// The member key of an object, or none (also when json is no object).
inline const Json *Member(const Json &json, const char *key)
{
    if (!json.is_object())
        return nullptr;
    auto at = json.find(key);
    return at == json.end() ? nullptr : &*at;
}

// The string member key, or "".
inline std::string StringMember(const Json &json, const char *key)
{
    const Json *m = Member(json, key);
    return m && m->is_string() ? m->get<std::string>() : std::string();
}


// A Range within one line (from 0), from one character of it to another.
Json LineRange(uint32_t line, uint32_t start, uint32_t end);

// A Location at line (from 0) of the file at uri.
Json LocationAt(const std::string &uri, uint32_t line);

// The same as JSON text, appended to out: a list of thousands is made this
// way, as building it as JSON values takes a hundred times as long. uri
// needs no escapes (UriFromPath escapes every character that would).
void AppendLocation(std::string *out, const std::string &uri, uint32_t line);

// A Range within one line, as JSON text appended to out.
void AppendRange(std::string *out, uint32_t line, uint32_t start, uint32_t end);

// The text as JSON serialises it, invalid UTF-8 replaced.
std::string Serialise(const Json &json);
