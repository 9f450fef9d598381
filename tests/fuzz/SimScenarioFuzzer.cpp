// Fuzz target: any bytes as the text of a simulator scenario file. Bad input must come back
// as a one-line error, never as a crash, a hang or an escaping exception; a scenario that is
// accepted must keep the format's limits and give a configuration that matches it.
#include "FuzzCheck.h"

#include "tools/sim/DataArea.h"
#include "tools/sim/Scenario.h"

#include <algorithm>
#include <string>

namespace
{
FUZZ_ORACLE void CheckAccepted(const Scenario& scenario)
{
    FUZZ_CHECK(scenario.Nodes.size() <= static_cast<size_t>(MaxNodes));
    for (const ScenarioNode& node : scenario.Nodes)
        FUZZ_CHECK(node.Slaves.size() <= static_cast<size_t>(MaxSlavesPerNode));
    FUZZ_CHECK(scenario.RateMs >= 1);
    FUZZ_CHECK(scenario.Flips >= 1);
    FUZZ_CHECK(scenario.Script.empty() || scenario.Pattern == PatternKind::Script);
    FUZZ_CHECK(std::is_sorted(scenario.Script.begin(), scenario.Script.end(),
                              [](const ScriptLine& a, const ScriptLine& b) { return a.AtMs < b.AtMs; }));
    for (const ScriptLine& line : scenario.Script)
    {
        FUZZ_CHECK(line.AtMs >= 0);
        FUZZ_CHECK(!line.Text.empty() && line.Text.size() <= MaxScriptLineLength);
        FUZZ_CHECK(line.Text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
        // Script lines change the device's data as the monitor would read them.
        for (const ByteUpdate& update : ParseDataMessage(line.Text))
            FUZZ_CHECK(update.Address < 65536 + 256);
    }

    // The records sent for the scenario: its counts (or their overrides) and its slaves.
    const DeviceConfig config = BuildDeviceConfig(scenario);
    FUZZ_CHECK(config.Header.NodeCount == scenario.NodeCountOverride.value_or(scenario.Nodes.size()));
    for (size_t n = 0; n < scenario.Nodes.size(); ++n)
    {
        const ScenarioNode& wanted = scenario.Nodes[n];
        const NodeConfig& node = config.Nodes[n];
        FUZZ_CHECK(node.NodeType == wanted.Type);
        FUZZ_CHECK(node.SlaveCount == wanted.SlaveCountOverride.value_or(wanted.Slaves.size()));
        for (size_t s = 0; s < wanted.Slaves.size(); ++s)
        {
            const SlaveWindow& slave = wanted.Slaves[s];
            FUZZ_CHECK(node.SlaveId[s] == slave.Id);
            FUZZ_CHECK(node.InStart[s] == slave.InStart && node.InLength[s] == slave.InLength);
            FUZZ_CHECK(node.OutStart[s] == slave.OutStart && node.OutLength[s] == slave.OutLength);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Scenario scenario;
    std::string error;
    if (ParseScenario(text, scenario, error))
        CheckAccepted(scenario);
    else
    {
        // The reason is printed as one line of the simulator's error message.
        FUZZ_CHECK(!error.empty());
        FUZZ_CHECK(error.find_first_of("\r\n") == std::string::npos);
    }
    return 0;
}
