/*
 * Runs a program as a child process and gathers what it prints while the test goes on. The
 * constructor forks and starts one reader thread for each stream; both threads append under Lock,
 * which OutputSoFar and ErrorsSoFar also take. WaitForEnd reaps the child first and joins the
 * readers after it, so the texts it returns are complete. The destructor kills and reaps a child
 * that was not waited for.
 */
#include "support/ProgramProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace
{
/// The user and group nobody.
constexpr uid_t Nobody = 65534;

/// A pseudo-terminal: ends[0] the side that reads what is written to ends[1], the terminal.
/// Both closed on exec. False on failure.
bool OpenTerminal(int ends[2])
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        return false;
    const char* name = nullptr;
    if (fcntl(master, F_SETFD, FD_CLOEXEC) != 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
        (name = ptsname(master)) == nullptr)
    {
        close(master);
        return false;
    }
    const int terminal = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0)
    {
        close(master);
        return false;
    }
    ends[0] = master;
    ends[1] = terminal;
    return true;
}
} // namespace

ProgramProcess::ProgramProcess(const std::string& path, const std::vector<std::string>& arguments,
                               const ProgramStart& start)
{
    std::vector<std::string> all = {path};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of all, which must not change until execv. The array is
    // built before the fork, so the child need not allocate while another thread's allocator lock
    // may have been copied in a held state.
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int output[2];
    int errors[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        return;
    if (start.ErrorsOnTerminal ? !OpenTerminal(errors) : pipe2(errors, O_CLOEXEC) != 0)
    {
        close(output[0]);
        close(output[1]);
        return;
    }
    Child = fork();
    if (Child == 0)
    {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The copies dup2 makes do not carry the close-on-exec flag, so the program keeps these
        // streams while the original descriptors close at execv.
        dup2(output[1], STDOUT_FILENO);
        dup2(errors[1], STDERR_FILENO);
        if (!start.OutputFile.empty())
        {
            const int file = open(start.OutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (file < 0 || dup2(file, STDOUT_FILENO) < 0)
                _exit(126);
        }
        if (start.FileSizeLimit > 0)
        {
            const rlimit limit = {start.FileSizeLimit, start.FileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // The group goes first: after setuid the process would no longer have the right to change
        // it.
        if (start.AsNobody && geteuid() == 0 && (setgid(Nobody) != 0 || setuid(Nobody) != 0))
            _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent must drop its own write ends, or the readers would never see the end of the
    // output.
    close(output[1]);
    close(errors[1]);
    if (Child < 0)
    {
        close(output[0]);
        close(errors[0]);
        return;
    }
    OutputReader = std::thread([this, fd = output[0]] { Collect(fd, Output); });
    ErrorReader = std::thread([this, fd = errors[0]] { Collect(fd, Errors); });
}

ProgramProcess::~ProgramProcess()
{
    // The kill comes before the joins, since a reader blocks as long as the program holds its
    // stream open. After a successful WaitForEnd, Child is -1 and the readers are no longer
    // joinable, so nothing is left to do.
    if (Child > 0)
    {
        kill(Child, SIGKILL);
        int status = 0;
        waitpid(Child, &status, 0);
    }
    if (OutputReader.joinable())
        OutputReader.join();
    if (ErrorReader.joinable())
        ErrorReader.join();
}

void ProgramProcess::Collect(int fd, std::string& text)
{
    char buffer[65536];
    for (ssize_t count; (count = read(fd, buffer, sizeof buffer)) != 0;)
    {
        if (count < 0)
        {
            if (errno == EINTR)
                continue;
            // For a pseudo-terminal this is the usual end: on Linux, reading the master fails with
            // EIO once the terminal side is closed.
            break;
        }
        // Lock is held for the append only, not during the blocking read, so a caller asking for
        // the output so far need not wait for the program to print.
        const std::lock_guard<std::mutex> guard(Lock);
        text.append(buffer, static_cast<size_t>(count));
    }
    close(fd);
}

void ProgramProcess::Signal(int signal)
{
    if (Child > 0)
        kill(Child, signal);
}

std::optional<ProgramEnd> ProgramProcess::WaitForEnd(int timeoutMs)
{
    if (Child <= 0)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;)
    {
        // The child is looked at before the clock, so a timeoutMs of 0 still notices a program
        // that has already ended.
        const pid_t done = waitpid(Child, &status, WNOHANG);
        if (done == Child)
            break;
        if (done < 0 || std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The reaped process id may be given to another process, so Signal and the destructor must not
    // use it again. A second WaitForEnd returns nothing.
    Child = -1;
    // The readers end when the program's end closes the pipes (or the terminal).
    OutputReader.join();
    ErrorReader.join();
    ProgramEnd end;
    if (WIFEXITED(status))
        end.ExitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        end.Signal = WTERMSIG(status);
    end.Output = Output;
    end.Errors = Errors;
    return end;
}

std::string ProgramProcess::OutputSoFar()
{
    const std::lock_guard<std::mutex> guard(Lock);
    return Output;
}

std::string ProgramProcess::ErrorsSoFar()
{
    const std::lock_guard<std::mutex> guard(Lock);
    return Errors;
}

ProgramEnd RunProgram(const std::string& path, const std::vector<std::string>& arguments, int timeoutMs,
                      const ProgramStart& start)
{
    ProgramProcess program(path, arguments, start);
    if (const std::optional<ProgramEnd> end = program.WaitForEnd(timeoutMs))
        return *end;
    // Also reached when the program could not be started. Output gathered before a time-out is
    // dropped, and the destructor ends the program on return.
    return {};
}
