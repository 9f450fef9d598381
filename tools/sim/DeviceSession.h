#pragma once

#include "DataArea.h"
#include "DataPattern.h"
#include "LineAssembler.h"
#include "Scenario.h"

#include "link/DeviceConfig.h"

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

using SimClock = std::chrono::steady_clock;

/// One line the device sends, without its CR LF terminator.
struct OutgoingLine
{
    std::string Bytes;
    bool IsDataMessage = false; ///< a "Data in", "Data out" or "Database changed:" line
    bool Unterminated = false;  ///< goes out without its CR LF
};

/// How the device answers, beyond the scenario: the fault modes that change what it says.
struct DeviceBehaviour
{
    bool Silent = false;      ///< answers nothing at all
    std::set<char> ErrorAt;   ///< configuration steps answered with an "Error: " line
    std::set<char> UnknownAt; ///< configuration steps answered with an "Unknown command" line
    bool Flood = false;       ///< a data tick whenever asked, not at the rate
    /// Configuration steps whose answer an unterminated fragment of a data message precedes.
    std::set<char> FragmentAt;
};

/// The device as one connection sees it: reads the monitor's frames and the status request,
/// answers them, and after "get config D" produces the data messages of the scenario.
/// Every connection starts with a fresh device: all data zero, no data stream.
class DeviceSession
{
public:
    DeviceSession(const Scenario& scenario, const DeviceConfig& config, const DeviceBehaviour& behaviour);

    /// Takes bytes from the monitor and appends the answers to the requests they complete.
    void Receive(const uint8_t* bytes, size_t count, SimClock::time_point now, std::vector<OutgoingLine>& answers);

    /// Appends the data messages due at `now`. With the flood behaviour every call is a tick.
    void CollectData(SimClock::time_point now, std::vector<OutgoingLine>& lines);

    /// When data is next due; empty while no data stream runs or when a script has ended.
    std::optional<SimClock::time_point> NextDataDue() const;

private:
    void Answer(const std::string& line, SimClock::time_point now, std::vector<OutgoingLine>& answers);
    void AnswerCommand(const std::string& text, SimClock::time_point now, std::vector<OutgoingLine>& answers);
    void AnswerStatus(std::vector<OutgoingLine>& answers);
    void AddDataMessages(const std::vector<std::string>& lines, std::vector<OutgoingLine>& out);

    const Scenario& Device;
    const DeviceConfig& Config;
    DeviceBehaviour Behaviour;
    LineAssembler Input;
    DataArea Area;
    DataPattern Pattern;

    bool Streaming = false; ///< "get config D" has been answered
    SimClock::time_point StreamStart;
    SimClock::time_point NextTick;
    size_t NextScriptLine = 0;
    unsigned long DataMessagesSent = 0;
};
