#include "tags/tagline.h"

#include <bit>
#include <cstring>

#include "object/namecheck.h"
#include "object/stringpool.h"
#include "tags/filenames.h"
#include "tags/hashes.h"

namespace {

// "00" to "99", so that digits go out two at a time.
struct DigitPairs {
    char text[200];
    constexpr DigitPairs() : text()
    {
        for (int i = 0; i < 100; ++i) {
            text[2 * i] = static_cast<char>('0' + i / 10);
            text[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr DigitPairs kDigitPairs;

// Between the line number and the kind.
constexpr char kAddressEnd[] = ";\"\t";

// Writes TAB LINE ;" TAB KIND, the end of a symbol's line, and returns its
// end (at most 15 bytes).
char *FormatCtagEnd(char *p, int32_t lineNo, char kind);

}  // namespace

char *FormatLineNo(char *p, int32_t lineNo)
{
    auto v = static_cast<uint32_t>(lineNo);
    // The digits' count from the number's bits: log10(2) is about
    // 1233 / 4096, one too few at most.
    constexpr uint32_t kPowers[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    int below = std::bit_width(v) * 1233 >> 12;
    int digits = below + (v >= kPowers[below] ? 1 : 0);
    digits += digits == 0;
    char *end = p + digits;
    char *at = end;
    while (v >= 100) {
        at -= 2;
        memcpy(at, kDigitPairs.text + 2 * (v % 100), 2);
        v /= 100;
    }
    if (v >= 10) {
        at -= 2;
        memcpy(at, kDigitPairs.text + 2 * v, 2);
    } else {
        *--at = static_cast<char>('0' + v);
    }
    return end;
}

namespace {

char *FormatCtagEnd(char *p, int32_t lineNo, char kind)
{
    *p++ = '\t';
    p = FormatLineNo(p, lineNo);
    memcpy(p, kAddressEnd, 3);
    p[3] = kind;
    return p + 4;
}

}  // namespace

CtagFileHash HashCtagFile(const char *file, size_t len)
{
    return {DJB2Power(len), HashDJB2(file, len, 0)};
}

unsigned CtagFieldsBucket(const CtagFields &fields, CtagFileHash file)
{
    // NAME \t FILE, then the end of the line: \t LINE ;" \t KIND.
    unsigned h = HashDJB2(fields.name, static_cast<size_t>(fields.nameLen));
    h = (h * 33 + '\t') * file.power + file.sum;
    char rest[16];
    char *end = FormatCtagEnd(rest, fields.lineNo, fields.kind);
    return HashDJB2(rest, static_cast<size_t>(end - rest), h);
}

int32_t FormatFieldsLine(const char *name, size_t nameLen, uint32_t fileId, int32_t lineNo, char kind, char *out)
{
    // Names are short: copied a word at a time, the last word reaching past
    // the name into room that the next part overwrites (out has room for
    // the longest line, and both sources have room to be read past).
    auto copyWords = [](char *to, const char *from, size_t n) {
        for (size_t k = 0; k < n; k += 8)
            memcpy(to + k, from + k, 8);
    };
    char *p = out;
    copyWords(p, name, nameLen);
    p += nameLen;
    *p++ = '\t';
    size_t fileLen;
    const char *file = FileNameText(fileId, &fileLen);
    copyWords(p, file, fileLen);
    p += fileLen;
    return static_cast<int32_t>(FormatCtagEnd(p, lineNo, kind) - out);
}

int32_t FormatCtag(const Ctag *tag, char *out)
{
    if (!tag->kind) {
        memcpy(out, CtagText(tag), tag->lineLen);
        return static_cast<int32_t>(tag->lineLen);
    }
    return FormatFieldsLine(CtagText(tag), tag->nameLen, tag->fileId, tag->lineNo, tag->kind, out);
}

namespace {

// Index of the first tab at or after i, or len.
int32_t FieldEnd(const char *line, int32_t i, int32_t len)
{
    while (i < len && line[i] != '\t')
        ++i;
    return i;
}

}  // namespace

TagFieldSpans SplitTagFields(const char *line, int32_t len)
{
    TagFieldSpans f;
    f.nameLen = FieldEnd(line, 0, len);
    f.fileStart = f.nameLen < len ? f.nameLen + 1 : len;
    f.fileEnd = FieldEnd(line, f.fileStart, len);
    f.addrStart = f.fileEnd < len ? f.fileEnd + 1 : len;
    f.addrEnd = FieldEnd(line, f.addrStart, len);
    return f;
}

bool ParseCtagFields(const char *line, size_t len, size_t nameLen, CtagFields *fields, const char **file,
                     size_t *fileLen)
{
    // Names and file names as an object holds them: no longer than the
    // reader's strings, so that a loaded line and the same line from an
    // object are one entry.
    if (nameLen > kMaxStrLen || CheckIdentifier(line, nameLen))
        return false;
    // The line ends in TAB DIGITS ;" TAB KIND.
    if (len < nameLen + 8 || line[nameLen] != '\t')
        return false;
    char kind = line[len - 1];
    if ((kind != 'd' && kind != 'f' && kind != 'v') || memcmp(line + len - 4, kAddressEnd, 3) != 0)
        return false;
    size_t digitsEnd = len - 4;
    size_t digitsStart = digitsEnd;
    while (digitsStart > nameLen + 1 && line[digitsStart - 1] >= '0' && line[digitsStart - 1] <= '9')
        --digitsStart;
    size_t digits = digitsEnd - digitsStart;
    if (digits == 0 || digits > 10 || (digits > 1 && line[digitsStart] == '0') || line[digitsStart - 1] != '\t')
        return false;
    uint64_t lineNo = 0;
    for (size_t i = digitsStart; i < digitsEnd; ++i)
        lineNo = lineNo * 10 + static_cast<uint64_t>(line[i] - '0');
    if (lineNo > 0x7FFFFFFFu)
        return false;
    size_t fileStart = nameLen + 1;
    size_t fileEnd = digitsStart - 1;
    if (fileEnd - fileStart > kMaxStrLen || CheckFilename(line + fileStart, fileEnd - fileStart))
        return false;
    fields->name = line;
    fields->nameLen = static_cast<int32_t>(nameLen);
    fields->lineNo = static_cast<int32_t>(lineNo);
    fields->kind = kind;
    *file = line + fileStart;
    *fileLen = fileEnd - fileStart;
    return true;
}
