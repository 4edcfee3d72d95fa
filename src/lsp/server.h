// The language server: JSON-RPC 2.0 messages read from one stream and
// answered on another, until the client says exit.
#pragma once

#include <cstdio>

// Serves until exit (or the end of the input). Returns the exit status: 0
// when shutdown came before exit, 1 otherwise.
int ServeLsp(FILE *in, FILE *out);
