/*
 * Encodes a described object file into bytes, with each record built by its own function and
 * joined in file order by Obj::Bytes. Counts and lengths normally follow from the data, but a
 * value given explicitly is written as it is, so a test can make a file whose counts disagree with
 * its contents. The revision chooses between layouts and has to be the same for all parts of one
 * file.
 */
#include "objwriter.h"

namespace testobj {

std::string Long(int32_t v)
{
    // Shifting the unsigned value keeps negative numbers well defined: -1 gives four FF bytes, and
    // 258 gives 02 01 00 00.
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
    // Section -1 is what sets a constant apart from a label here.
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
    // A given count replaces the real one without adding or removing records.
    auto count = [](std::optional<int32_t> given, size_t actual) {
        return Long(given ? *given : static_cast<int32_t>(actual));
    };
    return obj.magic + Long(obj.rev) + count(obj.numSymbols, obj.syms.size()) +
           count(obj.numSections, obj.sects.size()) + count(obj.numNodes, obj.nodes.size());
}

std::string NodeBytes(const Node &node, int32_t rev)
{
    std::string s = Long(node.parentId) + Long(node.parentLine) + Byte(node.type);
    // From revision 13 the top bit is a flag, so 0x81 is still a file node with a name. In older
    // revisions 0x81 matches neither 1 nor 2 and takes the layout of a repeat block. The byte
    // itself is written with its flag in either case.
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
    // An import ends after its type byte; the other fields of its Sym are not written.
    if (sym.type != 1)
        s += Long(sym.nodeId) + Long(sym.lineNo) + Long(sym.sectionId) + Long(sym.value);
    return s;
}

namespace {

std::string PatchBytes(const Patch &p)
{
    // node id, line, offset, pc section, pc offset, type, then the
    // expression (appended part by part: g++ 12 warns wrongly about the
    // copies of a long chain of +)
    std::string s = Long(p.nodeId);
    s += Long(p.lineNo);
    s += Long(2);
    s += Long(3);
    s += Long(4);
    s += Byte(0);
    // exprLen changes only the stated length, and the expression follows in full.
    s += Long(p.exprLen ? *p.exprLen : static_cast<int32_t>(p.expr.size()));
    s += p.expr;
    return s;
}

}  // namespace

std::string SectBytes(const Sect &sect, int32_t rev)
{
    int32_t size = sect.size ? *sect.size : static_cast<int32_t>(sect.data.size());
    std::string s = Str(sect.name);
    if (rev >= 11)
        s += Long(sect.nodeId) + Long(sect.line);
    s += Long(size) + Byte(sect.type);
    s += Long(-1) + Long(-1) + Byte(0) + Long(0);  // org, bank, align, align offset
    // The low three bits hold the kind, so modifier bits don't matter: 0x43 & 7 is 3. Only kinds 2
    // and 3 have data and patches in the file; for the others both are ignored, though the size is
    // still written.
    unsigned base = sect.type & 7u;
    if (base != 2 && base != 3)
        return s;
    s += sect.data;
    s += Long(sect.numPatches ? *sect.numPatches : static_cast<int32_t>(sect.patches.size()));
    for (const Patch &p : sect.patches)
        s += PatchBytes(p);
    return s;
}

std::string SymValue(int32_t index)
{
    // One byte and a Long make 5 bytes, so index 1 gives 81 01 00 00 00.
    std::string s = Byte(0x81);
    return s += Long(index);
}

std::string SymBank(int32_t index)
{
    std::string s = Byte(0x50);
    return s += Long(index);
}

std::string AssertBytes(const Patch &patch, const std::string &message)
{
    std::string s = PatchBytes(patch);
    s += Str(message);
    return s;
}

std::string Assertions(const std::vector<std::string> &records)
{
    // The result is meant for Obj::trailer, where it replaces the default count of zero.
    std::string s = Long(static_cast<int32_t>(records.size()));
    for (const std::string &r : records)
        s += r;
    return s;
}

std::string Obj::Bytes() const
{
    std::string s = HeaderBytes(*this);
    // Testing before the decrement lets the unsigned index run down to 0 and skips an empty list.
    // Three nodes are written as 2, 1, 0, while symbols go on naming them by their place in the
    // vector.
    for (size_t i = nodes.size(); i-- > 0;)
        s += NodeBytes(nodes[i], rev);
    for (const Sym &sym : syms)
        s += SymBytes(sym);
    for (const Sect &sect : sects)
        s += SectBytes(sect, rev);
    return s + trailer;
}

}  // namespace testobj
