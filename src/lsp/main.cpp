// Entry point of quillmark-lsp: the protocol on standard input and output.
#include <cstdio>

#include "lsp/server.h"
#include "platform/platform.h"

int main()
{
    UseBinaryStdio();
    return ServeLsp(stdin, stdout);
}
