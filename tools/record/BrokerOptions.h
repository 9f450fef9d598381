#pragma once

#include "BrokerSettings.h"

#include <CLI/CLI.hpp>

#include <string>

/// The broker as the recorder's command line gives it (--mqtt and the --mqtt-* options, or
/// the environment variables of the same names, as the service's environment file sets them).
struct BrokerOptions
{
    std::string Url; ///< empty: no broker
    std::string PasswordFile;
    bool Only = false; ///< publish to the broker alone: no records written
    /// What the link uses, worked out by CheckBrokerOptions.
    BrokerSettings Settings;
};

/// Declares the broker's options on the recorder's command line.
void DeclareBrokerOptions(CLI::App& app, BrokerOptions& options);

/// Checks what the broker's options ask of each other and of the rest of the command line,
/// (`app`, after parsing, tells which were given) fills in `options.Settings` (the prefix and client id of
/// `deviceHost`:`devicePort` unless given, the password from its file) and throws a UsageError with a one-line reason
/// when they do not fit. `recordsAsked`: an option that writes records was given.
void CheckBrokerOptions(const CLI::App& app, BrokerOptions& options, const std::string& deviceHost, uint16_t devicePort,
                        bool recordsAsked);

/// True when the recorder was built with the broker's client library.
bool BrokerAvailable();

/// True when that library speaks TLS (mqtts:// and the certificate options); the Windows
/// build's does not.
bool BrokerTlsAvailable();
