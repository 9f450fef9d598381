#pragma once

#include "support/ProgramProcess.h"
#include "support/ScratchFolder.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

/// How a broker for a test is set up.
struct BrokerSetup
{
    bool Persistence = false; ///< keeps sessions and retained messages across a restart
    /// Users that may log in, by name with their passwords; when there are any, a client
    /// without a user name is refused.
    std::map<std::string, std::string> Users;
    /// A TLS listener: the server's certificate and key, and the authority that signed it.
    std::string CertFile;
    std::string KeyFile;
    std::string CaFile;
};

/// Debian's own MQTT broker, mosquitto, as a process of its own on 127.0.0.1 with a free
/// port, a configuration and a data folder of its own: the real broker the recorder's tests
/// publish to. It can be stopped (SIGTERM, which saves what it keeps), killed (SIGKILL) and
/// started again on the same port and data folder.
class BrokerProcess
{
public:
    explicit BrokerProcess(BrokerSetup setup = {});

    /// Starts it and waits until it takes connections. False when it did not come up.
    bool Start();
    /// Ends it with the signal and waits for it.
    void End(int signal);

    uint16_t Port() const { return ListenPort; }
    /// "mqtt://127.0.0.1:PORT" (mqtts:// with TLS).
    std::string Url() const;
    /// What the broker logged so far.
    std::string Log() const;

private:
    BrokerSetup Setup;
    ScratchFolder Files;
    uint16_t ListenPort = 0;
    std::unique_ptr<ProgramProcess> Broker;
};

/// A free port on 127.0.0.1 as the system gives one out now.
uint16_t FreeLoopbackPort();
