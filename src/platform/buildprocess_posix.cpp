// Running a build on POSIX systems: fork and exec, the child the leader of
// a process group of its own, so that stopping the build reaches every
// process that make starts.
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/platform.h"

struct BuildProcess {
    pid_t pid = -1;
    int out = -1;  // the pipe's end that the server reads
    std::mutex lock;
    bool reaped = false;  // the pid may belong to another process now
};

namespace {

bool PipeClosedOnExec(int fds[2])
{
    if (pipe(fds) != 0)
        return false;
    for (int i = 0; i < 2; ++i)
        fcntl(fds[i], F_SETFD, FD_CLOEXEC);
    return true;
}

// In the child, between fork and exec: only calls that are safe there.
// On failure the reason goes back through report: which step, and errno.
[[noreturn]] void RunChild(char *const *argv, const char *cwd, int out, int report)
{
    setpgid(0, 0);
    signal(SIGPIPE, SIG_DFL);
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0)
        dup2(null, 0);
    dup2(out, 1);
    dup2(out, 2);
    int failure[2] = {0, 0};
    if (chdir(cwd) != 0) {
        failure[0] = 1;
    } else {
        execvp(argv[0], argv);
        failure[0] = 2;
    }
    failure[1] = errno;
    ssize_t written = write(report, failure, sizeof failure);
    (void)written;
    _exit(127);
}

}  // namespace

BuildProcess *StartBuild(const std::vector<std::string> &argv, const std::string &cwd, std::string *error)
{
    if (argv.empty() || argv[0].empty()) {
        *error = "no program is named";
        return nullptr;
    }
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    int out[2], report[2];
    if (!PipeClosedOnExec(out)) {
        *error = strerror(errno);
        return nullptr;
    }
    if (!PipeClosedOnExec(report)) {
        *error = strerror(errno);
        close(out[0]);
        close(out[1]);
        return nullptr;
    }
    const pid_t pid = fork();
    if (pid == 0)
        RunChild(args.data(), cwd.c_str(), out[1], report[1]);
    const int forkErrno = errno;
    close(out[1]);
    close(report[1]);
    if (pid < 0) {
        close(out[0]);
        close(report[0]);
        *error = strerror(forkErrno);
        return nullptr;
    }
    setpgid(pid, pid);  // as the child does, whichever runs first
    int failure[2];
    ssize_t got;
    do
        got = read(report[0], failure, sizeof failure);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got == static_cast<ssize_t>(sizeof failure)) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        close(out[0]);
        *error = failure[0] == 1 ? "cannot go into " + cwd + ": " + strerror(failure[1]) : strerror(failure[1]);
        return nullptr;
    }
    auto *build = new BuildProcess;
    build->pid = pid;
    build->out = out[0];
    return build;
}

size_t ReadBuildOutput(BuildProcess *build, char *buf, size_t size)
{
    for (;;) {
        const ssize_t got = read(build->out, buf, size);
        if (got >= 0)
            return static_cast<size_t>(got);
        if (errno != EINTR)
            return 0;
    }
}

int WaitBuild(BuildProcess *build)
{
    // Wait without reaping, so that the pid stays the build's while
    // StopBuild may still signal it; then reap under the lock.
    siginfo_t info;
    while (waitid(P_PID, static_cast<id_t>(build->pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> hold(build->lock);
    int status = 0;
    while (waitpid(build->pid, &status, 0) < 0 && errno == EINTR) {
    }
    build->reaped = true;
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

void StopBuild(BuildProcess *build, bool force)
{
    std::lock_guard<std::mutex> hold(build->lock);
    if (!build->reaped)
        kill(-build->pid, force ? SIGKILL : SIGTERM);
}

void FreeBuild(BuildProcess *build)
{
    if (build->out >= 0)
        close(build->out);
    delete build;
}
