#include "tags/filenames.h"

#include "tags/texttable.h"

namespace {

TextTable fileNames = kEmptyTextTable;

}  // namespace

const char *InternFileName(const char *name, size_t len, uint32_t *id)
{
    return InternText(&fileNames, name, len, id);
}

const char *FileNameText(uint32_t id, size_t *len)
{
    return TextOf(&fileNames, id, len);
}

size_t NumFileNames()
{
    return fileNames.count;
}

void ClearFileNames()
{
    ClearTextTable(&fileNames);
}
