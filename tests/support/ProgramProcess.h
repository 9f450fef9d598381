#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

/// How a program under test is started.
struct ProgramStart
{
    uint64_t FileSizeLimit = 0;    ///< bytes a file of the program may grow to (RLIMIT_FSIZE); 0: no limit
    bool AsNobody = false;         ///< run as the user nobody when the tests run as root (so permissions hold)
    std::string OutputFile;        ///< standard output goes to this file instead of being collected
    bool ErrorsOnTerminal = false; ///< standard error is a terminal (a pseudo-terminal), as for an operator
};

/// How a program ended, and what it printed.
struct ProgramEnd
{
    int ExitCode = -1; ///< -1 when it did not exit normally
    int Signal = 0;    ///< the signal that ended it, 0 when none did
    std::string Output;
    std::string Errors;
};

/// A program of ours (such as quorvane-record) running as a process of its own, its
/// standard output and error collected as it runs. Should the test program die, the
/// program goes with it; going out of scope kills it if it still runs.
class ProgramProcess
{
public:
    ProgramProcess(const std::string& path, const std::vector<std::string>& arguments, const ProgramStart& start = {});
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    bool Started() const { return Child > 0; }
    void Signal(int signal);
    /// Waits at most timeoutMs for the end. Nothing when it is still running.
    std::optional<ProgramEnd> WaitForEnd(int timeoutMs);
    /// What it has printed so far.
    std::string OutputSoFar();
    std::string ErrorsSoFar();

private:
    void Collect(int fd, std::string& text);

    pid_t Child = -1;
    std::mutex Lock;
    std::string Output;
    std::string Errors;
    std::thread OutputReader;
    std::thread ErrorReader;
};

/// Runs the program until it ends, at most timeoutMs (then it is killed and ExitCode is -1).
ProgramEnd RunProgram(const std::string& path, const std::vector<std::string>& arguments, int timeoutMs = 10000,
                      const ProgramStart& start = {});
