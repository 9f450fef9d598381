// The device's answers to the monitor's configuration commands, checked on the wire.
#include "SimTestSupport.h"

#include "link/ConfigCommands.h"
#include "support/ConfigBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <thread>

namespace
{
// Runs the simulator as a separate process, sends it the monitor's commands and checks the
// answers, down to the byte where records are involved. Each test starts its own SimulatorProcess
// and connects a MonitorClient to its port, so no device state passes from one test to another.
// EscapingScenario and EscapingScenarioRecords describe one device twice, as the JSON the
// simulator reads and as the records it must send, so the two have to change together. A test with
// several connections closes one before it expects the next to be answered, since the device
// serves them one at a time.
constexpr int ReplyTimeoutMs = 5000;
// Silence can only be shown for a limited time. A longer wait proves more, but a passing test
// always spends it in full.
constexpr int QuietMs = 300;

/// The record as it must travel: 0x0A, 0x0D and 0x10 each behind a DLE.
std::string Escaped(const void* record, size_t size)
{
    std::string wire;
    for (size_t i = 0; i < size; ++i)
    {
        const char byte = static_cast<const char*>(record)[i];
        // The escape goes in front and the byte itself still follows unchanged. The start 3344 is
        // 0x0D10, so both of its bytes are escaped and the two travel as four.
        if (byte == 0x0A || byte == 0x0D || byte == 0x10)
            wire.push_back(0x10);
        wire.push_back(byte);
    }
    return wire;
}

// Values chosen so that the records hold every byte that needs escaping: node type 10 (0x0A),
// identifiers 13 and 16, starts 0x0D10 and 0x100A, and NodeCount 10 in the header.
const char* const EscapingScenario = R"({
  "node_count": 10,
  "nodes": [
    { "type": 10, "slaves": [
        { "id": 13, "in_start": 3344, "in_length": 13, "out_start": 4106, "out_length": 16 },
        { "id": 16, "in_start": 10, "in_length": 10, "out_start": 4096, "out_length": 1 },
        { "id": 10, "in_start": 0, "in_length": 1 } ] },
    { "type": 4, "slave_count": 13, "slaves": [
        { "id": 200, "in_start": 65535, "in_length": 255, "out_start": 256, "out_length": 4 } ] }
  ],
  "pattern": "counter"
})";

// The five numbers of a slave are id, in_start, in_length, out_start and out_length; the third
// slave has no output in the JSON and gets zeros here. ClaimingSlaves(13) stands for the
// "slave_count" of a node that lists one slave, ClaimingNodes(10) for the "node_count" of a
// scenario that lists two nodes.
DeviceConfig EscapingScenarioRecords()
{
    return ConfigBuilder()
        .Node(10, {{13, 3344, 13, 4106, 16}, {16, 10, 10, 4096, 1}, {10, 0, 1, 0, 0}})
        .Node(4, {{200, 65535, 255, 256, 4}})
        .ClaimingSlaves(13)
        .ClaimingNodes(10)
        .Build();
}

TEST(SimConfig, EveryStepIsAnsweredWithItsPrefixAndItsRecordEscaped)
{
    SimulatorProcess sim({"--scenario", WriteTempFile("escaping.json", EscapingScenario)});
    ASSERT_TRUE(sim.Started());
    MonitorClient client(sim.Port());
    ASSERT_TRUE(client.Connected());

    const DeviceConfig expected = EscapingScenarioRecords();
    // Step 0 is the header and node numbers start at 1, so step '3' is compared with Nodes[2] and
    // '6' with Nodes[5]. Steps without a record pass a null pointer with size 0, for which Escaped
    // returns an empty string without reading it.
    struct Step
    {
        char Selector;
        const void* Record;
        size_t Size;
    };
    // Node numbers 3 to 6 lie beyond the scenario's nodes but within NodeCount: zero records.
    const Step steps[] = {
        {'S', nullptr, 0},
        {'0', &expected.Header, sizeof expected.Header},
        {'1', &expected.Nodes[0], sizeof(NodeConfig)},
        {'2', &expected.Nodes[1], sizeof(NodeConfig)},
        {'3', &expected.Nodes[2], sizeof(NodeConfig)},
        {'6', &expected.Nodes[5], sizeof(NodeConfig)},
        {'E', expected.Trailer, sizeof expected.Trailer},
        {'D', nullptr, 0},
    };
    for (const Step& step : steps)
    {
        const ConfigStep command = ConfigStepFor(step.Selector);
        SCOPED_TRACE(command.Command);
        const std::optional<DeviceLine> reply = Exchange(client, command.Command, ReplyTimeoutMs);
        ASSERT_TRUE(reply);
        // Wire still holds the escapes, so a DLE that is missing or one too many fails here.
        EXPECT_EQ(reply->Wire, command.Prefix + Escaped(step.Record, step.Size));
    }
    // The first slave's start is 3344, 0x0D10, whose low byte is itself the escape byte. If
    // someone edits the scenario to tamer values, this line tells them.
    EXPECT_EQ(expected.Nodes[0].InStart[0].Low, 0x10) << "the scenario must exercise escaping";
}

TEST(SimConfig, FetchedRecordsDescribeTheScenario)
{
    SimulatorProcess sim({"--scenario", WriteTempFile("fetch.json", EscapingScenario)});
    ASSERT_TRUE(sim.Started());
    MonitorClient client(sim.Port());
    DeviceConfig fetched{};
    const std::optional<std::string> failure = FetchConfiguration(client, fetched);
    // The message is built only when the assertion fails, so the empty optional of a good fetch is
    // not dereferenced.
    ASSERT_FALSE(failure) << *failure;
    const DeviceConfig expected = EscapingScenarioRecords();
    // The whole structure is compared, so the zero records after the two listed nodes and the
    // claimed counts have to match too.
    EXPECT_EQ(0, std::memcmp(&fetched, &expected, sizeof fetched));
}

// The escaping test above still gets a zero record for node 6, so 7 is the first number without a
// record and 9 the last single digit.
TEST(SimConfig, NodeNumbersBeyondTheRecordsGetAnErrorLine)
{
    SimulatorProcess sim;
    ASSERT_TRUE(sim.Started());
    MonitorClient client(sim.Port());
    for (const char* command : {"get config 7", "get config 9"})
    {
        const std::optional<DeviceLine> reply = Exchange(client, command, ReplyTimeoutMs);
        ASSERT_TRUE(reply) << command;
        // rfind with start position 0 can match nowhere but at the beginning, so this reads
        // "starts with".
        EXPECT_EQ(reply->Text.rfind("Error: ", 0), 0u) << reply->Text;
    }
}

TEST(SimConfig, WrongCrcIsRejectedWithAnErrorLineAndTheDeviceGoesOn)
{
    SimulatorProcess sim;
    ASSERT_TRUE(sim.Started());
    MonitorClient client(sim.Port());
    const std::string good = WithCrc("get config S");
    // "get config S" has 12 characters, so good.substr(12) is its CRC alone, here put behind
    // another text. The zero CRC is appended as single characters because a string literal would
    // end at the first NUL.
    const struct
    {
        const char* What;
        std::string Message;
    } cases[] = {
        {"CRC sent low byte first", WithCrc("get config S", 0, true)},
        {"CRC with initial value 0xFFFF", WithCrc("get config S", 0xFFFF)},
        {"text changed after the CRC", "get config 0" + good.substr(12)},
        {"CRC bytes zero", std::string("get config S") + '\0' + '\0'},
    };
    for (const auto& wrong : cases)
    {
        // SendRaw takes the message as it is: it already carries its CRC, which must stay wrong.
        client.SendRaw(Framed(wrong.Message));
        const std::optional<DeviceLine> reply = client.ReadLine(ReplyTimeoutMs);
        ASSERT_TRUE(reply) << wrong.What;
        EXPECT_EQ(reply->Text.rfind("Error: ", 0), 0u) << wrong.What << ": " << reply->Text;
    }
    // The same connection is used after four rejected messages, so a good command must still get
    // its normal answer.
    client.SendRaw(Framed(good));
    const std::optional<DeviceLine> reply = client.ReadLine(ReplyTimeoutMs);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Text, "Get config S OK");
}

TEST(SimConfig, UnknownRequestsGetAnUnknownCommandLine)
{
    SimulatorProcess sim;
    ASSERT_TRUE(sim.Started());
    MonitorClient client(sim.Port());
    // The first three requests pass the CRC check and fail on their text, the others carry no CRC
    // at all. All of them must get "Unknown command", not the "Error: " line that a wrong CRC gets
    // in the test above.
    const struct
    {
        const char* What;
        std::string Bytes;
    } cases[] = {
        {"other verb, good CRC", Framed(WithCrc("get status 1"))},
        {"unknown step, good CRC", Framed(WithCrc("get config Z"))},
        {"step in lower case, good CRC", Framed(WithCrc("get config s"))},
        {"command without its CRC", "get config S\r\n"},
        {"free text", "hello\r\n"},
        {"status misspelt", "statu\r"},
    };
    for (const auto& request : cases)
    {
        client.SendRaw(request.Bytes);
        const std::optional<DeviceLine> reply = client.ReadLine(ReplyTimeoutMs);
        ASSERT_TRUE(reply) << request.What;
        EXPECT_EQ(reply->Text.rfind("Unknown command", 0), 0u) << request.What << ": " << reply->Text;
    }
}

TEST(SimConfig, BuiltInDeviceHasThreeNodesOfDifferentTypesAndAboutTwentySlaves)
{
    SimulatorProcess sim;
    ASSERT_TRUE(sim.Started());
    MonitorClient client(sim.Port());
    DeviceConfig config{};
    const std::optional<std::string> failure = FetchConfiguration(client, config);
    ASSERT_FALSE(failure) << *failure;

    // This has to stop the test on a mismatch, because the loop below takes three nodes for
    // granted.
    ASSERT_EQ(config.Header.NodeCount, 3);
    std::set<int> types;
    int slaves = 0;
    for (int n = 0; n < 3; ++n)
    {
        const NodeConfig& node = config.Nodes[n];
        EXPECT_GE(node.NodeType, 2);
        EXPECT_LE(node.NodeType, 10);
        types.insert(node.NodeType);
        slaves += node.SlaveCount;
        for (int s = 0; s < node.SlaveCount; ++s)
        {
            EXPECT_GE(node.InLength[s], 1);
            EXPECT_LE(node.InLength[s], 4);
            EXPECT_GE(node.OutLength[s], 1);
            EXPECT_LE(node.OutLength[s], 4);
        }
    }
    // A set keeps equal types once, so three entries mean that no two nodes share a type.
    EXPECT_EQ(types.size(), 3u);
    EXPECT_GE(slaves, 15);
    EXPECT_LE(slaves, 25);
}

TEST(SimConfig, ServesOneConnectionAtATimeAndTheNextAfterItEnds)
{
    SimulatorProcess sim;
    ASSERT_TRUE(sim.Started());
    // Held by pointer so that this connection can be closed in the middle of the test, while the
    // second one stays open.
    auto first = std::make_unique<MonitorClient>(sim.Port());
    ASSERT_TRUE(Exchange(*first, "get config S", ReplyTimeoutMs));

    MonitorClient second(sim.Port());
    ASSERT_TRUE(second.Connected()); // waiting in the listen queue
    // The command is sent once, before the device turns to this connection. The answer read after
    // first.reset() is the answer to it.
    second.SendCommand("get config S");
    EXPECT_FALSE(second.ReadLine(QuietMs)) << "a second monitor was served while the first was connected";

    first.reset();
    const std::optional<DeviceLine> reply = second.ReadLine(ReplyTimeoutMs);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Text, "Get config S OK");
}

TEST(SimConfig, SurvivesGarbageHugeLinesAndHalfFrames)
{
    SimulatorProcess sim;
    ASSERT_TRUE(sim.Started());
    {
        // A frame cut off by the monitor going away.
        MonitorClient halfFrame(sim.Port());
        // The length is given as 8: seven characters and a DLE with nothing behind it. The
        // connection then closes at the end of the block, in the middle of an escape.
        halfFrame.SendRaw(std::string("get con\x10", 8));
    }
    MonitorClient client(sim.Port());
    std::string garbage;
    for (unsigned i = 0; i < 300000; ++i)
    {
        // 7919 is odd, so any 256 values of i in a row give all 256 byte values. CR and LF are
        // replaced by NUL, since either could end the line early.
        const char byte = static_cast<char>((i * 7919u) % 256);
        garbage.push_back(byte == '\r' || byte == '\n' ? '\0' : byte);
    }
    client.SendRaw(garbage);                   // one huge line with NULs and DLEs
    client.SendRaw(std::string(1000, '\x10')); // escapes only
    client.SendRaw("\r\n");
    client.SendCommand("get config S");
    // Reads on until the expected line comes, as the garbage may draw answers of its own.
    EXPECT_TRUE(client.ReadLineStartingWith("Get config S OK", ReplyTimeoutMs));
}

TEST(SimConfig, AMonitorThatSendsButNeverReadsDoesNotStopTheDevice)
{
    SimulatorProcess sim;
    ASSERT_TRUE(sim.Started());
    {
        // Every "status" request makes a large answer that this monitor never reads.
        MonitorClient flooder(sim.Port());
        std::string requests;
        for (int i = 0; i < 1000; ++i)
            requests += "status\r";
        const auto start = TestClock::now();
        size_t sent = 0;
        // Keeps offering requests for a full second, so that the device goes on being asked while
        // its unread answers pile up. The short sleep keeps the loop from spinning when nothing
        // more can be sent.
        while (MillisecondsSince(start) < 1000)
        {
            sent += flooder.SendUntilFull(requests, 1'000'000);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_GT(sent, 0u);
    }
    // The flooder has to be gone by now: the device would not serve this client beside it.
    MonitorClient client(sim.Port());
    const std::optional<DeviceLine> reply = Exchange(client, "get config S", ReplyTimeoutMs);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Text, "Get config S OK");
}
} // namespace
