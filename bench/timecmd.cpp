// Runs a command several times and prints the median wall time in seconds
// and the largest peak resident set size in KiB:
//
//   timecmd RUNS COMMAND [ARGS...]
//
// The command's standard output goes to /dev/null.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: timecmd RUNS COMMAND [ARGS...]\n");
        return 2;
    }
    int runs = atoi(argv[1]);
    std::vector<double> times;
    long maxRss = 0;
    for (int r = 0; r < runs; ++r) {
        timespec start, end;
        clock_gettime(CLOCK_MONOTONIC, &start);
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execvp(argv[2], argv + 2);
            _exit(127);
        }
        int status;
        rusage usage;
        wait4(pid, &status, 0, &usage);
        clock_gettime(CLOCK_MONOTONIC, &end);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            fprintf(stderr, "timecmd: %s failed\n", argv[2]);
            return 1;
        }
        times.push_back(static_cast<double>(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9);
        maxRss = std::max(maxRss, usage.ru_maxrss);
    }
    std::sort(times.begin(), times.end());
    printf("%.6f %ld\n", times[times.size() / 2], maxRss);
    return 0;
}
