#include "objwriter.h"

namespace testobj {

std::string Long(int32_t v)
{
    auto u = static_cast<uint32_t>(v);
    std::string s;
    for (int shift = 0; shift < 32; shift += 8)
        s += static_cast<char>((u >> shift) & 0xFF);
    return s;
}

std::string Byte(uint8_t v)
{
    return std::string(1, static_cast<char>(v));
}

std::string Str(const std::string &s)
{
    return s + '\0';
}

Node File(const std::string &name)
{
    return Node{1, name, {}, {}};
}

Node Macro(const std::string &name)
{
    return Node{2, name, {}, {}};
}

Node Rept(std::vector<int32_t> iters)
{
    return Node{0, "", std::move(iters), {}};
}

Sym Label(const std::string &name, int32_t nodeId, int32_t lineNo, int32_t sectionId, uint8_t type)
{
    return Sym{name, type, nodeId, lineNo, sectionId, 0};
}

Sym Constant(const std::string &name, int32_t nodeId, int32_t lineNo)
{
    return Sym{name, 0, nodeId, lineNo, -1, 42};
}

Sym Import(const std::string &name)
{
    return Sym{name, 1};
}

Sect RomSection(const std::string &name, uint8_t type, std::string data)
{
    return Sect{name, type, std::move(data), {}, {}, {}};
}

Sect RamSection(const std::string &name, uint8_t type)
{
    return Sect{name, type, "", {}, {}, {}};
}

std::string HeaderBytes(const Obj &obj)
{
    auto count = [](std::optional<int32_t> given, size_t actual) {
        return Long(given ? *given : static_cast<int32_t>(actual));
    };
    return obj.magic + Long(obj.rev) + count(obj.numSymbols, obj.syms.size()) +
           count(obj.numSections, obj.sects.size()) + count(obj.numNodes, obj.nodes.size());
}

std::string NodeBytes(const Node &node, int32_t rev)
{
    std::string s = Long(node.parentId) + Long(node.parentLine) + Byte(node.type);
    unsigned type = rev >= 13 ? node.type & 0x7Fu : node.type;
    if (type == 1 || type == 2)
        return s + Str(node.name);
    s += Long(node.depth ? *node.depth : static_cast<int32_t>(node.iters.size()));
    for (int32_t it : node.iters)
        s += Long(it);
    return s;
}

std::string SymBytes(const Sym &sym)
{
    std::string s = Str(sym.name) + Byte(sym.type);
    if (sym.type != 1)
        s += Long(sym.nodeId) + Long(sym.lineNo) + Long(sym.sectionId) + Long(sym.value);
    return s;
}

std::string SectBytes(const Sect &sect, int32_t rev)
{
    int32_t size = sect.size ? *sect.size : static_cast<int32_t>(sect.data.size());
    std::string s = Str(sect.name);
    if (rev >= 11)
        s += Long(sect.nodeId) + Long(sect.line);
    s += Long(size) + Byte(sect.type);
    s += Long(-1) + Long(-1) + Byte(0) + Long(0);  // org, bank, align, align offset
    unsigned base = sect.type & 7u;
    if (base != 2 && base != 3)
        return s;
    s += sect.data;
    s += Long(sect.numPatches ? *sect.numPatches : static_cast<int32_t>(sect.patches.size()));
    for (const Patch &p : sect.patches) {
        for (int k = 0; k < 5; ++k)
            s += Long(k);  // node id, line, offset, pc section, pc offset
        s += Byte(0);      // type
        s += Long(p.exprLen ? *p.exprLen : static_cast<int32_t>(p.expr.size()));
        s += p.expr;
    }
    return s;
}

std::string Obj::Bytes() const
{
    std::string s = HeaderBytes(*this);
    for (size_t i = nodes.size(); i-- > 0;)
        s += NodeBytes(nodes[i], rev);
    for (const Sym &sym : syms)
        s += SymBytes(sym);
    for (const Sect &sect : sects)
        s += SectBytes(sect, rev);
    return s + trailer;
}

}  // namespace testobj
