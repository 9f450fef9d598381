// The framed exchange and the configuration fetch against a scripted device on loopback.
#include "link/CConfigProtocol.h"
#include "link/ConfigCommands.h"
#include "support/ConfigBuilder.h"
#include "support/ConfigResponder.h"
#include "support/FakeDevice.h"
#include "support/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
/// A configuration with recognisable bytes everywhere, NodeCount as given: six nodes, node n
/// claiming n + 1 slaves of which only the first is written (identifier and data-in start
/// bytes that need escaping); every other byte but the trailer's is the fill byte.
DeviceConfig SampleConfig(uint8_t nodeCount, uint8_t fill = 0x20)
{
    ConfigBuilder builder(fill);
    for (int n = 0; n < MaxNodes; ++n)
    {
        // The low byte is 0x0D (CR) in every node, and the high byte runs from 0x0A (LF) for the
        // first to 0x0F for the sixth. Unescaped, a CR or LF inside a record would look like the
        // end of the reply line.
        const uint16_t inStart = static_cast<uint16_t>(0x0100 * n + 0x0A0D);
        // Multiplying by 0x0101 puts the fill byte into both halves of the data-out start: 0x20
        // gives 0x2020.
        const SlaveWindow first = {0x10, inStart, fill, static_cast<uint16_t>(fill * 0x0101), fill};
        builder.Node(static_cast<uint8_t>(2 + n), {first}).ClaimingSlaves(n + 1);
    }
    DeviceConfig config = builder.ClaimingNodes(nodeCount).Build();
    // The values 0 to 23 include 0x0A, 0x0D and 0x10, so the trailer holds bytes that need
    // escaping too.
    for (int i = 0; i < 24; ++i)
        config.Trailer[i] = static_cast<uint8_t>(i);
    return config;
}

// Turns selectors into full command texts, "S" into "get config S", for comparison with the list
// of commands the device received.
std::vector<std::string> Commands(std::initializer_list<const char*> selectors)
{
    std::vector<std::string> commands;
    for (const char* s : selectors)
        commands.push_back(std::string("get config ") + s);
    return commands;
}

// Gives each test its own device and a link already connected to it with short timings. Link is
// declared after Device, so it is destroyed first, while the device it talks to still exists.
class ConfigFetch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Link.SetTimings(ShortTimings());
        ConnectOnLoopback(Link, Device.Port());
        // Whatever the fetch does not write keeps 0xEE, which is how the tests tell an untouched
        // record from a stored one.
        std::memset(&Fetched, 0xEE, sizeof Fetched); // contents of an earlier fetch
    }

    FakeDevice Device;
    CConfigProtocol Link;
    DeviceConfig Fetched;
    wxString Message = "Connected";
};
} // namespace

// With no nodes the fetch goes from the header straight to E and D. A successful fetch leaves the
// caller's message as it was.
TEST_F(ConfigFetch, NodeCountZeroSendsFourCommands)
{
    const DeviceConfig device = SampleConfig(0);
    Device.SetResponder(ConfigResponder(device));
    ASSERT_TRUE(Link.ReadConfig(Fetched, Message)) << Message;
    EXPECT_EQ("Connected", Message);
    EXPECT_EQ(Commands({"S", "0", "E", "D"}), ConfigCommandsReceived(Device));
    EXPECT_EQ(0, std::memcmp(&device.Header, &Fetched.Header, sizeof device.Header));
    EXPECT_EQ(0, std::memcmp(device.Trailer, Fetched.Trailer, sizeof device.Trailer));
}

TEST_F(ConfigFetch, EveryFrameOnTheWireIsSixteenBytes)
{
    Device.SetResponder(ConfigResponder(SampleConfig(6)));
    ASSERT_TRUE(Link.ReadConfig(Fetched, Message)) << Message;
    // The ten commands are S, 0, 1 to 6, E and D.
    EXPECT_EQ(10u * 16u, Device.Received().size());
}

TEST_F(ConfigFetch, NodeRecordsAreStoredByteForByte)
{
    const DeviceConfig device = SampleConfig(2);
    Device.SetResponder(ConfigResponder(device));
    ASSERT_TRUE(Link.ReadConfig(Fetched, Message)) << Message;
    EXPECT_EQ(Commands({"S", "0", "1", "2", "E", "D"}), ConfigCommandsReceived(Device));
    EXPECT_EQ(0, std::memcmp(&device.Nodes[0], &Fetched.Nodes[0], sizeof(NodeConfig)));
    EXPECT_EQ(0, std::memcmp(&device.Nodes[1], &Fetched.Nodes[1], sizeof(NodeConfig)));
    // These values crossed the wire escaped, so finding them plain and in place shows that the
    // escapes were removed before the record was copied.
    EXPECT_EQ(0x0A0D, Fetched.Nodes[0].InStart[0]);
    EXPECT_EQ(0x10, Fetched.Nodes[0].SlaveId[0]);
    EXPECT_EQ(0xEE, Fetched.Nodes[2].NodeType) << "records beyond NodeCount are not fetched";
}

// The header's count decides how many node records are asked for, but never more than the six that
// are stored; the count itself is kept as the device sent it.
TEST_F(ConfigFetch, NodeCountAboveSixFetchesSixAndKeepsTheCount)
{
    const DeviceConfig device = SampleConfig(9);
    Device.SetResponder(ConfigResponder(device));
    ASSERT_TRUE(Link.ReadConfig(Fetched, Message)) << Message;
    EXPECT_EQ(Commands({"S", "0", "1", "2", "3", "4", "5", "6", "E", "D"}), ConfigCommandsReceived(Device));
    EXPECT_EQ(9, Fetched.Header.NodeCount);
}

TEST_F(ConfigFetch, ANodeCountThatNeedsEscapingIsStoredUnescaped)
{
    // As bytes, the counts 10, 13 and 16 are LF, CR and DLE. Each is above six, so every round
    // fetches all six node records.
    for (const uint8_t count : {uint8_t{0x0A}, uint8_t{0x0D}, uint8_t{0x10}})
    {
        Device.SetResponder(ConfigResponder(SampleConfig(count)));
        ASSERT_TRUE(Link.ReadConfig(Fetched, Message)) << Message;
        EXPECT_EQ(count, Fetched.Header.NodeCount);
    }
}

TEST_F(ConfigFetch, AnErrorLineEndsTheFetchWithThatLineAndNoRollback)
{
    const DeviceConfig device = SampleConfig(5);
    // The error answers the request for the third node, so the header and the first two nodes are
    // stored by then, while Nodes[2] and the trailer keep their 0xEE bytes.
    Device.SetResponder(ConfigResponder(device, {{"get config 3", ToBytes("Error: abcde\r\n")}}));
    EXPECT_FALSE(Link.ReadConfig(Fetched, Message));
    EXPECT_EQ("Error: abcde", Message);
    // An error line is final: 3 is asked for once, and neither the remaining nodes nor E and D
    // follow.
    EXPECT_EQ(Commands({"S", "0", "1", "2", "3"}), ConfigCommandsReceived(Device));
    EXPECT_EQ(0, std::memcmp(&device.Header, &Fetched.Header, sizeof device.Header));
    EXPECT_EQ(0, std::memcmp(&device.Nodes[1], &Fetched.Nodes[1], sizeof(NodeConfig)));
    EXPECT_EQ(0xEE, Fetched.Nodes[2].NodeType);
    EXPECT_EQ(0xEE, Fetched.Trailer[0]);
}

TEST_F(ConfigFetch, AnUnknownCommandLineEndsTheFetchAtOnce)
{
    Device.SetResponder(ConfigResponder(SampleConfig(1), {{"get config S", ToBytes("Unknown command\r\n")}}));
    EXPECT_FALSE(Link.ReadConfig(Fetched, Message));
    EXPECT_EQ("Unknown command", Message);
    EXPECT_EQ(Commands({"S"}), ConfigCommandsReceived(Device)) << "sent once, not retried";
}

TEST_F(ConfigFetch, ASilentDeviceGetsEachCommandThreeTimes)
{
    // The empty reply keeps the device silent for this command alone. S is answered the first
    // time; 0 is sent three times, and then the whole fetch is given up.
    Device.SetResponder(ConfigResponder(SampleConfig(1), {{"get config 0", {}}}));
    EXPECT_FALSE(Link.ReadConfig(Fetched, Message));
    EXPECT_EQ("No/Unknown response", Message);
    EXPECT_EQ(Commands({"S", "0", "0", "0"}), ConfigCommandsReceived(Device));
}

TEST_F(ConfigFetch, AShortReplyLineLeavesZerosNotLeftovers)
{
    // After the 13 bytes of prefix this line holds only 0x04 and the CR, so two bytes of the
    // record come from the line and the rest must be zeros in place of 0xEE.
    Device.SetResponder(ConfigResponder(SampleConfig(1), {{"get config 1", ToBytes("Get config 1 \x04\r\n")}}));
    ASSERT_TRUE(Link.ReadConfig(Fetched, Message)) << Message;
    EXPECT_EQ(4, Fetched.Nodes[0].NodeType);
    EXPECT_EQ('\r', Fetched.Nodes[0].Unused1[0]) << "the line's terminator is part of the reply";
    EXPECT_EQ(0, Fetched.Nodes[0].SlaveCount);
    EXPECT_EQ(0, Fetched.Nodes[0].Unused2[17]);
}

TEST_F(ConfigFetch, ALinkThatIsDownGivesNoResponse)
{
    Link.Close();
    EXPECT_FALSE(Link.ReadConfig(Fetched, Message));
    EXPECT_EQ("No/Unknown response", Message);
}

TEST_F(ConfigFetch, PeerClosingDuringTheFetchEndsItWithoutWaitingOut)
{
    // The connection is already closed when the fetch starts, and the caller gets the same message
    // as for a silent device.
    Device.SetResponder([](const Bytes&) -> std::vector<Bytes> { return {}; });
    Device.CloseClient();
    EXPECT_FALSE(Link.ReadConfig(Fetched, Message));
    EXPECT_EQ("No/Unknown response", Message);
}

namespace
{
// Runs one exchange of "get config S" and returns its result: the length of the reply line
// including its CR but not its LF, or 0 if no reply was accepted. "Get config S OK" has 15
// characters, so the plain reply gives 16. The reply buffer must hold ReplyBufferSize bytes.
int16_t TransactGetConfigS(CConfigProtocol& link, uint8_t* reply, uint8_t attempts)
{
    uint8_t message[CommandMessageLength];
    BuildCommandMessage("get config S", message);
    return link.Transact(message, CommandMessageLength, "Get config S OK", reply, ReplyBufferSize, attempts);
}
} // namespace

TEST_F(ConfigFetch, ExchangeWithZeroAttemptsSendsNothing)
{
    Device.SetResponder(ConfigResponder(SampleConfig(0)));
    uint8_t reply[ReplyBufferSize];
    EXPECT_EQ(0, TransactGetConfigS(Link, reply, 0));
    // Allows some time for a command to show up, since one sent by mistake might still be on its
    // way.
    EXPECT_FALSE(Device.WaitFor([&] { return !Device.Received().empty(); }, 200));
}

TEST_F(ConfigFetch, ExchangeDiscardsWhatArrivedBeforeTheCommand)
{
    const std::string stale = "Get config S OK\r\n"; // a stale reply must not answer the new command
    Device.Send(ToBytes(stale));
    Device.SetResponder(ConfigResponder(SampleConfig(0), {{"get config S", ToBytes("Get config S OK fresh\r\n")}}));
    uint8_t reply[ReplyBufferSize];
    // Without this wait the stale line could arrive after the command and would then pass as its
    // answer.
    ASSERT_TRUE(WaitUntilBytesWait(Link, stale.size())) << "the stale reply arrived before the command";
    const int16_t result = TransactGetConfigS(Link, reply, 3);
    // The 15 characters of the prefix, 6 of " fresh" and the CR make 22; the stale line would have
    // given 16.
    ASSERT_EQ(22, result);
    EXPECT_EQ(0, std::memcmp(reply, "Get config S OK fresh\r", 22));
}

TEST_F(ConfigFetch, AReplyCutAcrossReadsIsJoined)
{
    Device.SetResponder(
        [](const Bytes&) -> std::vector<Bytes> {
            return {ToBytes("Get conf"), ToBytes("ig S"), ToBytes(" OK\r\n")};
        });
    uint8_t reply[ReplyBufferSize];
    EXPECT_EQ(16, TransactGetConfigS(Link, reply, 2));
    // Two attempts were allowed but only one command went out, so the three pieces were joined
    // within the first attempt.
    EXPECT_EQ(Commands({"S"}), ConfigCommandsReceived(Device));
}

TEST_F(ConfigFetch, ALineThatStaysOpenTooLongEndsTheAttempt)
{
    // The reply's line would end only after about 1.5 s of single bytes: past the time a
    // line may take, so it is not taken as the reply.
    Device.SetResponder(
        [](const Bytes&) -> std::vector<Bytes>
        {
            // The first piece already contains the whole expected prefix, so only the missing line
            // end keeps it from being accepted.
            std::vector<Bytes> pieces = {ToBytes("Get config S OK")};
            pieces.insert(pieces.end(), 10, ToBytes("x"));
            pieces.push_back(ToBytes("\r\n"));
            return pieces;
        });
    LinkTimings timings = ShortTimings();
    timings.LineCompletion = 400;
    Link.SetTimings(timings);
    uint8_t reply[ReplyBufferSize];
    EXPECT_EQ(0, TransactGetConfigS(Link, reply, 1));
}

TEST_F(ConfigFetch, OtherLinesAreDroppedAndWaitingGoesOn)
{
    Device.SetResponder(
        [](const Bytes&) -> std::vector<Bytes> {
            // Neither the data line nor the empty line begins with the expected prefix. With a
            // single attempt, the third line is reached only if the wait goes on past them.
            return {ToBytes("Data in 1:05\r\n"), ToBytes("\r\n"), ToBytes("Get config S OK\r\n")};
        });
    uint8_t reply[ReplyBufferSize];
    EXPECT_EQ(16, TransactGetConfigS(Link, reply, 1));
}

TEST_F(ConfigFetch, DataThatFollowTheLastReplyInTheSameReadAreHandedOn)
{
    // The device starts its data right behind the reply to "get config D", in one write:
    // the fetch reads both at once, and the data are the poll cycle's, not the fetch's.
    Bytes replyAndData = DeviceReplyLine("Get config D ");
    // The data stop in the middle of a line. The rest is sent after the fetch, so the part handed
    // on must join up with what later polls read.
    const Bytes data = ToBytes("Data in 1:05\r\nData o");
    replyAndData.insert(replyAndData.end(), data.begin(), data.end());
    Device.SetResponder(ConfigResponder(TwoUceSlavesConfig(), {{"get config D", replyAndData}}));
    wxString text;
    // The first poll reports the new connection. Taken here, it cannot end the collecting loop
    // below, which stops at any result other than PollData.
    ASSERT_EQ(PollConnected, Link.Poll(text));
    ASSERT_TRUE(Link.ReadConfig(Fetched, Message)) << Message;
    Device.Send(ToBytes("ut 3:81\r\n"));

    wxString received;
    // The text may arrive in several pieces, so it is collected until a wait brings no more data.
    while (PollUntilNews(Link, text, 1000) == PollData)
        received += text;
    // The LF of the reply's CR LF comes along: an empty line, which says nothing.
    EXPECT_EQ("\nData in 1:05\r\nData out 3:81\r\n", received);
}
