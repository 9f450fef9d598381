#pragma once

#include "link/DeviceConfig.h"
#include "link/SlaveWindow.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ScenarioNode
{
    uint8_t Type = 0; ///< node type code: 2 IO Master ... 10 Host Slave
    std::vector<SlaveWindow> Slaves;
    std::optional<uint8_t> SlaveCountOverride; ///< SlaveCount sent instead of the number of slaves
};

/// How the device's data change over time.
enum class PatternKind
{
    WalkingBit,  ///< one set bit walks through every byte of the windows
    Counter,     ///< every byte of the windows counts up by one per tick
    RandomFlips, ///< a few random bits flip per tick
    Script,      ///< fixed lines sent at fixed times after "get config D"
};

struct ScriptLine
{
    int AtMs = 0;     ///< time after "get config D"
    std::string Text; ///< the line, without its terminator
};

/// A device: its nodes and slaves and the behaviour of its data.
struct Scenario
{
    std::string Name;
    std::vector<ScenarioNode> Nodes;
    std::optional<uint8_t> NodeCountOverride; ///< NodeCount sent instead of the number of nodes
    PatternKind Pattern = PatternKind::RandomFlips;
    int RateMs = 1000;
    int Flips = 3;
    uint32_t Seed = 1;
    std::vector<ScriptLine> Script; ///< in time order
};

/// Longest script line accepted, so that every line the device sends stays well under the
/// monitor's 1,023-byte read.
constexpr size_t MaxScriptLineLength = 500;

/// Reads a scenario from JSON text. On error returns false with a one-line reason.
bool ParseScenario(const std::string& jsonText, Scenario& scenario, std::string& error);

/// Reads a scenario file. On error returns false with a one-line reason.
bool LoadScenarioFile(const std::string& path, Scenario& scenario, std::string& error);

/// The device the simulator plays when no scenario is given (scenarios/default.json).
Scenario BuiltInScenario();
/// The JSON text of the built-in scenario, compiled in from scenarios/default.json.
const char* BuiltInScenarioText();

/// The largest table the monitor holds: 6 nodes of different types with 50 slaves each,
/// every byte counting up on every tick.
Scenario FullTableScenario(int rateMs);

/// The configuration records the device sends for the scenario. Bytes the monitor does not
/// interpret are zero.
DeviceConfig BuildDeviceConfig(const Scenario& scenario);
