#include "lsp/protocol/json.h"

#include "lsp/workspace/uri.h"

bool ReadTextPosition(const Json &params, TextPosition *at)
{
    const Json *doc = Member(params, "textDocument");
    const Json *pos = Member(params, "position");
    if (!doc || !pos)
        return false;
    const Json *line = Member(*pos, "line");
    const Json *character = Member(*pos, "character");
    if (!line || !character || !line->is_number_unsigned() || !character->is_number_unsigned())
        return false;
    at->uri = StringMember(*doc, "uri");
    at->line = static_cast<uint32_t>(std::min<uint64_t>(line->get<uint64_t>(), UINT32_MAX));
    at->character = static_cast<uint32_t>(std::min<uint64_t>(character->get<uint64_t>(), UINT32_MAX));
    return !at->uri.empty();
}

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
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void AppendLocation(std::string *out, const std::string &uri, uint32_t line)
{
    const std::string position = "{\"line\":" + std::to_string(line) + ",\"character\":0}";
    *out += "{\"uri\":\"";
    *out += uri;
    *out += "\",\"range\":{\"start\":";
    *out += position;
    *out += ",\"end\":";
    *out += position;
    *out += "}}";
}
