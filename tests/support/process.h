// Runs the built quillmark binary as a child process, and file helpers for
// the end-to-end tests.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace testenv {

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void WriteFile(const std::string &path, const std::string &bytes);
std::string ReadFile(const std::string &path);
bool Exists(const std::string &path);
// The names in a directory, sorted, without "." and "..".
std::vector<std::string> ListDir(const std::string &path);

struct Result {
    int status = -1;   // exit status, or -1 when killed by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string cwd;                          // where the child runs
    std::function<void()> inChild;            // runs after fork, before exec
    bool pipes = false;                       // capture stdout and stderr through pipes, not files
};

// Runs the program argv[0] (a path) with the rest of argv.
Result RunProgram(const std::vector<std::string> &argv, const RunOptions &opts);

// Runs quillmark with args (argv[0] excluded).
Result Run(const std::vector<std::string> &args, const RunOptions &opts);

// Runs script with /bin/sh, with the quillmark binary's path in $Q.
Result RunShell(const std::string &script, const RunOptions &opts);

// Starts quillmark and returns at once; its output goes to /dev/null.
pid_t Start(const std::vector<std::string> &args, const RunOptions &opts);

// Sets a resource limit in the child (for RunOptions::inChild).
void LimitResource(int resource, rlim_t value);

// Run as root, becomes the unprivileged user "nobody", so that permissions
// are enforced (for RunOptions::inChild); exits 125 when it cannot.
void AsUnprivileged();

}  // namespace testenv
