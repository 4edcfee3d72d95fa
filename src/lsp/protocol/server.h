// The language server: JSON-RPC 2.0 messages read from one stream and
// answered on another, until the client says exit.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// Serves until exit (or the end of the input). Returns the exit status: 0
// when shutdown came before exit, 1 otherwise.
int ServeLsp(FILE *in, FILE *out);

// The same session without framing, for a client in this process (the
// one-shot queries): StartSession, then each message's body to
// HandleMessage; every message the server sends goes to sink as its body.
using MessageSink = std::function<void(const std::string &body)>;
void StartSession(MessageSink sink);
void HandleMessage(const std::string &body);
// Whether exit came, and whether shutdown came before it.
bool SessionEnded();
bool SessionEndedInOrder();
