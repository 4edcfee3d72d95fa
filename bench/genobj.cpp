// Writes deterministic, valid object files for benchmarks.
//
//   genobj OUTDIR FILES SYMBOLS [options]
//     --name-len N        typical symbol name length (16)
//     --dup F             fraction of symbols that every object shares (0.05)
//     --macro-nodes N     macro nodes per object, named like real ones (256)
//     --sections N        sections per object, half of them ROM (16)
//     --rom-bytes N       data bytes per ROM section (4096)
//     --patches N         patches per ROM section (32)
//     --prefix NAME       object file name prefix ("obj")
//     --seed N            (1)
//     --rev N             object format revision, 9 to 13 (9), written as
//                         that revision's RGBDS release writes it
//     --made F            fraction of the defined symbols that macros and
//                         repeat blocks make (0: the layout above). Most
//                         are constants that a const macro makes in a
//                         shared include, the same in every object; the
//                         rest hang at the bottom of chains of one to four
//                         nested macro calls and repeat blocks in the
//                         module (struct fields, REPT labels). The
//                         options --dup and --macro-nodes do not apply.
//     --uses 1            patches and assertions shaped like a real
//                         project's, for -u: 0.4 patches per symbol record
//                         (so --patches does not apply), each naming about
//                         one symbol, most written in the module, some in
//                         macros; and one assertion per 50 patches. (0:
//                         patches of random bytes, no assertion.)
//
// Object k is OUTDIR/PREFIXkkkk.o; every run with the same arguments writes
// the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Rng {
    uint64_t s;
    uint64_t Next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
};

struct Out {
    std::string bytes;
    void Long(int32_t v)
    {
        auto u = static_cast<uint32_t>(v);
        for (int shift = 0; shift < 32; shift += 8)
            bytes += static_cast<char>((u >> shift) & 0xFF);
    }
    void Byte(uint8_t v) { bytes += static_cast<char>(v); }
    void Str(const std::string &s)
    {
        bytes += s;
        bytes += '\0';
    }
};

struct Params {
    int files = 1;
    int symbols = 65536;
    int nameLen = 16;
    double dup = 0.05;
    int macroNodes = 256;
    int sections = 16;
    int romBytes = 4096;
    int patches = 32;
    std::string prefix = "obj";
    uint64_t seed = 1;
    int rev = 9;
    double made = 0;
    bool uses = false;
};

std::string Identifier(Rng &rng, int len)
{
    static const char first[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_";
    static const char rest[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_0123456789";
    std::string s(1, first[rng.Below(sizeof first - 1)]);
    while (static_cast<int>(s.size()) < len)
        s += rest[rng.Below(sizeof rest - 1)];
    return s;
}

// Object index's own random numbers.
Rng ObjectRng(const Params &p, int index)
{
    return Rng{p.seed * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(index) * 0x632BE59BD9B4E019ull + 1};
}

void WriteHeader(Out &o, const Params &p, int32_t numSymbols, int32_t numNodes)
{
    o.bytes = "RGB9";
    o.Long(p.rev);
    o.Long(numSymbols);
    o.Long(p.sections);
    o.Long(numNodes);
}

// Node i, in the layout of p.rev: 0.8.0 and 0.9.0 mark source files as
// macros, and from 1.0 every fourth node is quiet here.
void WriteNode(Out &o, const Params &p, Rng &rng, int i, uint8_t type, const std::string &name, int32_t parentId,
               int32_t parentLine)
{
    o.Long(parentId);
    o.Long(parentLine);
    uint8_t byte = type;
    if (type == 1 && (p.rev == 10 || p.rev == 11))
        byte = 2;
    if (p.rev >= 13 && i % 4 == 3)
        byte |= 0x80;
    o.Byte(byte);
    if (type == 0) {
        o.Long(1);
        o.Long(static_cast<int32_t>(rng.Below(8)));
    } else {
        o.Str(name);
    }
}

// A patch's or an assertion's fields before its expression: written in
// the module at one of its lines, or (one in seven) in one of the macro
// nodes from 2 up.
void WriteRecordHead(Out &o, Rng &rng, int32_t numNodes)
{
    if (numNodes > 2 && rng.Below(7) == 0) {
        o.Long(2 + static_cast<int32_t>(rng.Below(static_cast<uint32_t>(numNodes - 2))));
        o.Long(1 + static_cast<int32_t>(rng.Below(40)));
    } else {
        o.Long(0);
        o.Long(10 + static_cast<int32_t>(rng.Below(20000)));
    }
    for (int f = 0; f < 3; ++f)
        o.Long(static_cast<int32_t>(rng.Below(1000)));  // offset, PC section, PC offset
    o.Byte(static_cast<uint8_t>(rng.Below(4)));
}

// An expression naming one symbol or, now and then, two: ld hl, X; call
// X; dw X + 1; ld a, BANK(X); dw X - Y. As in real code, patches name
// labels and imported names (a constant defined before its use needs no
// patch), and a few names take many uses: half of them name one of a
// twentieth of the targets (the common routines), the rest any target.
void WriteUseExpression(Out &o, Rng &rng, const std::vector<int32_t> &targets)
{
    auto symbol = [&] {
        const auto n = static_cast<uint32_t>(targets.size());
        const uint32_t common = n / 20 ? n / 20 : 1;
        return targets[rng.Below(2) ? rng.Below(common) : rng.Below(n)];
    };
    uint32_t shape = rng.Below(20);
    int32_t len = shape < 14 ? 5 : shape < 17 ? 11 : shape < 19 ? 5 : 11;
    o.Long(len);
    o.Byte(shape >= 17 && shape < 19 ? 0x50 : 0x81);
    o.Long(symbol());
    if (shape >= 14 && shape < 17) {
        o.Byte(0x80);
        o.Long(1);
        o.Byte(0x00);
    } else if (shape == 19) {
        o.Byte(0x81);
        o.Long(symbol());
        o.Byte(0x01);
    }
}

void WriteAssertions(Out &o, const Params &p, Rng &rng, const std::vector<int32_t> &targets, int32_t numNodes,
                     int patches)
{
    if (!p.uses || targets.empty()) {
        o.Long(0);
        return;
    }
    const int count = patches / 50;
    o.Long(count);
    for (int a = 0; a < count; ++a) {
        WriteRecordHead(o, rng, numNodes);
        o.Long(12);  // X < $4000
        o.Byte(0x81);
        o.Long(targets[rng.Below(static_cast<uint32_t>(targets.size()))]);
        o.Byte(0x80);
        o.Long(0x4000);
        o.Byte(0x33);
        o.Byte(0x33);
        o.Str("must sit in ROM0");
    }
}

// Returns the number of patches written.
// With --uses, targets are the symbols that patches may name.
int WriteSections(Out &o, const Params &p, Rng &rng, int32_t numSymbols, int32_t numNodes,
                  const std::vector<int32_t> &targets)
{
    const int romSections = (p.sections + 1) / 2;
    const bool uses = p.uses && !targets.empty();
    const int patches = uses ? (numSymbols * 2 / 5 + romSections - 1) / romSections : p.patches;
    int written = 0;
    char buf[64];
    for (int s = 0; s < p.sections; ++s) {
        bool rom = s % 2 == 0;
        snprintf(buf, sizeof buf, "%s %d", rom ? "Code" : "Vars", s);
        o.Str(buf);
        if (p.rev >= 11) {
            o.Long(0);  // the node and line of the SECTION line
            o.Long(3 + s);
        }
        o.Long(rom ? p.romBytes : 256);
        o.Byte(rom ? static_cast<uint8_t>(s % 4 == 0 ? 3 : 2) : static_cast<uint8_t>(s % 8 == 1 ? 0x80 : 0));
        o.Long(-1);
        o.Long(-1);
        o.Byte(0);
        o.Long(0);
        if (!rom)
            continue;
        for (int b = 0; b < p.romBytes; ++b)
            o.Byte(static_cast<uint8_t>(rng.Next()));
        o.Long(patches);
        written += patches;
        for (int q = 0; q < patches; ++q) {
            if (uses) {
                WriteRecordHead(o, rng, numNodes);
                WriteUseExpression(o, rng, targets);
                continue;
            }
            for (int f = 0; f < 5; ++f)
                o.Long(static_cast<int32_t>(rng.Below(1000)));
            o.Byte(1);
            int exprLen = 5 + static_cast<int>(rng.Below(12));
            o.Long(exprLen);
            for (int e = 0; e < exprLen; ++e)
                o.Byte(static_cast<uint8_t>(rng.Next()));
        }
    }
    return written;
}

std::string Object(const Params &p, int index)
{
    Rng rng = ObjectRng(p, index);
    char buf[64];
    // Nodes, in index order: the module, a shared include, macro and
    // repeat nodes.
    struct Node {
        uint8_t type;
        std::string name;
    };
    std::vector<Node> nodes;
    snprintf(buf, sizeof buf, "src/module_%04d.asm", index);
    nodes.push_back({1, buf});
    nodes.push_back({1, "include/constants.inc"});
    for (int m = 0; m < p.macroNodes; ++m) {
        snprintf(buf, sizeof buf, "macros/%s.asm::%s", m % 3 ? "data" : "code", Identifier(rng, 18).c_str());
        nodes.push_back({2, buf});
        if (m % 8 == 7)
            nodes.push_back({0, ""});
    }
    const int numNodes = static_cast<int>(nodes.size());
    const int numShared = static_cast<int>(p.symbols * p.dup);

    Out o;
    WriteHeader(o, p, p.symbols, numNodes);
    for (int i = numNodes; i-- > 0;)
        WriteNode(o, p, rng, i, nodes[i].type, nodes[i].name, i == 0 ? -1 : 0, i == 0 ? 0 : 1 + i);
    std::string parent;
    std::vector<int32_t> targets;  // labels and imported names
    for (int k = 0; k < p.symbols; ++k) {
        if (k < numShared) {
            // The same constant at the same line in every object.
            snprintf(buf, sizeof buf, "CONST_%05d", k);
            o.Str(buf);
            o.Byte(0);
            o.Long(1);
            o.Long(k + 1);
            o.Long(-1);
            o.Long(k);
            continue;
        }
        uint32_t shape = rng.Below(32);
        if (shape == 0) {  // imported
            o.Str(Identifier(rng, p.nameLen));
            o.Byte(1);
            targets.push_back(k);
            continue;
        }
        std::string name;
        int32_t node = 0;
        if (shape < 3 && numNodes > 2) {
            node = 2 + static_cast<int32_t>(rng.Below(static_cast<uint32_t>(numNodes - 2)));  // in a macro
            name = Identifier(rng, p.nameLen);
        } else if (shape < 12 && !parent.empty()) {
            name = parent + "." + Identifier(rng, 4 + static_cast<int>(rng.Below(6)));
        } else {
            int len = p.nameLen / 2 + static_cast<int>(rng.Below(static_cast<uint32_t>(p.nameLen + 1)));
            name = parent = Identifier(rng, len < 1 ? 1 : len);
        }
        o.Str(name);
        o.Byte(shape % 5 == 0 ? 2 : 0);
        o.Long(node);
        o.Long(10 + k);
        o.Long(shape == 31 ? -1 : static_cast<int32_t>(rng.Below(static_cast<uint32_t>(p.sections))));
        o.Long(k * 3);
        if (shape != 31)
            targets.push_back(k);
    }
    int patches = WriteSections(o, p, rng, p.symbols, numNodes, targets);
    WriteAssertions(o, p, rng, targets, numNodes, patches);
    return o.bytes;
}

// Shaped like a large disassembly built today, where macros and repeat
// blocks make most names (see --made): index is the module's number.
std::string MadeObject(const Params &p, int index)
{
    Rng rng = ObjectRng(p, index);
    char buf[64];
    struct Node {
        uint8_t type;
        std::string name;
        int32_t parentId, parentLine;
    };
    struct Sym {
        std::string name;
        uint8_t type;
        int32_t nodeId, lineNo, sectionId;
    };
    std::vector<Node> nodes;
    std::vector<Sym> syms;
    snprintf(buf, sizeof buf, "src/module_%04d.asm", index);
    nodes.push_back({1, buf, -1, 0});
    nodes.push_back({1, "include/constants.inc", 0, 2});
    const int made = static_cast<int>(p.symbols * p.made);
    // Constants: "const NAME" at line 3 + k of the shared include, each call
    // a macro node of its own; the same lines in every object.
    const int shared = made * 85 / 100;
    for (int k = 0; k < shared; ++k) {
        nodes.push_back({2, "macros/const.asm::const", 1, 3 + k});
        snprintf(buf, sizeof buf, "CONST_%05d", k);
        syms.push_back({buf, 0, static_cast<int32_t>(nodes.size() - 1), 2, -1});
    }
    // The module's own: a chain of nested calls and repeat blocks from a
    // line of the module, and one to eight names at its bottom.
    while (static_cast<int>(syms.size()) < made) {
        int32_t parent = 0;
        int32_t line = 100 + static_cast<int32_t>(rng.Below(20000));
        const int depth = 1 + static_cast<int>(rng.Below(4));
        for (int d = 0; d < depth; ++d) {
            bool macro = d == 0 || rng.Below(3) != 0;
            nodes.push_back({static_cast<uint8_t>(macro ? 2 : 0),
                             macro ? "macros/struct.asm::" + Identifier(rng, 12) : "", parent, line});
            parent = static_cast<int32_t>(nodes.size() - 1);
            line = 1 + static_cast<int32_t>(rng.Below(40));
        }
        const std::string base = Identifier(rng, p.nameLen / 2 + 2);
        const int32_t section = static_cast<int32_t>(rng.Below(static_cast<uint32_t>(p.sections)));
        for (int c = 1 + static_cast<int>(rng.Below(8)); c > 0 && static_cast<int>(syms.size()) < made; --c)
            syms.push_back({base + Identifier(rng, 4), 0, parent, 1 + static_cast<int32_t>(rng.Below(40)), section});
    }
    // Defined directly in the module: labels, their local labels, a few
    // imports.
    std::string scope;
    for (int k = 0; static_cast<int>(syms.size()) < p.symbols; ++k) {
        uint32_t shape = rng.Below(32);
        if (shape == 0) {
            syms.push_back({Identifier(rng, p.nameLen), 1, 0, 0, 0});
            continue;
        }
        std::string name;
        if (shape < 12 && !scope.empty())
            name = scope + "." + Identifier(rng, 4 + static_cast<int>(rng.Below(6)));
        else
            name = scope = Identifier(rng, p.nameLen / 2 + static_cast<int>(rng.Below(static_cast<uint32_t>(p.nameLen + 1))));
        syms.push_back({name, static_cast<uint8_t>(shape % 5 == 0 ? 2 : 0), 0, 10 + k,
                        shape == 31 ? -1 : static_cast<int32_t>(rng.Below(static_cast<uint32_t>(p.sections)))});
    }
    // The assembler does not write symbols in source order.
    for (size_t i = syms.size(); i > 1; --i)
        std::swap(syms[i - 1], syms[rng.Below(static_cast<uint32_t>(i))]);

    Out o;
    WriteHeader(o, p, static_cast<int32_t>(syms.size()), static_cast<int32_t>(nodes.size()));
    for (int i = static_cast<int>(nodes.size()); i-- > 0;)
        WriteNode(o, p, rng, i, nodes[i].type, nodes[i].name, nodes[i].parentId, nodes[i].parentLine);
    for (const Sym &sym : syms) {
        o.Str(sym.name);
        o.Byte(sym.type);
        if (sym.type == 1)
            continue;
        o.Long(sym.nodeId);
        o.Long(sym.lineNo);
        o.Long(sym.sectionId);
        o.Long(0);
    }
    const auto numSymbols = static_cast<int32_t>(syms.size());
    const auto numNodes = static_cast<int32_t>(nodes.size());
    std::vector<int32_t> targets;
    for (int32_t i = 0; i < numSymbols; ++i)
        if (syms[i].type == 1 || syms[i].sectionId != -1)
            targets.push_back(i);
    int patches = WriteSections(o, p, rng, numSymbols, numNodes, targets);
    WriteAssertions(o, p, rng, targets, numNodes, patches);
    return o.bytes;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: genobj OUTDIR FILES SYMBOLS [options]\n");
        return 2;
    }
    Params p;
    std::string dir = argv[1];
    p.files = atoi(argv[2]);
    p.symbols = atoi(argv[3]);
    for (int i = 4; i + 1 < argc; i += 2) {
        std::string opt = argv[i];
        const char *v = argv[i + 1];
        if (opt == "--name-len")
            p.nameLen = atoi(v);
        else if (opt == "--dup")
            p.dup = atof(v);
        else if (opt == "--macro-nodes")
            p.macroNodes = atoi(v);
        else if (opt == "--sections")
            p.sections = atoi(v);
        else if (opt == "--rom-bytes")
            p.romBytes = atoi(v);
        else if (opt == "--patches")
            p.patches = atoi(v);
        else if (opt == "--prefix")
            p.prefix = v;
        else if (opt == "--seed")
            p.seed = strtoull(v, nullptr, 10);
        else if (opt == "--rev")
            p.rev = atoi(v);
        else if (opt == "--made")
            p.made = atof(v);
        else if (opt == "--uses")
            p.uses = atoi(v) != 0;
        else {
            fprintf(stderr, "genobj: unknown option %s\n", opt.c_str());
            return 2;
        }
    }
    for (int k = 0; k < p.files; ++k) {
        char name[512];
        snprintf(name, sizeof name, "%s/%s%04d.o", dir.c_str(), p.prefix.c_str(), k);
        std::string bytes = p.made > 0 ? MadeObject(p, k) : Object(p, k);
        FILE *f = fopen(name, "wb");
        if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
            fprintf(stderr, "genobj: cannot write %s\n", name);
            return 1;
        }
    }
    return 0;
}
