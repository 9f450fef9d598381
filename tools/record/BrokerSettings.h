#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

/// Where the recorder publishes and how: the broker's address, the client's credentials and
/// the topic tree's prefix, as the command line gave them.
struct BrokerSettings
{
    bool Tls = false; ///< mqtts://
    std::string Host;
    uint16_t Port = 0;
    std::string Prefix;   ///< the topic tree's first levels, checked by IsSafeTopicPrefix
    std::string ClientId; ///< unique on the broker: one recorder per device
    int Qos = 1;          ///< 0 or 1, for every message
    std::string User;     ///< empty: no user name
    std::string Password; ///< read from a file, never from the command line; empty: none
    std::string CaFile;   ///< empty with TLS: the system's certificate authorities
    std::string CertFile; ///< the client's certificate and key, for brokers that ask for one
    std::string KeyFile;
    int KeepAliveSeconds = 30;
    /// Change messages that wait for the broker at most; past it the oldest are dropped.
    size_t QueueBound = 100000;

    /// "host:port", as the recorder's messages name the broker.
    std::string Address() const { return Host + ":" + std::to_string(Port); }
};
