// The builds of a session's folders: one at a time in each, run on a thread
// of its own that reads the build's output as it comes, so that requests
// are answered meanwhile; its end handed back on the server's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lsp/text/buildoutput.h"

struct BuildProcess;

// A build never gives more diagnostics than this, however long its output.
constexpr size_t kMaxBuildMessages = 10000;
// How many of the output's last lines a failure without a diagnostic shows.
constexpr size_t kLastBuildLines = 10;

struct BuildResult {
    std::string folder;  // as Start was given it
    std::vector<std::string> command;
    std::string startError;  // why the command could not start, or ""
    int status = 0;
    bool timedOut = false;
    std::chrono::seconds timeout{0};
    std::vector<BuildMessage> messages;  // the first kMaxBuildMessages
    size_t more = 0;                     // the messages beyond those
    std::vector<std::string> lastLines;  // the output's last lines
};

class Builder {
public:
    using Clock = std::chrono::steady_clock;
    // Runs a function on the server's thread, later.
    using Post = std::function<void(std::function<void()>)>;
    using Done = std::function<void(BuildResult)>;

    Builder(Post post, Done done) : post_(std::move(post)), done_(std::move(done)) {}
    // Stops every build, and waits for its thread.
    ~Builder();

    // Runs command in folder. A build running there is stopped first, and
    // this one starts once it has ended; it alone is reported (done).
    void Start(const std::string &folder, std::vector<std::string> command, std::chrono::seconds timeout);
    bool Running(const std::string &folder) const { return runs_.count(folder) > 0; }
    // When CheckDeadlines has something to do next, if ever.
    std::optional<Clock::time_point> NextDeadline() const;
    // Stops the builds that ran past their time (a second time, at once,
    // those that a gentle stop did not end).
    void CheckDeadlines();

private:
    struct Pending {
        std::vector<std::string> command;
        std::chrono::seconds timeout;
    };
    struct Run {
        uint64_t id = 0;
        BuildProcess *process = nullptr;
        std::thread thread;
        Clock::time_point deadline;
        bool stopping = false;  // stopped gently; killed at killAt
        Clock::time_point killAt;
        bool timedOut = false;
        std::optional<Pending> next;  // starts when this one has ended
    };
    void Launch(const std::string &folder, std::vector<std::string> command, std::chrono::seconds timeout);
    void Finished(const std::string &folder, uint64_t id, BuildResult result);
    void Stop(Run *run);

    Post post_;
    Done done_;
    std::map<std::string, Run> runs_;  // by folder
    uint64_t lastId_ = 0;
};
