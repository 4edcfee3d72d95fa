#include "lsp/protocol/builder.h"

#include <deque>
#include <utility>

#include "platform/platform.h"

namespace {

// A line longer than this keeps only its start: no diagnostic line of the
// tools is near it, and the output of a runaway build stays bounded.
constexpr size_t kMaxLineBytes = size_t{1} << 20;
// How long a build that was stopped gently has to end before it is killed.
constexpr auto kGrace = std::chrono::seconds(5);

// Reads the build's output to its end, line by line as it comes, into
// *result: the diagnostics (at most kMaxBuildMessages, the rest counted)
// and the last lines.
void ReadOutput(BuildProcess *process, BuildResult *result)
{
    BuildOutputReader reader;
    std::deque<std::string> last;
    std::string line;
    auto take = [&] {
        for (BuildMessage &m : reader.messages) {
            if (result->messages.size() < kMaxBuildMessages)
                result->messages.push_back(std::move(m));
            else
                ++result->more;
        }
        reader.messages.clear();
    };
    auto endLine = [&] {
        reader.Line(line);
        last.push_back(line.substr(0, 500));
        if (last.size() > kLastBuildLines)
            last.pop_front();
        line.clear();
        take();
    };
    static constexpr size_t kChunk = 64 << 10;
    std::string buf(kChunk, '\0');
    for (size_t got; (got = ReadBuildOutput(process, buf.data(), buf.size())) > 0;) {
        for (size_t i = 0; i < got; ++i) {
            const char c = buf[i];
            if (c == '\n')
                endLine();
            else if (line.size() < kMaxLineBytes)
                line += c;
        }
    }
    if (!line.empty())
        endLine();
    reader.End();
    take();
    result->lastLines.assign(last.begin(), last.end());
}

}  // namespace

Builder::~Builder()
{
    for (auto &[folder, run] : runs_) {
        StopBuild(run.process, true);
        if (run.thread.joinable())
            run.thread.join();
        FreeBuild(run.process);
    }
}

void Builder::Start(const std::string &folder, std::vector<std::string> command, std::chrono::seconds timeout)
{
    auto running = runs_.find(folder);
    if (running == runs_.end()) {
        Launch(folder, std::move(command), timeout);
        return;
    }
    // Never two builds in one folder: they would write the same files.
    running->second.next = Pending{std::move(command), timeout};
    Stop(&running->second);
}

void Builder::Stop(Run *run)
{
    if (run->stopping)
        return;
    StopBuild(run->process, false);
    run->stopping = true;
    run->killAt = Clock::now() + kGrace;
}

void Builder::Launch(const std::string &folder, std::vector<std::string> command, std::chrono::seconds timeout)
{
    BuildResult result;
    result.folder = folder;
    result.command = command;
    result.timeout = timeout;
    BuildProcess *process = StartBuild(command, folder, &result.startError);
    if (!process) {
        done_(std::move(result));
        return;
    }
    Run &run = runs_[folder];
    run.id = ++lastId_;
    run.process = process;
    run.deadline = Clock::now() + timeout;
    const uint64_t id = run.id;
    run.thread = std::thread([this, process, id, result = std::move(result)]() mutable {
        ReadOutput(process, &result);
        result.status = WaitBuild(process);
        post_([this, id, result = std::move(result)]() mutable {
            const std::string folder = result.folder;
            Finished(folder, id, std::move(result));
        });
    });
}

void Builder::Finished(const std::string &folder, uint64_t id, BuildResult result)
{
    auto at = runs_.find(folder);
    if (at == runs_.end() || at->second.id != id)
        return;
    Run &run = at->second;
    run.thread.join();
    FreeBuild(run.process);
    result.timedOut = run.timedOut;
    std::optional<Pending> next = std::move(run.next);
    runs_.erase(at);
    // A build stopped for a newer one says nothing: the newer one will.
    if (next)
        Launch(folder, std::move(next->command), next->timeout);
    else
        done_(std::move(result));
}

std::optional<Builder::Clock::time_point> Builder::NextDeadline() const
{
    std::optional<Clock::time_point> next;
    for (const auto &[folder, run] : runs_) {
        const Clock::time_point at = run.stopping ? run.killAt : run.deadline;
        if (at == Clock::time_point::max())
            continue;  // killed: nothing more to do but wait
        if (!next || at < *next)
            next = at;
    }
    return next;
}

void Builder::CheckDeadlines()
{
    const Clock::time_point now = Clock::now();
    for (auto &[folder, run] : runs_) {
        if (run.stopping && now >= run.killAt) {
            StopBuild(run.process, true);
            run.killAt = Clock::time_point::max();
        } else if (!run.stopping && now >= run.deadline) {
            run.timedOut = true;
            Stop(&run);
        }
    }
}
