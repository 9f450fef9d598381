#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// Where a started simulator listens.
enum class SimulatorListen
{
    FreePort, ///< 127.0.0.1 with a port the system picks, so that runs never collide
    AsArgued, ///< as the arguments say; without --listen, wherever the program listens by default
};

/// The device simulator, quorvane-sim, running as a process of its own on 127.0.0.1 (by
/// default with a free port) and the given arguments. Going out of scope stops it with SIGINT and fails the
/// running test unless it ended cleanly (exit status 0: no crash, no sanitizer report).
/// Should the test program die, the simulator goes with it.
class SimulatorProcess
{
public:
    explicit SimulatorProcess(const std::vector<std::string>& arguments = {},
                              SimulatorListen listen = SimulatorListen::FreePort);
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    /// True once the program has printed its listening line.
    bool Started() const { return ListenPort != 0; }
    uint16_t Port() const { return ListenPort; }
    const std::string& FirstLine() const { return ListeningLine; }

    /// Sends the signal and waits at most 10 s for the end. Returns the wait status, or
    /// nothing when it did not end in time (it is then killed).
    std::optional<int> Stop(int signal);

private:
    pid_t Child = -1;
    uint16_t ListenPort = 0;
    std::string ListeningLine;
};

/// What a simulator run that ends by itself printed, and how it ended.
struct ProgramRun
{
    int ExitCode = -1; ///< -1 when it did not exit normally within the time
    std::string Output;
    std::string Errors;
};

/// Runs quorvane-sim with the arguments until it ends (at most 10 s).
ProgramRun RunSimulatorToEnd(const std::vector<std::string>& arguments);
