// Entry point of quillmark-lsp: the protocol on standard input and output,
// or with --query one question answered on the command line.
#include <cstdio>
#include <cstring>

#include "lsp/protocol/query.h"
#include "lsp/protocol/server.h"
#include "platform/platform.h"

int main(int argc, char **argv)
{
    UseUtf8Arguments(&argc, &argv);
    if (argc > 1 && strcmp(argv[1], "--query") == 0)
        return RunQuery(argc - 2, argv + 2, stdin, stdout, stderr);
    UseBinaryStdio();
    return ServeLsp(stdin, stdout);
}
