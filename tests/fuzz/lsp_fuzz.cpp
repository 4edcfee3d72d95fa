// Fuzz target: the language server's message reader and dispatch, from the
// framing and the JSON to a request's answer: the input is the whole
// stream the client writes, the answers go to /dev/null. No workspace
// folder exists, so no file is read but those the input names; and no
// build runs, whatever command the input sets.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "lsp/protocol/server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *in = size ? fmemopen(const_cast<uint8_t *>(data), size, "rb") : fopen("/dev/null", "rb");
    FILE *out = fopen("/dev/null", "wb");
    if (!in || !out)
        abort();
    ServeLsp(in, out, false);
    fclose(in);
    fclose(out);
    return 0;
}
