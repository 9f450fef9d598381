#pragma once

#include "BrokerOptions.h"
#include "RecordFormat.h"
#include "RecordSession.h"
#include "UtcTime.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// Everything the command line sets.
struct RecordOptions
{
    DeviceAddress Device;
    FormatKind Format = FormatKind::Jsonl;
    std::string OutFolder;        ///< empty: standard output
    uint64_t RotateSizeBytes = 0; ///< 0: no size limit
    TimeRotation RotateTime = TimeRotation::None;
    int MaxFiles = 0; ///< 0: every file is kept
    std::optional<std::chrono::milliseconds> Duration;
    long long Count = 0; ///< change records after which to stop; 0: no limit
    bool Raw = false;
    /// The files of a recording to convert instead of recording a device, in order; empty:
    /// record the device.
    std::vector<std::string> FromFiles;
    /// The MQTT broker the recorder also publishes to, if any.
    BrokerOptions Broker;

    bool ShowHelp = false;
    bool ShowVersion = false;
};

/// Reads the command line into `options`. On a bad argument returns false with a one-line
/// reason in `error`.
bool ParseRecordOptions(int argc, const char* const* argv, RecordOptions& options, std::string& error);

/// True for a host the recorder can connect to by name or address: a dotted IPv4 address,
/// or a host name of letters, digits and hyphens in labels separated by dots.
bool IsValidHost(const std::string& host);

/// The text printed by --help.
std::string RecordHelpText();
