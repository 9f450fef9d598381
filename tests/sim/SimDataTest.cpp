// The device's data messages: after "get config D", in answer to "status", and by pattern.
#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <map>
#include <set>

namespace
{
// Follows the data bytes a device reports: the lines of a script, the changes a pattern makes, and
// the full set in a status answer. Most of it runs on SmallScenario, whose four bytes are few
// enough to be tracked one by one. FetchUpToData brings the conversation to the point just before
// "get config D"; the test sends that command itself, because data and script times start from it.
// ReadUpdates and ReadStatusAnswer then turn lines into pairs of address and value.
constexpr int ReplyTimeoutMs = 5000;
// With the 20 ms rate used below, this is time for about 15 ticks, so data sent too early would
// show.
constexpr int QuietMs = 300;

/// Two slaves of one node; covered addresses, 1-based: 1, 2, 3 (data in) and 6 (data out).
std::string SmallScenario(const std::string& patternPart)
{
    // Starts in the JSON count from 0, addresses on the wire from 1: out_start 5 with length 1 is
    // address 6. patternPart becomes further members of the same JSON object, so it must hold at
    // least one member and have no comma at its end.
    return R"({ "nodes": [ { "type": 2, "slaves": [
        { "id": 1, "in_start": 0, "in_length": 2, "out_start": 5, "out_length": 1 },
        { "id": 2, "in_start": 2, "in_length": 1 } ] } ], )" +
           patternPart + " }";
}
// Must list the covered addresses of SmallScenario in ascending order: Index takes the place in
// this list as the byte's place in the walk of the bit.
const std::vector<int> SmallScenarioAddresses = {1, 2, 3, 6};

/// Sends the configuration steps before "get config D" and checks they are answered.
void FetchUpToData(MonitorClient& client)
{
    // An ASSERT that fails leaves this helper but not the test that called it. The scenario has
    // one node, so one node step is enough.
    for (const char* command : {"get config S", "get config 0", "get config 1", "get config E"})
        ASSERT_TRUE(Exchange(client, command, ReplyTimeoutMs)) << command;
}

/// Reads data messages until `count` updates arrived; fails on any other line.
std::vector<std::pair<int, int>> ReadUpdates(MonitorClient& client, size_t count)
{
    std::vector<std::pair<int, int>> updates;
    // A line is taken whole, so the result can hold more than count updates when the last line
    // brings several.
    while (updates.size() < count)
    {
        const std::optional<DeviceLine> line = client.ReadLine(ReplyTimeoutMs);
        if (!line)
        {
            // Fatal assertions need a function that returns nothing, so the failure is recorded
            // here and the loop is left by hand.
            ADD_FAILURE() << "only " << updates.size() << " updates arrived";
            break;
        }
        EXPECT_TRUE(IsDataMessage(line->Text)) << line->Text;
        for (const auto& update : DataUpdates(line->Text))
            updates.push_back(update);
    }
    return updates;
}

/// Reads the status answer: the status text, then "Database changed:" lines until every
/// address in `addresses` was reported. Returns address -> value.
std::map<int, int> ReadStatusAnswer(MonitorClient& client, size_t addresses)
{
    const std::optional<DeviceLine> status = client.ReadLine(ReplyTimeoutMs);
    EXPECT_TRUE(status);
    if (!status)
        return {};
    EXPECT_FALSE(IsDataMessage(status->Text)) << "the status text must come first: " << status->Text;
    EXPECT_EQ(status->Text.rfind("Status", 0), 0u) << status->Text;
    std::map<int, int> values;
    // Counts distinct addresses, so a byte reported twice does not end the loop early. A byte that
    // is never reported ends it through the timeout.
    while (values.size() < addresses)
    {
        const std::optional<DeviceLine> line = client.ReadLine(ReplyTimeoutMs);
        if (!line)
        {
            ADD_FAILURE() << "the status answer reported only " << values.size() << " bytes";
            break;
        }
        // Any other kind of line is a failure, so call this only while the device has no pattern
        // data to send in between.
        EXPECT_EQ(line->Text.rfind("Database changed: ", 0), 0u) << line->Text;
        for (const auto& [address, value] : DataUpdates(line->Text))
            values[address] = value;
    }
    return values;
}

TEST(SimData, StatusIsAnsweredWithTheStatusTextAndTheCurrentData)
{
    const std::string scenario = SmallScenario(R"("pattern": "script", "script": [
        { "at_ms": 0, "line": "Data in 1:05 2:30" },
        { "at_ms": 0, "line": "Data out 6:7F" } ])");
    SimulatorProcess sim({"--scenario", WriteTempFile("status.json", scenario)});
    ASSERT_TRUE(sim.Started());
    MonitorClient client(sim.Port());

    client.SendRaw("status\r");
    // All four bytes are still zero although the script's times are 0: its clock has not started
    // before "get config D".
    EXPECT_EQ(ReadStatusAnswer(client, 4), (std::map<int, int>{{1, 0}, {2, 0}, {3, 0}, {6, 0}}));

    FetchUpToData(client);
    ASSERT_TRUE(Exchange(client, "get config D", ReplyTimeoutMs));
    const std::optional<DeviceLine> first = client.ReadLine(ReplyTimeoutMs);
    const std::optional<DeviceLine> second = client.ReadLine(ReplyTimeoutMs);
    // Both lines must be there before either is dereferenced.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->Text, "Data in 1:05 2:30");
    EXPECT_EQ(second->Text, "Data out 6:7F");

    client.SendRaw("status\r");
    // The script's values are hexadecimal. Address 3 was not touched by it and is still reported,
    // with its zero.
    EXPECT_EQ(ReadStatusAnswer(client, 4), (std::map<int, int>{{1, 0x05}, {2, 0x30}, {3, 0}, {6, 0x7F}}));
}

TEST(SimData, DataMessagesStartOnlyAfterGetConfigDAndStayInsideTheWindows)
{
    SimulatorProcess sim({"--rate-ms", "20"});
    ASSERT_TRUE(sim.Started());
    MonitorClient client(sim.Port());
    DeviceConfig config{};
    ASSERT_TRUE(Exchange(client, "get config S"));
    ASSERT_TRUE(Exchange(client, "get config 0"));
    EXPECT_FALSE(client.ReadLine(QuietMs)) << "data before get config D";

    ASSERT_FALSE(FetchConfiguration(client, config).has_value());
    // Starts count from 0, hence the + 1 below: a start of 5 with length 2 gives the addresses 6
    // and 7.
    std::set<int> windows; // 1-based addresses of every window
    for (int n = 0; n < config.Header.NodeCount; ++n)
        for (int s = 0; s < config.Nodes[n].SlaveCount; ++s)
        {
            const NodeConfig& node = config.Nodes[n];
            for (int i = 0; i < node.InLength[s]; ++i)
                windows.insert(node.InStart[s] + i + 1);
            for (int i = 0; i < node.OutLength[s]; ++i)
                windows.insert(node.OutStart[s] + i + 1);
        }

    for (int i = 0; i < 10; ++i)
    {
        const std::optional<DeviceLine> line = client.ReadLine(ReplyTimeoutMs);
        ASSERT_TRUE(line) << "no data after get config D";
        EXPECT_TRUE(IsDataMessage(line->Text)) << line->Text;
        // Wire comes without its line end, so the 2 stands for CR and LF.
        EXPECT_LT(line->Wire.size() + 2, 1023u);
        for (const auto& [address, value] : DataUpdates(line->Text))
            EXPECT_EQ(windows.count(address), 1u) << "address " << address << " lies in no window";
    }
}

// One pattern and the rule its updates must obey. Check is a plain function pointer, so its
// lambdas cannot capture anything; what a rule must remember between updates goes through state,
// which the test starts at -1.
struct PatternCase
{
    const char* Pattern;
    /// Checks one update against the bytes as they were before it.
    void (*Check)(const std::map<int, int>& before, int address, int value, int& state);
};

// Address 6 gives 3, the last place in the list. An address that is not in the list would give 4,
// so the test checks each address before it calls the pattern's rule.
size_t Index(int address)
{
    return static_cast<size_t>(std::find(SmallScenarioAddresses.begin(), SmallScenarioAddresses.end(), address) -
                               SmallScenarioAddresses.begin());
}

const PatternCase PatternCases[] = {
    {"walking-bit",
     // One bit walks: every non-zero value is a single bit, one position on from the last.
     [](const std::map<int, int>&, int address, int value, int& lastPosition)
     {
         // A zero is the byte the bit has just left, and says nothing about where the bit is now.
         if (value == 0)
             return;
         ASSERT_EQ(std::bitset<8>(static_cast<unsigned>(value)).count(), 1u) << "value " << value;
         int bit = 0;
         // Counts the shifts until the single bit is at the bottom: 0x20 gives 5. Zero would never
         // end the loop, which is why it returned above.
         while ((value >> bit) != 1)
             ++bit;
         const int position = static_cast<int>(Index(address)) * 8 + bit;
         // The walk may begin anywhere, as -1 means no bit has been seen yet.
         if (lastPosition >= 0)
         {
             // Four bytes make 32 positions. After bit 7 of address 3, position 23, comes bit 0 of
             // address 6, position 24; after position 31 the walk starts again at 0.
             EXPECT_EQ(position, (lastPosition + 1) % 32);
         }
         lastPosition = position;
     }},
    {"counter",
     // Every byte counts up by one from zero.
     [](const std::map<int, int>& before, int address, int value, int&)
     { EXPECT_EQ(value, (before.at(address) + 1) % 256) << "address " << address; }},
    {"random-flips",
     // A change flips at most the two bits of one tick, and is a change.
     [](const std::map<int, int>& before, int address, int value, int&)
     {
         // The exclusive or leaves the bits that differ: 0x05 to 0x06 gives 0x03, two flips. Two
         // flips in different bytes show up as one in each.
         const auto flipped = std::bitset<8>(static_cast<unsigned>(before.at(address) ^ value)).count();
         EXPECT_GE(flipped, 1u);
         EXPECT_LE(flipped, 2u);
     }},
};

// GoogleTest finds this by its name and prints the pattern instead of the raw bytes of the
// parameter.
void PrintTo(const PatternCase& pattern, std::ostream* out)
{
    *out << pattern.Pattern;
}

class SimPattern : public ::testing::TestWithParam<PatternCase>
{
};

TEST_P(SimPattern, ChangesTheDataAsThePatternSays)
{
    const PatternCase& pattern = GetParam();
    const std::string scenario =
        SmallScenario(std::string(R"("pattern": ")") + pattern.Pattern + R"(", "flips": 2, "rate_ms": 10)");
    SimulatorProcess sim({"--scenario", WriteTempFile(std::string(pattern.Pattern) + ".json", scenario)});
    ASSERT_TRUE(sim.Started());
    MonitorClient client(sim.Port());
    FetchUpToData(client);
    ASSERT_TRUE(Exchange(client, "get config D", ReplyTimeoutMs));

    // The test's own copy of the device's bytes, all zero at the start, kept in step with each
    // update.
    std::map<int, int> bytes = {{1, 0}, {2, 0}, {3, 0}, {6, 0}};
    std::set<int> changed;
    int state = -1;
    // 80 updates are more than two laps of the slowest pattern to get around, the walking bit: a
    // lap is 32 steps and four zeros for the bytes it leaves.
    for (const auto& [address, value] : ReadUpdates(client, 80))
    {
        ASSERT_EQ(bytes.count(address), 1u) << "address " << address << " lies in no window";
        // The check comes before the new value is stored, because the rules compare it with the
        // old one.
        pattern.Check(bytes, address, value, state);
        bytes[address] = value;
        changed.insert(address);
    }
    EXPECT_EQ(changed.size(), SmallScenarioAddresses.size()) << "the pattern must reach every byte";
}

// Test names may hold only letters, digits and underscores, so the hyphen goes: walking-bit
// becomes walkingbit.
INSTANTIATE_TEST_SUITE_P(Patterns, SimPattern, ::testing::ValuesIn(PatternCases),
                         [](const ::testing::TestParamInfo<PatternCase>& info)
                         {
                             std::string name = info.param.Pattern;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

TEST(SimData, ScriptLinesGoOutAsWrittenInOrderNotBeforeTheirTime)
{
    // The latest line is listed first on purpose. The lines must come by time, and the two with
    // the same time in the order they are written.
    const std::string scenario = SmallScenario(R"("pattern": "script", "script": [
        { "at_ms": 400, "line": "Data out 6:01" },
        { "at_ms": 0, "line": "Data in 1:05 2:30" },
        { "at_ms": 0, "line": "Database changed: 3:FF" } ])");
    SimulatorProcess sim({"--scenario", WriteTempFile("script.json", scenario)});
    ASSERT_TRUE(sim.Started());
    MonitorClient client(sim.Port());
    FetchUpToData(client);

    // Taken before the command is sent, so the measured time cannot come out shorter than the
    // device's own wait.
    const auto sent = TestClock::now();
    ASSERT_TRUE(Exchange(client, "get config D", ReplyTimeoutMs));
    std::vector<std::string> lines;
    while (lines.size() < 3)
    {
        const std::optional<DeviceLine> line = client.ReadLine(ReplyTimeoutMs);
        ASSERT_TRUE(line) << "script line " << lines.size() + 1 << " did not arrive";
        lines.push_back(line->Text);
    }
    EXPECT_GE(MillisecondsSince(sent), 400) << "a script line went out before its time";
    EXPECT_EQ(lines, (std::vector<std::string>{"Data in 1:05 2:30", "Database changed: 3:FF", "Data out 6:01"}));
    EXPECT_FALSE(client.ReadLine(QuietMs)) << "the script has ended";
}
} // namespace
