#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// The device simulator, quorvane-sim, running as a process of its own on 127.0.0.1 with
/// a free port. Stopped (SIGTERM, then waited for) when this object goes.
class SimulatorProcess
{
public:
    /// Starts the simulator with the given arguments after "--listen 127.0.0.1:0" and waits
    /// for it to report its port. Throws if it does not start.
    explicit SimulatorProcess(const std::vector<std::string>& arguments = {});
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    uint16_t Port() const { return ListenPort; }

    /// Where the built simulator is.
    static std::string Program();

private:
    void Stop();

    int Pid = -1;
    uint16_t ListenPort = 0;
};
