// Base fixture of the end-to-end tests: quillmark runs in a fresh directory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process.h"

class E2E : public ::testing::Test {
protected:
    testenv::TempDir dir;

    std::string Path(const std::string &name) const { return dir / name; }
    void Put(const std::string &name, const std::string &bytes) const { testenv::WriteFile(Path(name), bytes); }
    std::string Get(const std::string &name) const { return testenv::ReadFile(Path(name)); }
    bool Has(const std::string &name) const { return testenv::Exists(Path(name)); }
    std::vector<std::string> Listing() const { return testenv::ListDir(dir.path()); }

    // Eight objects PREFIX0.o to PREFIX7.o (their names are returned) whose
    // tag lines take about 14 MiB in memory: 8,192 lines of 200-character
    // names each, so that one object's names stay small in the string pool.
    std::vector<std::string> PutLongNameObjects(const std::string &prefix) const;

    // Objects big0.o, big1.o, ... whose tags file is tens of megabytes
    // (65,536 constants each), so that writing it takes a while.
    void PutLargeObjects(int objects) const;

    testenv::Result Run(const std::vector<std::string> &args, testenv::RunOptions opts = {}) const
    {
        if (opts.cwd.empty())
            opts.cwd = dir.path();
        return testenv::Run(args, opts);
    }
};

// A small valid object: one ROM label and one constant in a.asm.
std::string SmallObject(const std::string &file = "a.asm");
// The tags file that SmallObject gives.
std::string SmallObjectTags(const std::string &file = "a.asm");
