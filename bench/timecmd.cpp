// Runs commands several times, taking turns, and prints for each command
// (one line each, in order) the median wall time in seconds, the largest
// peak resident set size in KiB, the median CPU time (user and system) in
// seconds and the median count of page faults:
//
//   timecmd [--status N] RUNS COMMAND [ARGS...] [-- COMMAND [ARGS...]]...
//
// A command counts as run when it ends with status N (0 by default), so
// that a run that must fail, such as one on a damaged file, can be
// measured too.
// Taking turns means that each round runs every command once, so that
// commands compared with each other meet the same state of the machine.
// Standard output goes to /dev/null.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

struct Command {
    std::vector<char *> argv;  // ends with a null pointer
    std::vector<double> times;
    std::vector<double> cpu;
    std::vector<long> faults;
    long maxRss = 0;
};

int expectedStatus = 0;

// Runs the command once; false when it could not run or ended otherwise
// than expected.
bool RunOnce(Command &c)
{
    timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execvp(c.argv[0], c.argv.data());
        _exit(127);
    }
    int status;
    rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != expectedStatus)
        return false;
    c.times.push_back(static_cast<double>(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9);
    c.maxRss = std::max(c.maxRss, usage.ru_maxrss);
    auto seconds = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    c.cpu.push_back(seconds(usage.ru_utime) + seconds(usage.ru_stime));
    c.faults.push_back(usage.ru_minflt + usage.ru_majflt);
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    int first = 1;
    if (argc > 2 && strcmp(argv[1], "--status") == 0) {
        expectedStatus = atoi(argv[2]);
        first = 3;
    }
    if (argc < first + 2 || atoi(argv[first]) < 1) {
        fprintf(stderr, "usage: timecmd [--status N] RUNS COMMAND [ARGS...] [-- COMMAND [ARGS...]]...\n");
        return 2;
    }
    int runs = atoi(argv[first]);
    std::vector<Command> commands(1);
    for (int i = first + 1; i < argc; ++i) {
        if (strcmp(argv[i], "--") == 0) {
            commands.emplace_back();
            continue;
        }
        commands.back().argv.push_back(argv[i]);
    }
    for (Command &c : commands) {
        if (c.argv.empty()) {
            fprintf(stderr, "timecmd: empty command\n");
            return 2;
        }
        c.argv.push_back(nullptr);
    }
    for (int r = 0; r < runs; ++r)
        for (Command &c : commands)
            if (!RunOnce(c)) {
                fprintf(stderr, "timecmd: %s failed\n", c.argv[0]);
                return 1;
            }
    for (Command &c : commands) {
        auto median = [](auto &v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        printf("%.6f %ld %.6f %ld\n", median(c.times), c.maxRss, median(c.cpu), median(c.faults));
    }
    return 0;
}
