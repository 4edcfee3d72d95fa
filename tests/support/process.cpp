/*
 * Starts programs for the tests and collects their output, exit status or signal, and gives them
 * temporary directories and small file helpers. A run forks, redirects the standard streams,
 * enters the working directory, calls the test's hook and then executes the program. Output goes
 * to files that are read after the child has ended, or through pipes that are emptied while it
 * runs. Failures before the program starts show up as exit statuses of the child, since it can't
 * throw into the parent.
 */
#include "process.h"

#include <dirent.h>
#include <poll.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testenv {

TempDir::TempDir()
{
    const char *base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/quillmark-test-XXXXXX";
    // mkdtemp replaces the six X in place, so tmpl holds the real name afterwards.
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir()
{
    // Errors go into ec for the walk's start and the removal, as cleanup is best effort. Links are
    // skipped because chmod would follow them and change their target.
    std::error_code ec;
    // Tests may leave read-only directories behind.
    for (auto &entry : std::filesystem::recursive_directory_iterator(path_, ec))
        if (entry.is_directory(ec) && !entry.is_symlink(ec))
            chmod(entry.path().c_str(), 0755);
    // The walk visits only what lies below path_, so the directory itself needs its own call.
    chmod(path_.c_str(), 0755);
    std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::string &path, const std::string &bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool Exists(const std::string &path)
{
    struct stat st;
    // lstat does not follow links, so a dangling link counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListDir(const std::string &path)
{
    std::vector<std::string> names;
    for (auto &entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting makes listings comparable.
    std::sort(names.begin(), names.end());
    return names;
}

void LimitResource(int resource, rlim_t value)
{
    // Soft and hard limit are set alike, so an unprivileged program can't raise its limit again.
    struct rlimit lim = {value, value};
    setrlimit(resource, &lim);
}

void AsUnprivileged()
{
    if (geteuid() != 0)
        return;
    // The account of the system's own choosing: uid 65534 on Linux, -2 on
    // macOS.
    const struct passwd *nobody = getpwnam("nobody");
    // The user must change last: after setuid the process would lack the right to change its
    // groups. On failure the child ends with 125 instead of running the test as root.
    if (!nobody || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
        _exit(125);
}

namespace {

// Where the child's standard output and error go: files, or the write ends
// of two pipes (with the read ends in readFds).
struct Capture {
    std::string outPath, errPath;
    // A descriptor of 0 or more takes precedence over the path.
    int outFd = -1, errFd = -1;
    int readFds[2] = {-1, -1};
};

// Forks and execs argv with stdout and stderr going where capture says.
pid_t Spawn(const std::vector<std::string> &argvStore, const RunOptions &opts, const Capture &capture)
{
    std::vector<char *> argv;
    for (auto &a : argvStore)
        argv.push_back(const_cast<char *>(a.c_str()));
    // execv finds the end of the arguments by this null pointer. The others point into argvStore,
    // which must stay unchanged until the fork.
    argv.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Opened before chdir and before the hook, so relative paths mean the parent's directory
        // and a hook that drops rights or sets limits can't stop the opening.
        int out = capture.outFd >= 0 ? capture.outFd : open(capture.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = capture.errFd >= 0 ? capture.errFd : open(capture.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Numbers up to 2 are the streams just set up and must stay open. The read ends are closed
        // so that the child, writing to a pipe whose reader has gone, gets the error and isn't
        // kept from it by its own copy.
        for (int fd : {in, out, err, capture.readFds[0], capture.readFds[1]})
            if (fd > 2)
                close(fd);
        if (!opts.cwd.empty() && chdir(opts.cwd.c_str()) != 0)
            _exit(126);
        // Runs last before execv, so its changes reach the program but not the test process.
        if (opts.inChild)
            opts.inChild();
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Reads both pipes to their ends, side by side, so that neither fills up.
void DrainPipes(int outFd, int errFd, std::string *out, std::string *err)
{
    struct pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string *into[2] = {out, err};
    int open = 2;
    char buf[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0)
            throw std::runtime_error("poll failed");
        for (int k = 0; k < 2; ++k) {
            // A hangup can come without POLLIN, and only the read then shows the end. Data still
            // in the pipe is returned before that.
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t n = read(fds[k].fd, buf, sizeof buf);
            if (n > 0) {
                into[k]->append(buf, static_cast<size_t>(n));
            } else {
                close(fds[k].fd);
                // poll skips negative descriptors, so the other pipe can go on alone.
                fds[k].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

Result RunProgram(const std::vector<std::string> &argv, const RunOptions &opts)
{
    // A directory apart from the program's own, so the captured files don't appear in its listing.
    // It is removed on return, after both have been read.
    TempDir files;
    Capture capture;
    int outPipe[2], errPipe[2];
    if (opts.pipes) {
        if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
            throw std::runtime_error("pipe failed");
        capture.outFd = outPipe[1];
        capture.errFd = errPipe[1];
        capture.readFds[0] = outPipe[0];
        capture.readFds[1] = errPipe[0];
    } else {
        capture.outPath = files / "stdout";
        capture.errPath = files / "stderr";
    }
    pid_t pid = Spawn(argv, opts, capture);
    Result r;
    if (opts.pipes) {
        // While the parent held a write end, the pipes would never report their end and DrainPipes
        // would not return. DrainPipes closes the read ends itself.
        close(outPipe[1]);
        close(errPipe[1]);
        DrainPipes(outPipe[0], errPipe[0], &r.out, &r.err);
    }
    int wstatus = 0;
    // Comes after the draining, because a child blocked on a full pipe would never exit.
    waitpid(pid, &wstatus, 0);
    if (WIFEXITED(wstatus))
        r.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        r.signal = WTERMSIG(wstatus);
    if (!opts.pipes) {
        r.out = ReadFile(capture.outPath);
        r.err = ReadFile(capture.errPath);
    }
    return r;
}

namespace {

std::vector<std::string> QuillmarkArgv(const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {QUILLMARK_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

}  // namespace

// Returns at once with the child still running, so the caller has to wait for the process id.
// opts.pipes has no effect here.
pid_t Start(const std::vector<std::string> &args, const RunOptions &opts)
{
    Capture capture;
    capture.outPath = capture.errPath = "/dev/null";
    return Spawn(QuillmarkArgv(args), opts, capture);
}

Result Run(const std::vector<std::string> &args, const RunOptions &opts)
{
    return RunProgram(QuillmarkArgv(args), opts);
}

Result RunShell(const std::string &script, const RunOptions &opts)
{
    // The script can call the program as "$Q"; the single quotes keep a path with spaces in one
    // piece.
    return RunProgram({"/bin/sh", "-c", "Q='" QUILLMARK_BIN "'\n" + script}, opts);
}

}  // namespace testenv
