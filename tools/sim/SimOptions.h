#pragma once

#include "OutputQueue.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

/// The pause between the pieces of a cut line when --split-gap does not say otherwise.
constexpr int DefaultSplitGapMs = 40;

/// Everything the command line sets.
struct SimOptions
{
    std::string ListenAddress = "127.0.0.1"; ///< loopback by default, so a bench machine is not exposed
    uint16_t ListenPort = 2323;              ///< 0 lets the system pick a free port
    std::string ScenarioFile;                ///< empty: the built-in scenario
    std::optional<int> RateMs;               ///< overrides the scenario's data rate
    std::string LogFile;                     ///< empty: no wire log

    // Fault modes.
    bool Silent = false;
    int ReplyDelayMs = 0;
    std::set<char> ErrorAt;   ///< steps ('S', '0', '1'..'6', 'E', 'D') answered with an "Error: " line
    std::set<char> UnknownAt; ///< steps answered with an "Unknown command" line
    std::optional<double> CloseAfterSeconds;
    bool Split = false;
    int SplitBytes = 0;            ///< 0: lines are not cut into pieces of a fixed size
    std::optional<int> SplitGapMs; ///< empty: DefaultSplitGapMs
    bool Garbage = false;
    bool Unterminated = false;
    bool NulEnded = false;
    std::set<char> FragmentAt; ///< steps whose answer an unterminated data fragment precedes
    bool Flood = false;
    bool FullTable = false;

    // Replay of a recording made by quorvane-record --raw.
    std::string ReplayFile;            ///< empty: no replay
    std::optional<double> ReplaySpeed; ///< empty: 1, the recorded timing
    bool ReplayLoop = false;

    bool ShowHelp = false;
    bool ShowVersion = false;
};

/// Reads the command line into `options`. On a bad argument returns false with a one-line
/// reason in `error`.
bool ParseOptions(int argc, const char* const* argv, SimOptions& options, std::string& error);

/// The text printed by --help.
std::string HelpText();

/// How the options cut and time what goes on the wire.
WireShaping ShapingFrom(const SimOptions& options);

/// How the options make the device answer.
DeviceBehaviour BehaviourFrom(const SimOptions& options);
