// One-shot queries from the command line, for editors that run no language
// server: one question put to the same session that an editor's client
// opens (initialize, the buffer as an open document, the request), and its
// answer printed in the FILE:LINE:COLUMN:TEXT form that Vim's quickfix list
// and Emacs's grep and xref read.
//
//   quillmark-lsp --query KIND [OPTIONS] FILE LINE COLUMN
//   quillmark-lsp --query names [OPTIONS] FILE
//
// KIND is definition, references or name (the name at the position as it
// is written, then as the engine reads it, a local .x as Scope.x, then the
// names of the tags it stands for, one a line). LINE and COLUMN count from 1, COLUMN in bytes,
// as Vim's line() and col() do. With --name NAME the question is about
// NAME itself, under no scope; FILE then only says which folder answers.
// names prints every name of the tags once, in byte order.
#pragma once

#include <cstdio>

// Runs the query of args (the arguments after --query); the exit status:
// 0 answered (perhaps with nothing), 2 a usage error or a failure, said on
// err.
int RunQuery(int argc, char **argv, FILE *in, FILE *out, FILE *err);
