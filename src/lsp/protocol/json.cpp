/*
 * Builds the protocol's ranges and locations in two forms, as JSON values and as text appended to
 * a string. The two must keep the same shape, since answers use either.
 */
#include "lsp/protocol/json.h"

#include "lsp/workspace/uri.h"

Json LineRange(uint32_t line, uint32_t start, uint32_t end)
{
    return {{"start", {{"line", line}, {"character", start}}}, {"end", {{"line", line}, {"character", end}}}};
}

Json LocationAt(const std::string &uri, uint32_t line)
{
    return {{"uri", uri}, {"range", LineRange(line, 0, 0)}};
}

std::string Serialise(const Json &json)
{
    // The replace handler matters: by default dump throws on invalid UTF-8. The -1 gives compact
    // output without line breaks.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void AppendRange(std::string *out, uint32_t line, uint32_t start, uint32_t end)
{
    const std::string l = std::to_string(line);
    *out += "{\"start\":{\"line\":";
    *out += l;
    *out += ",\"character\":";
    *out += std::to_string(start);
    *out += "},\"end\":{\"line\":";
    *out += l;
    *out += ",\"character\":";
    *out += std::to_string(end);
    *out += "}}";
}

void AppendLocation(std::string *out, const std::string &uri, uint32_t line)
{
    *out += "{\"uri\":\"";
    *out += uri;
    *out += "\",\"range\":";
    AppendRange(out, line, 0, 0);
    *out += "}";
}
