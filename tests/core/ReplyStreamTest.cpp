// The exchange reads the device's reply as a byte stream: the limits on a line cut across
// reads, a reply found behind a fragment, the bytes read behind a reply, and reads counted
// against the attempt. Against a scripted device on loopback.
#include "link/CConfigProtocol.h"
#include "link/ConfigCommands.h"
#include "support/ConfigResponder.h"
#include "support/FakeDevice.h"
#include "support/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <wx/evtloop.h>
#include <wx/timer.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace
{
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

class ReplyStream : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Link.SetTimings(Timings);
        // Time stands still: no status request, whose answer would be another reply.
        Link.SetClock([] { return std::chrono::steady_clock::time_point(std::chrono::hours(1000)); });
        ConnectOnLoopback(Link, Device.Port());
        wxString text;
        ASSERT_EQ(PollConnected, Link.Poll(text));
    }

    /// The device answers every command with these writes, `gapMs` apart.
    void AnswerWith(std::vector<std::string> writes, int gapMs)
    {
        Device.SetAnswerGap(gapMs);
        Device.SetResponder(
            [writes](const Bytes&)
            {
                std::vector<Bytes> answer;
                for (const std::string& write : writes)
                    answer.push_back(ToBytes(write));
                return answer;
            });
    }

    /// The device answers the first command with `first` and every later one with `later`.
    void AnswerFirstWith(std::vector<Bytes> first, std::vector<Bytes> later)
    {
        Device.SetResponder([first, later, count = 0](const Bytes&) mutable { return count++ == 0 ? first : later; });
    }

    void SetTimings(long replyWait, long lineCompletion)
    {
        Timings.ReplyWait = replyWait;
        Timings.LineCompletion = lineCompletion;
        Link.SetTimings(Timings);
    }

    int16_t GetConfigS(uint8_t attempts)
    {
        uint8_t message[CommandMessageLength];
        BuildCommandMessage("get config S", message);
        return Link.Transact(message, CommandMessageLength, "Get config S OK", Reply, ReplyBufferSize, attempts);
    }

    size_t FramesReceived() { return ConfigCommandsReceived(Device).size(); }

    /// Takes the link down (Connection > Disconnect): no poll step has reported it yet.
    void TakeTheLinkDown()
    {
        wxString message;
        Link.Disconnect(message);
        ASSERT_FALSE(Link.IsConnected());
    }

    /// Everything the poll steps hand over within `ms`.
    wxString TextWithin(int ms)
    {
        wxString all;
        wxString text;
        while (PollUntilNews(Link, text, ms) == PollData)
            all += text;
        return all;
    }

    LinkTimings Timings = ShortTimings();
    FakeDevice Device;
    CConfigProtocol Link;
    uint8_t Reply[ReplyBufferSize] = {};
};

Bytes Joined(const std::string& first, const Bytes& second)
{
    Bytes bytes = ToBytes(first);
    bytes.insert(bytes.end(), second.begin(), second.end());
    return bytes;
}
} // namespace

TEST_F(ReplyStream, TheLineTimeStartsAgainWithEachLine)
{
    // The first line is open for 600 ms and so is the reply behind it: each within the
    // 1,000 ms a line may take, the two together not.
    SetTimings(1500, 1000);
    AnswerWith({"Data in 1", ":05\r\nGet con", "fig S OK\r\n"}, 600);
    EXPECT_EQ(16, GetConfigS(1));
}

TEST_F(ReplyStream, ALineMayTakeTheLineTimeThoughEachReadWaitIsShorter)
{
    SetTimings(800, 2000);
    AnswerWith({"Get ", "config", " S", " OK", "\r\n"}, 400);
    EXPECT_EQ(16, GetConfigS(1)) << "1.6 s for the line: past one reply wait, within the line time";
}

TEST_F(ReplyStream, ALineOverdueWhenItsEndArrivesIsNotTheReply)
{
    SetTimings(2000, 500);
    AnswerWith({"Get config", " S OK\r\n"}, 800);
    EXPECT_EQ(0, GetConfigS(1));
}

TEST_F(ReplyStream, AFragmentLeftOpenIsGivenUpWhenTheReplyBegins)
{
    AnswerWith({"Data in 7:", "Get config S OK\r\n"}, 100);
    EXPECT_EQ(16, GetConfigS(3));
    EXPECT_EQ(0, std::memcmp(Reply, "Get config S OK\r", 16));
    EXPECT_EQ(1u, FramesReceived()) << "found at the first attempt";
}

TEST_F(ReplyStream, AFragmentJustBeforeANodeRecordStillReadsTheConfigurationAtOnce)
{
    const FakeDevice::Responder device = ConfigResponder(TwoUceSlavesConfig());
    Device.SetResponder(
        [device](const Bytes& request)
        {
            std::vector<Bytes> writes = device(request);
            if (std::string(request.begin(), request.end()).rfind("get config 1", 0) == 0)
                writes.insert(writes.begin(), ToBytes("Data out 5:1 3:8"));
            return writes;
        });
    Device.SetAnswerGap(40);
    DeviceConfig config;
    wxString message;
    ASSERT_TRUE(Link.ReadConfig(config, message)) << message;
    const std::vector<std::string> once = {"get config S", "get config 0", "get config 1", "get config E",
                                           "get config D"};
    EXPECT_EQ(once, ConfigCommandsReceived(Device));
    const DeviceConfig sent = TwoUceSlavesConfig();
    EXPECT_EQ(0, std::memcmp(&config.Nodes[0], &sent.Nodes[0], sizeof(NodeConfig)));
}

TEST_F(ReplyStream, BytesBehindAReplyAreDroppedWhenTheNextExchangeBegins)
{
    AnswerFirstWith({Joined("Get config S OK\r\n", ToBytes("Data in 1:05\r\n"))}, {ToBytes("Error: busy\r\n")});
    ASSERT_EQ(16, GetConfigS(1));
    ASSERT_EQ(-11, GetConfigS(1));
    EXPECT_EQ("", TextWithin(300)) << "the first reply's data are stale once the next command went out";
}

TEST_F(ReplyStream, BytesBehindAReplyAreDroppedWhenTheNextExchangeFindsTheLinkDown)
{
    AnswerWith({"Get config S OK\r\nData in 1:05\r\n"}, 0);
    ASSERT_EQ(16, GetConfigS(1));
    TakeTheLinkDown();
    EXPECT_EQ(0, GetConfigS(1));
    wxString text;
    EXPECT_EQ(PollDisconnected, Link.Poll(text)) << text;
}

TEST_F(ReplyStream, BytesBehindTheLastReplyComeBeforeTheDownEdgeWithTheirNuls)
{
    const std::string behind("\nData in 1:\0"
                             "05\r\n",
                             16);
    AnswerWith({"Get config S OK\r" + behind}, 0);
    ASSERT_EQ(16, GetConfigS(1));
    TakeTheLinkDown();
    wxString text;
    ASSERT_EQ(PollData, Link.Poll(text));
    EXPECT_EQ(wxString(behind.data(), wxConvISO8859_1, behind.size()), text);
    text.clear();
    EXPECT_EQ(PollDisconnected, Link.Poll(text));
}

TEST_F(ReplyStream, ALineThatOverflowsTheReplyBufferEndsTheAttemptAtOnce)
{
    SetTimings(10000, 20000);
    // The rest of the long line is read alone by the next attempt, then the reply: it is
    // found behind that fragment.
    Device.SetResponder(
        [count = 0](const Bytes&) mutable
        {
            if (count++ == 0)
                return std::vector<Bytes>{Bytes(1100, 'x')};
            std::this_thread::sleep_for(milliseconds(200));
            return std::vector<Bytes>{ToBytes("Get config S OK\r\n")};
        });
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(16, GetConfigS(2));
    EXPECT_LT(Clock::now() - start, milliseconds(5000)) << "the attempt waited for its reply wait to run out";
    EXPECT_EQ(2u, FramesReceived());
}

TEST_F(ReplyStream, ReadsThatOnlyCarryALineOnDoNotCountAgainstTheAttempt)
{
    const std::string line = "Get config S OK " + std::string(100, 'x') + "\r\n";
    std::vector<std::string> bytes;
    for (const char ch : line)
        bytes.push_back(std::string(1, ch));
    AnswerWith(bytes, 5);
    EXPECT_EQ(static_cast<int16_t>(line.size() - 1), GetConfigS(1)) << "well over 50 reads for one line";
}

namespace
{
/// Asks the link to give up, from the event loop, while an exchange waits.
class DisconnectLater : public wxTimer
{
public:
    explicit DisconnectLater(CConfigProtocol& link) : Link(link) {}
    void Notify() override
    {
        wxString message;
        Link.Disconnect(message);
    }

private:
    CConfigProtocol& Link;
};
} // namespace

TEST_F(ReplyStream, AnExchangeAbandonedInItsReplyWaitSendsNothingMore)
{
    // The event loop runs while the exchange waits, as it does in the window.
    wxConsoleEventLoop loop;
    wxEventLoopActivator active(&loop);
    SetTimings(1000, 2000);
    Device.SetResponder([](const Bytes&) { return std::vector<Bytes>(); });
    DisconnectLater disconnect(Link);
    disconnect.StartOnce(300);
    EXPECT_EQ(0, GetConfigS(3));
    EXPECT_FALSE(Link.IsConnected());
    Device.WaitFor([&] { return FramesReceived() > 1; }, 1500);
    EXPECT_EQ(1u, FramesReceived()) << "the abandoned command is not sent again";
}

TEST_F(ReplyStream, APollStepNeverWaitsForInput)
{
    std::thread lateDevice(
        [this]
        {
            std::this_thread::sleep_for(milliseconds(800));
            Device.Send(ToBytes("Data in 1:05\r\n"));
        });
    wxString text;
    const PollResult result = Link.Poll(text);
    lateDevice.join();
    EXPECT_EQ(PollIdle, result) << "the step waited for the text: " << text;
}
