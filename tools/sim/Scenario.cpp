/*
 * Turns scenario JSON into a checked Scenario, and a Scenario into the configuration records the
 * simulated device sends. LoadScenarioFile reads the text and ParseScenario parses it;
 * ReadScenario then descends through nodes, slaves and script lines, handing each reader the path
 * of its value. The first mistake throws ScenarioError, which ParseScenario turns into false and a
 * reason. BuiltInScenario goes the same way, while FullTableScenario fills the structure directly.
 * BuildDeviceConfig works on either result and keeps no state between calls.
 */
#include "Scenario.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <stdexcept>

using nlohmann::json;

namespace
{
/// A scenario mistake, with the place in the file where it was found.
struct ScenarioError
{
    std::string Message;
};

// Being noreturn, it may end a function that returns a value, as in ReadPattern. ScenarioError
// does not derive from std::exception and is caught in ParseScenario, so the readers must run
// beneath it.
[[noreturn]] void Fail(const std::string& where, const std::string& what)
{
    throw ScenarioError{where + ": " + what};
}

/// `text` in JSON string notation, quotes included: a name taken from the file keeps its
/// control characters escaped, so the reason stays on one line.
std::string Quoted(const std::string& text)
{
    // Indent -1 keeps the output on one line, false leaves non-ASCII characters readable, and the
    // replace handler substitutes invalid UTF-8 where the default one would throw.
    return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Without this a misspelt optional key would silently leave its default in force: "rate" for
// "rate_ms" would run at 1000 ms. Each caller's list must name every key that caller reads, so a
// new key is added in both places.
void RejectUnknownKeys(const json& object, const std::string& where, std::initializer_list<const char*> known)
{
    for (const auto& item : object.items())
        if (std::none_of(known.begin(), known.end(), [&](const char* key) { return item.key() == key; }))
            Fail(where, "unknown key " + Quoted(item.key()));
}

const json& RequireObject(const json& value, const std::string& where)
{
    if (!value.is_object())
        Fail(where, "expected an object");
    return value;
}

const json& RequireArray(const json& value, const std::string& where, size_t maxSize)
{
    if (!value.is_array())
        Fail(where, "expected an array");
    if (value.size() > maxSize)
        Fail(where, "at most " + std::to_string(maxSize) + " entries");
    return value;
}

// Numbers written with a fraction, even 5.0, are refused, since the library holds them as floating
// point.
int64_t IntegerIn(const json& value, const std::string& where, int64_t minimum, int64_t maximum)
{
    if (!value.is_number_integer())
        Fail(where, "expected an integer from " + std::to_string(minimum) + " to " + std::to_string(maximum));
    // Values above INT64_MAX are stored unsigned, and a plain cast could wrap them to a negative
    // number. Clamped to INT64_MAX they stay above every maximum used here and fail the range
    // check below.
    const bool isUnsigned = value.is_number_unsigned();
    const int64_t number =
        isUnsigned ? static_cast<int64_t>(std::min<uint64_t>(value.get<uint64_t>(), INT64_MAX)) : value.get<int64_t>();
    if (number < minimum || number > maximum)
        Fail(where, "expected an integer from " + std::to_string(minimum) + " to " + std::to_string(maximum));
    return number;
}

/// An optional integer member: `fallback` when absent.
int64_t MemberIn(const json& object, const char* key, const std::string& where, int64_t minimum, int64_t maximum,
                 int64_t fallback)
{
    // Only a missing key gives the fallback, which is not range-checked; a key present with null
    // goes on to IntegerIn and fails there.
    const auto found = object.find(key);
    if (found == object.end())
        return fallback;
    return IntegerIn(*found, where + "." + key, minimum, maximum);
}

// The member is required here, so callers with an optional string test for the key first.
std::string StringMember(const json& object, const char* key, const std::string& where)
{
    const auto found = object.find(key);
    if (found == object.end())
        Fail(where, std::string("missing \"") + key + "\"");
    if (!found->is_string())
        Fail(where + "." + key, "expected a string");
    return found->get<std::string>();
}

// Each range equals the width of its field, so the casts lose nothing. A window left out keeps
// start 0 and length 0.
SlaveWindow ReadSlave(const json& value, const std::string& where)
{
    RequireObject(value, where);
    RejectUnknownKeys(value, where, {"id", "in_start", "in_length", "out_start", "out_length"});
    // MemberIn would quietly take 0 for a missing id, so its presence is checked separately.
    if (!value.contains("id"))
        Fail(where, "missing \"id\"");
    SlaveWindow slave;
    slave.Id = static_cast<uint8_t>(MemberIn(value, "id", where, 0, 255, 0));
    slave.InStart = static_cast<uint16_t>(MemberIn(value, "in_start", where, 0, 65535, 0));
    slave.InLength = static_cast<uint8_t>(MemberIn(value, "in_length", where, 0, 255, 0));
    slave.OutStart = static_cast<uint16_t>(MemberIn(value, "out_start", where, 0, 65535, 0));
    slave.OutLength = static_cast<uint8_t>(MemberIn(value, "out_length", where, 0, 255, 0));
    return slave;
}

ScenarioNode ReadNode(const json& value, const std::string& where)
{
    RequireObject(value, where);
    RejectUnknownKeys(value, where, {"type", "slave_count", "slaves"});
    if (!value.contains("type"))
        Fail(where, "missing \"type\"");
    ScenarioNode node;
    node.Type = static_cast<uint8_t>(MemberIn(value, "type", where, 0, 255, 0));
    // Set only when the key is there: an explicit 0 is sent as 0, while an empty override means
    // the slaves are counted.
    if (value.contains("slave_count"))
        node.SlaveCountOverride = static_cast<uint8_t>(MemberIn(value, "slave_count", where, 0, 255, 0));
    if (value.contains("slaves"))
    {
        // On a const json, operator[] needs a key that exists, so the contains test must come
        // first.
        const json& slaves = RequireArray(value["slaves"], where + ".slaves", MaxSlavesPerNode);
        for (size_t i = 0; i < slaves.size(); ++i)
            node.Slaves.push_back(ReadSlave(slaves[i], where + ".slaves[" + std::to_string(i) + "]"));
    }
    return node;
}

ScriptLine ReadScriptLine(const json& value, const std::string& where)
{
    RequireObject(value, where);
    RejectUnknownKeys(value, where, {"at_ms", "line"});
    if (!value.contains("at_ms"))
        Fail(where, "missing \"at_ms\"");
    ScriptLine line;
    line.AtMs = static_cast<int>(MemberIn(value, "at_ms", where, 0, 24 * 3600 * 1000, 0));
    line.Text = StringMember(value, "line", where);
    if (line.Text.empty() || line.Text.size() > MaxScriptLineLength)
        Fail(where + ".line", "expected 1 to " + std::to_string(MaxScriptLineLength) + " characters");
    // The length 3 is needed: without it the string would end at the NUL and that character would
    // not be searched for.
    if (line.Text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        Fail(where + ".line", "must not hold CR, LF or NUL (the line end is added)");
    return line;
}

PatternKind ReadPattern(const std::string& name, const std::string& where)
{
    if (name == "walking-bit")
        return PatternKind::WalkingBit;
    if (name == "counter")
        return PatternKind::Counter;
    if (name == "random-flips")
        return PatternKind::RandomFlips;
    if (name == "script")
        return PatternKind::Script;
    Fail(where, "unknown pattern " + Quoted(name) + " (walking-bit, counter, random-flips or script)");
}

// Paths start at the member, so a bad id reads "nodes[2].slaves[0].id: expected an integer from 0
// to 255". The fallbacks for rate, flips and seed are the defaults of the Scenario just built,
// which keeps them in one place.
Scenario ReadScenario(const json& root)
{
    const std::string where = "scenario";
    RequireObject(root, where);
    RejectUnknownKeys(root, where, {"name", "node_count", "nodes", "pattern", "rate_ms", "flips", "seed", "script"});
    Scenario scenario;
    if (root.contains("name"))
        scenario.Name = StringMember(root, "name", where);
    if (root.contains("node_count"))
        scenario.NodeCountOverride = static_cast<uint8_t>(MemberIn(root, "node_count", where, 0, 255, 0));
    if (root.contains("nodes"))
    {
        const json& nodes = RequireArray(root["nodes"], "nodes", MaxNodes);
        for (size_t i = 0; i < nodes.size(); ++i)
            scenario.Nodes.push_back(ReadNode(nodes[i], "nodes[" + std::to_string(i) + "]"));
    }
    if (root.contains("pattern"))
        scenario.Pattern = ReadPattern(StringMember(root, "pattern", where), "pattern");
    scenario.RateMs = static_cast<int>(MemberIn(root, "rate_ms", where, 1, 3600000, scenario.RateMs));
    scenario.Flips = static_cast<int>(MemberIn(root, "flips", where, 1, 10000, scenario.Flips));
    scenario.Seed = static_cast<uint32_t>(MemberIn(root, "seed", where, 0, UINT32_MAX, scenario.Seed));

    const bool hasScript = root.contains("script");
    // Fails when exactly one of the two holds: a script beside "counter", or the script pattern
    // without a script. The pattern must therefore be read before this; an empty script array
    // passes.
    if (hasScript != (scenario.Pattern == PatternKind::Script))
        Fail(where, "\"script\" goes with \"pattern\": \"script\", and only with it");
    if (hasScript)
    {
        const json& lines = RequireArray(root["script"], "script", 100000);
        for (size_t i = 0; i < lines.size(); ++i)
            scenario.Script.push_back(ReadScriptLine(lines[i], "script[" + std::to_string(i) + "]"));
        // Stable, so lines with the same time keep their file order: A at 500, B at 100, C at 500
        // become B, A, C.
        std::stable_sort(scenario.Script.begin(), scenario.Script.end(),
                         [](const ScriptLine& a, const ScriptLine& b) { return a.AtMs < b.AtMs; });
    }
    return scenario;
}
} // namespace

bool ParseScenario(const std::string& jsonText, Scenario& scenario, std::string& error)
{
    // The false turns parse exceptions off; bad text, an empty one included, comes back as a
    // discarded value.
    const json root = json::parse(jsonText, nullptr, false);
    if (root.is_discarded())
    {
        error = "not valid JSON";
        return false;
    }
    try
    {
        // Assigned only once the whole scenario has been read, so a failure leaves the caller's
        // object as it was.
        scenario = ReadScenario(root);
        return true;
    }
    catch (const ScenarioError& failure)
    {
        error = failure.Message;
    }
    catch (const json::exception& failure)
    {
        error = failure.what();
    }
    return false;
}

bool LoadScenarioFile(const std::string& path, Scenario& scenario, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        error = "cannot open " + path;
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (!ParseScenario(text.str(), scenario, error))
    {
        // Puts the file before the place, as in "demo.json: nodes[0]: missing "type"".
        error = path + ": " + error;
        return false;
    }
    return true;
}

Scenario BuiltInScenario()
{
    Scenario scenario;
    std::string error;
    // The text is part of the program and checked by its tests; a failure here is a build mistake.
    if (!ParseScenario(BuiltInScenarioText(), scenario, error))
        throw std::logic_error("built-in scenario: " + error);
    return scenario;
}

Scenario FullTableScenario(int rateMs)
{
    // Six different node types; each slave has two data-in and two data-out bytes, the
    // data-out bytes in a block of their own after all data-in bytes.
    constexpr uint8_t types[MaxNodes] = {2, 3, 4, 6, 8, 10};
    constexpr uint16_t bytesPerWindow = 2;
    // With 6 nodes of 50 slaves this is 600: data-in fills addresses 0 to 599, data-out 600 to
    // 1199.
    constexpr uint16_t outBase = MaxNodes * MaxSlavesPerNode * bytesPerWindow;
    Scenario scenario;
    scenario.Name = "full table";
    scenario.Pattern = PatternKind::Counter;
    scenario.RateMs = rateMs;
    for (int n = 0; n < MaxNodes; ++n)
    {
        ScenarioNode node;
        node.Type = types[n];
        for (int s = 0; s < MaxSlavesPerNode; ++s)
        {
            // Numbers the slaves across all nodes, so no windows overlap: the first slave of the
            // second node is row 50, with data-in at 100 and data-out at 700.
            const auto row = static_cast<uint16_t>(n * MaxSlavesPerNode + s);
            SlaveWindow slave;
            slave.Id = static_cast<uint8_t>(s + 1);
            slave.InStart = static_cast<uint16_t>(row * bytesPerWindow);
            slave.InLength = bytesPerWindow;
            slave.OutStart = static_cast<uint16_t>(outBase + row * bytesPerWindow);
            slave.OutLength = bytesPerWindow;
            node.Slaves.push_back(slave);
        }
        scenario.Nodes.push_back(node);
    }
    return scenario;
}

DeviceConfig BuildDeviceConfig(const Scenario& scenario)
{
    // The braces zero everything, so node and slave places the scenario does not fill are sent as
    // zeros.
    DeviceConfig config{};
    // An override goes out unchanged even if it contradicts the list: two nodes with node_count 9
    // announce 9, yet only two are filled. Otherwise the count is capped just as the loop below
    // is, so both agree.
    config.Header.NodeCount =
        scenario.NodeCountOverride.value_or(static_cast<uint8_t>(std::min<size_t>(scenario.Nodes.size(), MaxNodes)));
    for (size_t n = 0; n < scenario.Nodes.size() && n < MaxNodes; ++n)
    {
        const ScenarioNode& wanted = scenario.Nodes[n];
        NodeConfig& node = config.Nodes[n];
        node.NodeType = wanted.Type;
        node.SlaveCount = wanted.SlaveCountOverride.value_or(
            static_cast<uint8_t>(std::min<size_t>(wanted.Slaves.size(), MaxSlavesPerNode)));
        // Slaves beyond the table's limit are left out, which keeps the index within the node's
        // records for scenarios built in code too.
        for (size_t s = 0; s < wanted.Slaves.size() && s < MaxSlavesPerNode; ++s)
            SetSlaveWindow(node, static_cast<int>(s), wanted.Slaves[s]);
    }
    return config;
}
