// The device's default timings, pinned by what the link does with them: these tests use
// the link as it comes, without shortened timings. (The two connect waits are pinned by
// UnansweredConnectTest; the fault table's rows measure the pause before a command and the
// reply wait on the wire against the link's defaults, which are pinned here.)
#include "link/CConfigProtocol.h"
#include "link/ConfigCommands.h"
#include "support/ConfigResponder.h"
#include "support/FakeDevice.h"
#include "support/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

TEST(DefaultTimings, StatusRequestsGoOutAbout31SecondsApart)
{
    // The window's timer polls every 50 ms. The schedule reads its steady clock, moved here
    // by hand, in whole seconds, and the up edge falls in the middle of one.
    using std::chrono::milliseconds;
    FakeDevice device;
    CConfigProtocol link;
    const std::chrono::steady_clock::time_point second{std::chrono::hours(1000)};
    std::chrono::steady_clock::time_point now = second + milliseconds(430);
    link.SetClock([&now] { return now; });
    ConnectOnLoopback(link, device.Port());
    wxString text;
    ASSERT_EQ(PollConnected, link.Poll(text));
    const auto tickUntil = [&](milliseconds until)
    {
        while (now < second + until)
        {
            now += milliseconds(50);
            link.Poll(text);
        }
    };
    // A request the step sent may reach the fake device's thread a little later.
    const auto staysAt = [&](size_t bytes)
    { return !device.WaitFor([&] { return device.Received().size() > bytes; }, 200); };

    tickUntil(milliseconds(980));
    EXPECT_TRUE(staysAt(0)) << "not within the second of the up edge";
    tickUntil(milliseconds(1030));
    ASSERT_TRUE(device.WaitFor([&] { return device.Received().size() == 7; }, 2000))
        << "the first request at the first tick of the next second";

    tickUntil(milliseconds(31980));
    EXPECT_TRUE(staysAt(7)) << "not within 31 s of the first";
    tickUntil(milliseconds(32030));
    EXPECT_TRUE(device.WaitFor([&] { return device.Received().size() == 14; }, 2000)) << "31 s after the first";
}

TEST(DefaultTimings, ADeviceThatKeepsTalkingGetsTheCommandAgainAfterFiftyReads)
{
    struct Case
    {
        int OtherLines; ///< lines before the reply, each in a read of its own
        size_t Sends;   ///< how often the command goes out
    };
    for (const Case& talk : {Case{5, 1}, Case{40, 1}, Case{70, 2}})
    {
        SCOPED_TRACE(testing::Message() << talk.OtherLines << " lines before the reply");
        FakeDevice device;
        device.SetAnswerGap(20);
        int answered = 0;
        device.SetResponder(
            [&answered, talk](const Bytes&)
            {
                // Only the first command gets the talk; the reply ends every answer.
                std::vector<Bytes> writes(answered++ == 0 ? talk.OtherLines : 0, ToBytes("Data in 1:05\r\n"));
                writes.push_back(ToBytes("Get config S OK\r\n"));
                return writes;
            });
        CConfigProtocol link;
        ConnectOnLoopback(link, device.Port());
        uint8_t message[CommandMessageLength];
        BuildCommandMessage("get config S", message);
        uint8_t reply[ReplyBufferSize];
        EXPECT_EQ(16, link.Transact(message, CommandMessageLength, "Get config S OK", reply, ReplyBufferSize, 3));
        // The device takes the command sent again only once it has finished its answer to
        // the first: wait a little for it.
        const auto sends = [&device] { return ConfigCommandsReceived(device).size(); };
        device.WaitFor([&] { return sends() > talk.Sends; }, 300);
        EXPECT_EQ(talk.Sends, sends());
    }
}

TEST(DefaultTimings, TheLinkPausesAndWaitsForRepliesAsTheDeviceNeeds)
{
    // The device takes a command 100 ms after the exchange before it and answers within 5 s.
    const LinkTimings timings;
    EXPECT_EQ(100, timings.PauseBeforeSend);
    EXPECT_EQ(5000, timings.ReplyWait);
}
