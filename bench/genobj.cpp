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

std::string Object(const Params &p, int index)
{
    Rng rng{p.seed * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(index) * 0x632BE59BD9B4E019ull + 1};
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
    o.bytes = "RGB9";
    o.Long(p.rev);
    o.Long(p.symbols);
    o.Long(p.sections);
    o.Long(numNodes);
    for (int i = numNodes; i-- > 0;) {
        o.Long(i == 0 ? -1 : 0);
        o.Long(i == 0 ? 0 : 1 + i);
        uint8_t type = nodes[i].type;
        if (type == 1 && (p.rev == 10 || p.rev == 11))
            type = 2;  // 0.8.0 and 0.9.0 mark source files as macros
        if (p.rev >= 13 && i % 4 == 3)
            type |= 0x80;  // a quiet node
        o.Byte(type);
        if (nodes[i].type == 0) {
            o.Long(1);
            o.Long(static_cast<int32_t>(rng.Below(8)));
        } else {
            o.Str(nodes[i].name);
        }
    }
    std::string parent;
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
    }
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
        o.Long(p.patches);
        for (int q = 0; q < p.patches; ++q) {
            for (int f = 0; f < 5; ++f)
                o.Long(static_cast<int32_t>(rng.Below(1000)));
            o.Byte(1);
            int exprLen = 5 + static_cast<int>(rng.Below(12));
            o.Long(exprLen);
            for (int e = 0; e < exprLen; ++e)
                o.Byte(static_cast<uint8_t>(rng.Next()));
        }
    }
    o.Long(0);  // assertions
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
        else {
            fprintf(stderr, "genobj: unknown option %s\n", opt.c_str());
            return 2;
        }
    }
    for (int k = 0; k < p.files; ++k) {
        char name[512];
        snprintf(name, sizeof name, "%s/%s%04d.o", dir.c_str(), p.prefix.c_str(), k);
        std::string bytes = Object(p, k);
        FILE *f = fopen(name, "wb");
        if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
            fprintf(stderr, "genobj: cannot write %s\n", name);
            return 1;
        }
    }
    return 0;
}
