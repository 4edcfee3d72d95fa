// Base fixture of the Windows tests: quillmark.exe, cross-built by
// scripts/windows.sh, run under Wine in a fresh directory.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e.h"

class Wine : public E2E {
protected:
    // Skips the test, saying why, when Wine or quillmark.exe is missing;
    // fails instead when QUILLMARK_REQUIRE_WINE is set (scripts/windows.sh).
    void SetUp() override;

    // A Windows program (its path first) under Wine, in the test's directory
    // unless opts says otherwise.
    testenv::Result RunWine(const std::vector<std::string> &argv, testenv::RunOptions opts = {}) const;

    // quillmark.exe with args, in the test's directory unless opts says
    // otherwise. Arguments reach it as the Windows command line, unexpanded.
    testenv::Result RunExe(const std::vector<std::string> &args, testenv::RunOptions opts = {}) const;

    // A /bin/sh script in the test's directory with $WINE (the Wine
    // loader), $EXE (quillmark.exe), $HOLD (holdfile.exe) and $INTERRUPT
    // (interrupt.exe) set.
    testenv::Result RunWineShell(const std::string &script) const;
};

// The cross build's directory (build-windows).
std::string WindowsBuild();

// Ends the test for a missing piece, saying why: a skip, or a failure when
// QUILLMARK_REQUIRE_WINE is set.
#define WINE_MISSING(why)                                                                          \
    do {                                                                                           \
        if (getenv("QUILLMARK_REQUIRE_WINE"))                                                      \
            FAIL() << (why);                                                                       \
        GTEST_SKIP() << (why);                                                                     \
    } while (0)

// text with every "\n" written as "\r\n", as Windows' text mode writes it.
std::string Crlf(const std::string &text);
