#include "object/readobj.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "object/objstream.h"
#include "object/objtables.h"
#include "object/stringpool.h"
#include "objwriter.h"

namespace {

using namespace testobj;

// A stream over bytes held in memory, or in a temporary file on disk.
struct MemFile {
    explicit MemFile(const std::string &bytes, bool onDisk = false) : data(bytes)
    {
        if (onDisk) {
            // A regular file lets a long skip seek; tmpfile() has it removed again when it is
            // closed.
            f = tmpfile();
            fwrite(data.data(), 1, data.size(), f);
            rewind(f);
        } else if (data.empty()) {
            f = fmemopen(nullptr, 1, "w+b");  // an empty, readable stream
        } else {
            // Reads straight from data, which therefore has to stay unchanged for as long as f is
            // open.
            f = fmemopen(data.data(), data.size(), "rb");
        }
    }
    ~MemFile() { fclose(f); }
    // Opened on first use and only once, so that repeated calls go on from the same position.
    // ReadBytes does not call it, because ReadObjFile takes the bare FILE.
    ObjStream *Stream()
    {
        if (!opened) {
            OpenObjStream(&stream, f);
            opened = true;
        }
        return &stream;
    }
    std::string data;
    FILE *f;
    ObjStream stream;
    bool opened = false;
};

// Gives null on success or the reader's message. The file is closed on return, while the tables
// stay filled for the test to look at.
const char *ReadBytes(const std::string &bytes)
{
    MemFile m(bytes);
    return ReadObjFile(m.f);
}

TEST(ReadLong, LittleEndianAndMinusOneAtEndOfFile)
{
    // The lengths are spelled out because the bytes hold zeros, which would end a plain literal.
    // Three bytes of a LONG give -1, not the 9 they add up to so far, so a caller can't tell a
    // stored -1 from the end by the value alone.
    struct {
        std::string bytes;
        int32_t value;
    } cases[] = {
        {std::string("\x78\x56\x34\x12", 4), 0x12345678},
        {std::string("\xff\xff\xff\x7f", 4), INT32_MAX},
        {std::string("\x00\x00\x00\x80", 4), INT32_MIN},
        {std::string("\x09\x00\x00\x00", 4), 9},
        {std::string("\x09\x00\x00", 3), -1},
        {std::string("\x09", 1), -1},
    };
    for (auto &c : cases) {
        MemFile m(c.bytes);
        EXPECT_EQ(ReadLong(m.Stream()), c.value);
    }
    MemFile empty("");
    EXPECT_EQ(ReadLong(empty.Stream()), -1);
    EXPECT_TRUE(StreamEnded(empty.Stream()));
}

TEST(SkipFileBytes, SkipsOrReportsTheEnd)
{
    MemFile m("abcdef");
    ObjStream *s = m.Stream();
    EXPECT_EQ(SkipFileBytes(s, 0), 0);
    EXPECT_EQ(SkipFileBytes(s, -5), 0);
    EXPECT_EQ(SkipFileBytes(s, 2), 0);
    EXPECT_EQ(ReadByte(s), 'c');
    EXPECT_EQ(SkipFileBytes(s, 3), 0);
    // 2 + 1 + 3 bytes have used up all six, yet the end is noticed only by an attempt to go past
    // it, as with feof().
    EXPECT_FALSE(StreamEnded(s));
    EXPECT_EQ(SkipFileBytes(s, 1), 1);
    EXPECT_TRUE(StreamEnded(s));

    // Skips longer than the stream's buffer, from memory (read and dropped)
    // and from a regular file (sought, the end told by the size).
    std::string big(300000, 'x');
    for (bool onDisk : {false, true}) {
        MemFile b(big + "!", onDisk);
        EXPECT_EQ(SkipFileBytes(b.Stream(), 300000), 0);
        EXPECT_EQ(ReadByte(b.Stream()), '!');
        MemFile c(big, onDisk);
        EXPECT_EQ(ReadByte(c.Stream()), 'x');
        EXPECT_EQ(SkipFileBytes(c.Stream(), 299999), 0);
        EXPECT_EQ(ReadByte(c.Stream()), EOF);
        MemFile d(big, onDisk);
        // One byte too many. On a regular file, seeking past the end succeeds, so the skip has to
        // compare with the file's size to report this.
        EXPECT_EQ(SkipFileBytes(d.Stream(), 300001), 1);
        EXPECT_EQ(ReadByte(d.Stream()), EOF);
    }

    // After a sought skip the stream reads on correctly, also beyond the
    // shorter read that follows a seek.
    std::string after;
    // The pattern repeats every 23 bytes, and 23 divides no power of two, so a block of such a
    // size read from the wrong place shows up as a mismatch.
    for (int i = 0; i < 40000; ++i)
        after += static_cast<char>('a' + i % 23);
    for (int32_t skip : {9000, 20000, 70000}) {
        MemFile e(std::string(static_cast<size_t>(skip), 'x') + after, true);
        ObjStream *s = e.Stream();
        ASSERT_EQ(SkipFileBytes(s, skip), 0);
        std::string got;
        for (int c; (c = ReadByte(s)) != EOF;)
            got += static_cast<char>(c);
        EXPECT_TRUE(got == after) << "skip " << skip << ": read " << got.size() << " bytes";
    }
}

TEST(ReadObj, FillsTablesWithNodesFromTheHighestIndexDown)
{
    Obj obj;
    obj.nodes = {File("main.asm"), Macro("main.asm::m"), Rept({3, 1}), File("inc/hw.inc")};
    obj.syms = {Label("Start", 0, 7, 1, 2), Import("Far"), Constant("rLCDC", 3, 2), Label("wVar", 0, 12, 0)};
    // The length is given because the data starts with a zero byte; its 4 bytes are the size
    // expected below.
    Sect rom = RomSection("Code", 3, std::string("\x00\xc3\x00\x00", 4));
    rom.patches = {{"\x01\x02\x03", {}}, {"", {}}};
    obj.sects = {RamSection("Vars", 0), rom};
    ASSERT_EQ(ReadBytes(obj.Bytes()), nullptr);
    EXPECT_EQ(error_ReadStr, nullptr);

    EXPECT_EQ(rev, 9);
    ASSERT_EQ(numNodes, 4);
    EXPECT_EQ(nodes[0].type, kNodeFile);
    EXPECT_STREQ(nodes[0].name, "main.asm");
    EXPECT_EQ(nodes[1].type, kNodeMacro);
    EXPECT_STREQ(nodes[1].name, "main.asm::m");
    EXPECT_EQ(nodes[2].type, kNodeRept);
    EXPECT_EQ(nodes[2].name, nullptr);
    // Rept({3, 1}) lists two numbers, hence depth 2; such a node has no name.
    EXPECT_EQ(nodes[2].reptDepth, 2);
    EXPECT_STREQ(nodes[3].name, "inc/hw.inc");

    ASSERT_EQ(numSymbols, 4);
    EXPECT_STREQ(symbols[0].name, "Start");
    EXPECT_EQ(symbols[0].type, kSymExport);
    EXPECT_EQ(symbols[0].lineNo, 7);
    EXPECT_EQ(symbols[0].sectionId, 1);
    EXPECT_STREQ(symbols[1].name, "Far");
    EXPECT_EQ(symbols[1].type, kSymImport);
    EXPECT_EQ(symbols[2].nodeId, 3);
    EXPECT_EQ(symbols[2].sectionId, -1);
    EXPECT_EQ(symbols[2].value, 42);

    ASSERT_EQ(numSections, 2);
    EXPECT_STREQ(sections[0].name, "Vars");
    EXPECT_EQ(sections[0].type, 0);
    EXPECT_STREQ(sections[1].name, "Code");
    EXPECT_EQ(sections[1].type, kSectRom0);
    EXPECT_EQ(sections[1].size, 4);
    EXPECT_EQ(sections[1].numPatches, 2);
}

TEST(ReadObj, TablesAreClearedBetweenFiles)
{
    Obj first;
    first.nodes = {File("a.asm")};
    first.syms = {Label("A", 0, 1, -1)};
    ASSERT_EQ(ReadBytes(first.Bytes()), nullptr);
    // The second file's symbol is imported: no field of the first may remain.
    Obj second;
    second.nodes = {File("b.asm")};
    second.syms = {Import("B")};
    ASSERT_EQ(ReadBytes(second.Bytes()), nullptr);
    EXPECT_STREQ(symbols[0].name, "B");
    EXPECT_EQ(symbols[0].nodeId, 0);
    EXPECT_EQ(symbols[0].lineNo, 0);
}

// Real objects put UNION (bit 7) and FRAGMENT (bit 6) flags beside the type.
TEST(ReadObj, SectionTypeByteWithModifierBits)
{
    // The low six bits have to be a type from 0 to 7, and at most one of the two flags may be set:
    // 0x83 reads as 3, 0x48 fails on type 8, and 0xc3 fails on having both flags.
    struct {
        uint8_t byte;
        bool valid;
        uint8_t type;
    } cases[] = {
        {0x00, true, 0}, {0x07, true, 7}, {0x80, true, 0}, {0x83, true, 3}, {0x43, true, 3},
        {0x42, true, 2}, {0x47, true, 7}, {0x40, true, 0}, {0x08, false, 0}, {0x3f, false, 0},
        {0x48, false, 0}, {0x88, false, 0}, {0xc0, false, 0}, {0xc3, false, 0}, {0xff, false, 0},
    };
    for (auto &c : cases) {
        Obj obj;
        obj.nodes = {File("a.asm")};
        obj.syms = {Label("L", 0, 1, 0)};
        Sect sect = RomSection("S", c.byte, "\x01\x02\x03");
        sect.patches = {{"\x05", {}}};
        // The section after it is found only if data and patches were
        // skipped exactly as the type requires.
        obj.sects = {sect, RamSection("After", 1)};
        const char *err = ReadBytes(obj.Bytes());
        if (!c.valid) {
            EXPECT_STREQ(err, "Invalid section type") << int(c.byte);
            continue;
        }
        ASSERT_EQ(err, nullptr) << int(c.byte);
        EXPECT_EQ(sections[0].type, c.type) << int(c.byte);
        EXPECT_STREQ(sections[1].name, "After") << int(c.byte);
    }
}

TEST(ReadObj, TableCountsOfExactly65536AreAccepted)
{
    Obj obj;
    obj.nodes.assign(kMaxTableEntries, Rept({}));
    obj.nodes[0] = File("a.asm");
    obj.syms.assign(kMaxTableEntries, Import("x"));
    // The last symbol points at the highest node and section ids that full tables have.
    obj.syms.back() = Label("Last", kMaxTableEntries - 1, 1, kMaxTableEntries - 1);
    obj.sects.assign(kMaxTableEntries, RamSection("s", 4));
    ASSERT_EQ(ReadBytes(obj.Bytes()), nullptr);
    EXPECT_EQ(numNodes, kMaxTableEntries);
    EXPECT_EQ(numSymbols, kMaxTableEntries);
    EXPECT_EQ(numSections, kMaxTableEntries);
    EXPECT_STREQ(nodes[0].name, "a.asm");
    EXPECT_STREQ(symbols[kMaxTableEntries - 1].name, "Last");
    EXPECT_EQ(sections[kMaxTableEntries - 1].type, 4);
}

// Large projects hold megabytes of macro node names in one object.
TEST(ReadObj, StringPoolGrowsPastOneMebibyte)
{
    // Each name has at least 16 + 200 + 1 = 217 characters, so 40000 of them come to more than the
    // 8 MiB asserted below.
    auto macroName = [](int i) { return "src/macros.asm::" + std::string(200, 'm') + std::to_string(i); };
    Obj obj;
    obj.nodes.push_back(File("main.asm"));
    for (int i = 0; i < 40000; ++i)
        obj.nodes.push_back(Macro(macroName(i)));
    obj.syms = {Label(std::string(255, 'L'), 0, 1, -1)};
    ASSERT_GT(obj.Bytes().size(), size_t{8} << 20);
    ASSERT_EQ(ReadBytes(obj.Bytes()), nullptr);
    EXPECT_EQ(error_ReadStr, nullptr);
    // Names from the whole range are checked after the last read: a pool that moved its storage
    // while growing would leave earlier pointers dangling. Macro i is node i + 1 because the file
    // comes first.
    for (int i : {0, 1, 5000, 20000, 39999})
        EXPECT_EQ(nodes[i + 1].name, macroName(i));
    EXPECT_STREQ(nodes[0].name, "main.asm");
    EXPECT_EQ(symbols[0].name, std::string(255, 'L'));
}

// A string is copied whole out of the buffer when the longest one would fit
// in what is buffered, else byte by byte across the refill: each length at
// each place near the buffer's end reads the same, and the bytes after it
// are the next ones read.
TEST(ReadStr, EveryLengthAtEveryPlaceAroundARefill)
{
    constexpr size_t kBuffer = sizeof(ObjStream{}.buf);
    for (size_t len : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{16}, size_t{254}, size_t{255},
                       size_t{256}, size_t{300}}) {
        for (size_t before : {kBuffer - 300, kBuffer - 257, kBuffer - 256, kBuffer - 255, kBuffer - 9, kBuffer - 8,
                              kBuffer - 1, kBuffer, kBuffer + 1}) {
            for (bool ends : {false, true}) {
                SCOPED_TRACE(testing::Message() << len << " characters after " << before << " bytes"
                                                << (ends ? ", then the end" : ", then more"));
                std::string name(len, 'n');
                for (size_t i = 0; i < len; ++i)
                    name[i] = static_cast<char>('!' + i % 90);
                std::string bytes = std::string(before, 'x') + name + std::string(1, '\0') + (ends ? "" : std::string("anext\0", 6));
                MemFile m(bytes);
                ObjStream *s = m.Stream();
                ASSERT_EQ(SkipFileBytes(s, static_cast<int32_t>(before)), 0);
                ResetStringPool();
                size_t got = 12345;
                const char *read = ReadStr(s, &got);
                if (len > static_cast<size_t>(kMaxStrLen)) {
                    EXPECT_EQ(read, nullptr);
                    EXPECT_STREQ(error_ReadStr, "Exceeded max string length");
                    continue;
                }
                ASSERT_NE(read, nullptr);
                EXPECT_EQ(got, len);
                EXPECT_EQ(std::string(read), name);
                EXPECT_EQ(ReadByte(s), ends ? EOF : 'a');
                // The next string starts right after this one's zero byte.
                if (!ends) {
                    const char *next = ReadStr(s, &got);
                    EXPECT_EQ(next, read + len + 1);
                    EXPECT_STREQ(next, "next");
                    EXPECT_EQ(std::string(read), name);
                }
            }
        }
    }
    // Cut short before the zero byte, the string is an error, in the buffer
    // or across its end alike.
    for (size_t before : {size_t{0}, kBuffer - 3}) {
        MemFile m(std::string(before, 'x') + "abcdef");
        ObjStream *s = m.Stream();
        ASSERT_EQ(SkipFileBytes(s, static_cast<int32_t>(before)), 0);
        EXPECT_EQ(ReadStr(s), nullptr);
        EXPECT_STREQ(error_ReadStr, "End-of-file before string terminator");
    }
}

TEST(ReadObj, StringOf255CharactersFitsAnd256DoNot)
{
    Obj obj;
    obj.nodes = {File(std::string(255, 'f'))};
    obj.syms = {Label(std::string(255, 's'), 0, 1, -1)};
    ASSERT_EQ(ReadBytes(obj.Bytes()), nullptr);
    EXPECT_EQ(strlen(nodes[0].name), 255u);
    EXPECT_EQ(strlen(symbols[0].name), 255u);

    // One more character makes 256. The returned message names the field, and error_ReadStr gives
    // the reason.
    obj.syms[0].name += 's';
    EXPECT_STREQ(ReadBytes(obj.Bytes()), "Error reading symbol name");
    EXPECT_STREQ(error_ReadStr, "Exceeded max string length");
}

// The tables take room for the declared counts at once, but never for more
// records than the rest of the file could hold: a count that lies costs
// no memory beyond the file's size.
TEST(ReadObj, TablesReservedUpToWhatTheFileCanHold)
{
    Obj obj;
    obj.nodes = {File("a.asm")};
    for (int32_t i = 1; i < 3000; ++i)
        obj.nodes.push_back(Rept({1}));
    for (int32_t i = 0; i < 5000; ++i)
        obj.syms.push_back(Label(std::to_string(i).insert(0, 1, 'L'), 0, 1, -1));
    const size_t nodesEnd = HeaderBytes(obj).size() + 3000 * NodeBytes(Rept({1})).size();
    struct Case {
        const char *what;
        int32_t nodes, symbols;
        size_t cut;                       // the file's size, or 0 for all of it
        size_t mostNodes, mostSymbols;  // the tables' room at most
    } cases[] = {
        {"honest counts", 3000, 5000, 0, 4096, 8192},
        // 20,000 bytes hold at most 2,000 nodes; 10,000 at most 5,000 symbols.
        {"65,536 nodes in a short file", 65536, 5000, 20 + 20000, 2048, 0},
        {"65,536 symbols in a short file", 3000, 65536, nodesEnd + 10000, 4096, 8192},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        obj.numNodes = c.nodes;
        obj.numSymbols = c.symbols;
        std::string bytes = obj.Bytes();
        if (c.cut)
            bytes.resize(c.cut);
        FreeObjTables();
        MemFile m(bytes, true);
        const char *err = ReadObjFile(m.f);
        if (!c.cut)
            EXPECT_EQ(err, nullptr);
        else
            EXPECT_NE(err, nullptr);
        EXPECT_LE(nodesCap, c.mostNodes);
        EXPECT_LE(symbolsCap, c.mostSymbols);
        if (!c.cut) {
            EXPECT_GE(nodesCap, 3000u);
            EXPECT_GE(symbolsCap, 5000u);
        }
    }
}

// A stream that hands out its bytes and then reports a read error, as a
// failing disk would.
struct FailingStream {
    std::string bytes;
    size_t pos = 0;
};

ssize_t FailingRead(void *cookie, char *buf, size_t size)
{
    auto *s = static_cast<FailingStream *>(cookie);
    // The error comes only once all bytes are handed out. Returning 0 here would be an ordinary
    // end of file; -1 makes stdio set the stream's error flag.
    if (s->pos == s->bytes.size()) {
        errno = EIO;
        return -1;
    }
    size_t n = std::min(size, s->bytes.size() - s->pos);
    memcpy(buf, s->bytes.data() + s->pos, n);
    s->pos += n;
    return static_cast<ssize_t>(n);
}

TEST(ReadObj, ReadErrorInUncheckedFieldsIsAFileReadingError)
{
    Obj obj;
    obj.nodes = {File("a.asm")};
    obj.syms = {Label("A", 0, 1, 0)};
    obj.sects = {RamSection("Vars", 0)};
    // The cut below takes off the 4 bytes that follow the section and 2 of the offset's 4, so the
    // LONG breaks off in the middle.
    std::string bytes = obj.Bytes();
    // The error strikes inside the last section's alignment offset, a field
    // that no check looks at.
    FailingStream s{bytes.substr(0, bytes.size() - 4 - 2)};
    // With no seek function the stream can only be read forwards, and with no close function
    // fclose leaves s alone.
    cookie_io_functions_t io = {FailingRead, nullptr, nullptr, nullptr};
    FILE *f = fopencookie(&s, "rb", io);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(ReadObjFile(f), "File reading error");
    EXPECT_EQ(error_ReadStr, nullptr);
    fclose(f);
}

}  // namespace

namespace {

TEST(MaxLinesOfObj, DeclaredCountBoundedByTheFileSize)
{
    char dirTemplate[] = "/tmp/quillmark-peek-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    auto put = [&dir](const std::string &name, const std::string &bytes) {
        std::string path = dir + "/" + name;
        FILE *f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        return path;
    };
    Obj obj;
    obj.nodes = {File("a.asm")};
    for (int i = 0; i < 300; ++i)
        obj.syms.push_back(Constant(std::string("C").append(std::to_string(i)), 0, i));
    // The symbol count is the LONG at offset 8, after 4 bytes of magic and the revision, so the
    // variants replace bytes 8 to 11. liar.o is 8 + 4 + 8 = 20 bytes long, and 20 / 19 gives a
    // limit of 1 in place of 65536.
    std::string big = obj.Bytes();
    // A header claiming the most symbols in a file of a few bytes.
    std::string liar = big.substr(0, 8) + Long(65536) + big.substr(12, 8);
    std::string tooMany = big.substr(0, 8) + Long(65537) + big.substr(12);
    const struct {
        std::string name, bytes;
        size_t expected;
    } cases[] = {
        {"ok.o", big, 300},
        {"liar.o", liar, liar.size() / 19},
        {"too_many.o", tooMany, 0},
        {"negative.o", big.substr(0, 8) + Long(-1) + big.substr(12), 0},
        {"not_object.o", "RGB8" + big.substr(4), 0},
        {"short.o", big.substr(0, 10), 0},
    };
    std::vector<std::string> paths;
    for (const auto &c : cases) {
        paths.push_back(put(c.name, c.bytes));
        EXPECT_EQ(MaxLinesOfObj(paths.back().c_str()), c.expected) << c.name;
    }
    EXPECT_EQ(MaxLinesOfObj((dir + "/missing.o").c_str()), 0u);

    // A pipe is left alone: none of its bytes are taken.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], big.data(), 64), 64);
    EXPECT_EQ(MaxLinesOfObj(("/dev/fd/" + std::to_string(fds[0])).c_str()), 0u);
    char back[64];
    // The write end is still open, so if the peek had emptied the pipe, this read would wait
    // instead of returning.
    EXPECT_EQ(read(fds[0], back, sizeof back), 64);
    EXPECT_EQ(std::string(back, 64), big.substr(0, 64));
    close(fds[0]);
    close(fds[1]);
    // rmdir() removes only an empty directory, so the files go first.
    for (const std::string &p : paths)
        std::remove(p.c_str());
    rmdir(dir.c_str());
}

}  // namespace
