#pragma once

#include "support/ProgramProcess.h"
#include "support/ScratchFolder.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

/// One message as a reader of the broker saw it.
struct BrokerMessage
{
    std::string Topic;
    std::string Payload;
};

/// How a reader reaches the broker: for a TLS broker the authority that signed its
/// certificate, for a broker that wants one a user name and password.
struct BrokerLogin
{
    std::string CaFile;
    std::string User;
    std::string Password;
};

/// How a reader subscribes.
struct BrokerSubscriberSetup
{
    /// A client id with a persistent session (clean session off, QoS 1): the broker keeps
    /// what arrives while the reader is away. Empty: a clean session.
    std::string PersistentId;
    BrokerLogin Login;
};

/// A reader of the broker that is not ours: Debian's mosquitto_sub, subscribed to a topic
/// filter for as long as it lives, every message it gets written to a file as it comes. It
/// reconnects by itself when the broker goes away and comes back.
class BrokerSubscriber
{
public:
    BrokerSubscriber(uint16_t port, const std::string& filter, const BrokerSubscriberSetup& setup = {});
    /// The messages so far, in the order they came.
    std::vector<BrokerMessage> Messages() const;
    /// Ends the reader.
    void End();

private:
    ScratchFolder Files;
    std::unique_ptr<ProgramProcess> Reader;
};

/// The retained messages under a topic filter as a new reader gets them, by topic; empty
/// retained values (removed) are not there.
std::map<std::string, std::string> RetainedMessages(uint16_t port, const std::string& filter,
                                                    const BrokerLogin& login = {});
