#include "support/SimulatorProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int StartTimeoutMs = 10000;
constexpr int EndTimeoutMs = 10000;

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

std::vector<char*> ArgumentVector(std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

/// The program to start: the simulator built beside the tests, or the command that
/// QUORVANE_SIM_COMMAND names (words separated by blanks), such as
/// "wine build-windows/tools/sim/quorvane-sim.exe" to test the Windows build from here.
std::vector<std::string> SimulatorCommand()
{
    const char* command = std::getenv("QUORVANE_SIM_COMMAND");
    if (command == nullptr || *command == '\0')
        return {QUORVANE_SIM_PATH};
    std::vector<std::string> words;
    std::istringstream text(command);
    for (std::string word; text >> word;)
        words.push_back(word);
    return words;
}

/// Starts the program with its standard output (and, when given, its error output) on pipes.
pid_t Spawn(std::vector<std::string> arguments, int& outputPipe, int* errorPipe)
{
    const std::vector<std::string> command = SimulatorCommand();
    arguments.insert(arguments.begin(), command.begin(), command.end());
    std::vector<char*> argv = ArgumentVector(arguments);
    int output[2];
    int errors[2] = {-1, -1};
    if (pipe2(output, O_CLOEXEC) != 0 || (errorPipe != nullptr && pipe2(errors, O_CLOEXEC) != 0))
        return -1;
    const pid_t child = fork();
    if (child == 0)
    {
        // A test run that dies (a failed sanitizer check aborts it) takes the simulator along.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(output[1], STDOUT_FILENO);
        if (errorPipe != nullptr)
            dup2(errors[1], STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(output[1]);
    outputPipe = output[0];
    if (errorPipe != nullptr)
    {
        close(errors[1]);
        *errorPipe = errors[0];
    }
    return child;
}

/// Waits for the child's end until the deadline; the wait status, or nothing.
std::optional<int> WaitForEnd(pid_t child, Clock::time_point deadline)
{
    for (;;)
    {
        int status = 0;
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            return status;
        if (done < 0 || Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void KillAndReap(pid_t child)
{
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
}
} // namespace

SimulatorProcess::SimulatorProcess(const std::vector<std::string>& arguments, SimulatorListen listen)
{
    std::vector<std::string> all;
    if (listen == SimulatorListen::FreePort)
        all = {"--listen", "127.0.0.1:0"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    int output = -1;
    Child = Spawn(all, output, nullptr);
    if (Child < 0)
    {
        ADD_FAILURE() << "cannot start " << QUORVANE_SIM_PATH;
        return;
    }
    // The first line of standard output names the port.
    const auto deadline = Clock::now() + std::chrono::milliseconds(StartTimeoutMs);
    std::string line;
    while (line.find('\n') == std::string::npos)
    {
        pollfd ready = {output, POLLIN, 0};
        if (poll(&ready, 1, RemainingMs(deadline)) <= 0)
            break;
        char buffer[256];
        const ssize_t count = read(output, buffer, sizeof buffer);
        if (count <= 0)
            break;
        line.append(buffer, static_cast<size_t>(count));
    }
    close(output);
    ListeningLine = line.substr(0, line.find('\n'));
    // A Windows build ends its lines with CR LF.
    if (!ListeningLine.empty() && ListeningLine.back() == '\r')
        ListeningLine.pop_back();
    const std::string expected = "quorvane-sim listening on 127.0.0.1:";
    if (ListeningLine.rfind(expected, 0) == 0)
        ListenPort = static_cast<uint16_t>(std::stoi(ListeningLine.substr(expected.size())));
    if (ListenPort == 0)
        ADD_FAILURE() << "quorvane-sim did not report its port; it printed: " << line;
}

SimulatorProcess::~SimulatorProcess()
{
    if (Child <= 0)
        return;
    // SIGINT stops it everywhere: a Windows build under Wine gets it as Ctrl-C.
    const std::optional<int> status = Stop(SIGINT);
    if (!status)
        ADD_FAILURE() << "quorvane-sim did not stop on SIGINT";
    else if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        ADD_FAILURE() << "quorvane-sim did not end cleanly: wait status " << *status;
}

std::optional<int> SimulatorProcess::Stop(int signal)
{
    if (Child <= 0)
        return std::nullopt;
    kill(Child, signal);
    const std::optional<int> status = WaitForEnd(Child, Clock::now() + std::chrono::milliseconds(EndTimeoutMs));
    if (!status)
        KillAndReap(Child);
    Child = -1;
    return status;
}

ProgramRun RunSimulatorToEnd(const std::vector<std::string>& arguments)
{
    ProgramRun run;
    int output = -1;
    int errors = -1;
    const pid_t child = Spawn(arguments, output, &errors);
    if (child < 0)
        return run;
    const auto deadline = Clock::now() + std::chrono::milliseconds(EndTimeoutMs);
    pollfd streams[2] = {{output, POLLIN, 0}, {errors, POLLIN, 0}};
    std::string* texts[2] = {&run.Output, &run.Errors};
    int open = 2;
    while (open > 0 && poll(streams, 2, RemainingMs(deadline)) > 0)
        for (int i = 0; i < 2; ++i)
        {
            if (streams[i].fd < 0 || streams[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t count = read(streams[i].fd, buffer, sizeof buffer);
            if (count > 0)
                texts[i]->append(buffer, static_cast<size_t>(count));
            else
            {
                close(streams[i].fd);
                streams[i].fd = -1;
                --open;
            }
        }
    for (const pollfd& stream : streams)
        if (stream.fd >= 0)
            close(stream.fd);
    const std::optional<int> status = WaitForEnd(child, deadline);
    if (!status)
        KillAndReap(child);
    else if (WIFEXITED(*status))
        run.ExitCode = WEXITSTATUS(*status);
    // A Windows build ends its lines with CR LF; the tests read them as the Linux build writes them.
    for (std::string* text : texts)
        for (size_t at = text->find("\r\n"); at != std::string::npos; at = text->find("\r\n", at))
            text->erase(at, 1);
    return run;
}
