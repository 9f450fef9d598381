// The link's state, edges, received text and status requests, against a fake device on
// loopback. No event loop runs here: the socket waits use the system's select.
#include "link/CConfigProtocol.h"
#include "support/FakeDevice.h"
#include "support/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <wx/stopwatch.h>

#include <chrono>

namespace
{
/// How long a test waits before it takes "the device received nothing" as true: the fake
/// device receives on a thread of its own, so a request the step just sent may not have
/// arrived yet when the step returns.
constexpr int QuietMs = 200;

class LinkState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Link.SetTimings(ShortTimings());
        Link.SetClock([this] { return Now; });
    }

    void ConnectAndSeeTheUpEdge()
    {
        ConnectOnLoopback(Link, Device.Port());
        wxString text;
        ASSERT_EQ(PollConnected, Link.Poll(text));
        ASSERT_EQ("Connected", text);
    }

    /// True when the device receives no more than `count` bytes within QuietMs.
    bool DeviceStaysAt(size_t count)
    {
        return !Device.WaitFor([&] { return Device.Received().size() > count; }, QuietMs);
    }

    FakeDevice Device;
    CConfigProtocol Link;
    std::chrono::steady_clock::time_point Now{std::chrono::hours(1000)};
};
} // namespace

TEST_F(LinkState, UpEdgeIsReportedOnceAndSendsNothing)
{
    ConnectAndSeeTheUpEdge();
    wxString text;
    EXPECT_EQ(PollIdle, Link.Poll(text));
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(DeviceStaysAt(0));
}

TEST_F(LinkState, ReceivedTextIsHandedOverOneCharacterPerByte)
{
    ConnectAndSeeTheUpEdge();
    Device.Send({'D', 'a', 't', 'a', ' ', 'i', 'n', ' ', '1', ':', '0', '5', 0xB5, '\r', '\n'});
    wxString text;
    ASSERT_EQ(PollData, PollUntilNews(Link, text));
    EXPECT_EQ(wxString("Data in 1:05") + wxUniChar(0xB5) + "\r\n", text);
}

TEST_F(LinkState, LongInputArrivesInPiecesOfAtMost1023Characters)
{
    ConnectAndSeeTheUpEdge();
    std::string sent;
    for (int i = 0; i < 1500; ++i)
        sent += static_cast<char>('a' + i % 26);
    Device.Send(ToBytes(sent));

    wxString received;
    int pieces = 0;
    while (received.length() < sent.size())
    {
        wxString text;
        ASSERT_EQ(PollData, PollUntilNews(Link, text)) << "after " << received.length() << " characters";
        EXPECT_LE(text.length(), 1023u);
        received += text;
        ++pieces;
    }
    EXPECT_EQ(wxString(sent), received);
    EXPECT_GE(pieces, 2);
}

TEST_F(LinkState, NulBytesAreHandedOnWithTheRestOfTheRead)
{
    ConnectAndSeeTheUpEdge();
    const Bytes sent = {0, 'a', 'b', 'c', 0, 0, 'd', 'e', 'f', 0};
    Device.Send(sent);
    wxString text;
    ASSERT_EQ(PollData, PollUntilNews(Link, text));
    ASSERT_EQ(sent.size(), text.length()) << "each NUL ends a text for the decoder to see";
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sent[i], static_cast<uint8_t>(text[i])) << "character " << i;
    EXPECT_EQ(PollIdle, PollUntilNews(Link, text, 200));
}

TEST_F(LinkState, PeerCloseGivesExactlyOneDownEdge)
{
    ConnectAndSeeTheUpEdge();
    Device.CloseClient();
    wxString text;
    ASSERT_EQ(PollDisconnected, PollUntilNews(Link, text));
    EXPECT_EQ("Disconnected", text);
    EXPECT_FALSE(Link.IsConnected());
    EXPECT_EQ(PollIdle, PollUntilNews(Link, text, 200));
}

TEST_F(LinkState, DisconnectReportsTheDownEdgeAtTheNextStep)
{
    ConnectAndSeeTheUpEdge();
    wxString message;
    EXPECT_TRUE(Link.Disconnect(message));
    EXPECT_TRUE(message.empty());
    wxString text;
    EXPECT_EQ(PollDisconnected, Link.Poll(text));
    EXPECT_EQ("Disconnected", text);

    // Disconnect on a link that is already down: true, nothing reported.
    EXPECT_TRUE(Link.Disconnect(message));
    EXPECT_TRUE(message.empty());
    text.clear();
    EXPECT_EQ(PollIdle, Link.Poll(text));
}

TEST_F(LinkState, RefusedConnectFailsAfterTheRetryWithTheSixteenBitPort)
{
    const uint16_t port = Device.Port();
    Device.StopListening();
    wxString message = "kept: ";
    const wxMilliClock_t start = wxGetLocalTimeMillis();
    EXPECT_FALSE(Link.ConnectTo(L"127.0.0.1", port, message));
    // The second attempt comes after the retry pause.
    EXPECT_GE(wxGetLocalTimeMillis() - start, ShortTimings().ConnectRetryPause);
    EXPECT_EQ(wxString::Format("kept: Failed to connect to 127.0.0.1:%d.", port), message);
    EXPECT_FALSE(Link.IsConnected());
    wxString text;
    EXPECT_EQ(PollIdle, Link.Poll(text));
}

TEST_F(LinkState, EmptyOrNullHostFailsWithItsTextAfterTheRetryWithoutConnecting)
{
    // A device listens on this machine: an empty address must not reach it as 0.0.0.0.
    for (const wchar_t* host : {static_cast<const wchar_t*>(nullptr), L""})
    {
        wxString message;
        const wxMilliClock_t start = wxGetLocalTimeMillis();
        EXPECT_FALSE(Link.ConnectTo(host, Device.Port(), message));
        EXPECT_GE(wxGetLocalTimeMillis() - start, ShortTimings().ConnectRetryPause) << "the retry pause is kept";
        EXPECT_EQ(wxString::Format("Failed to connect to :%d.", Device.Port()), message);
        EXPECT_FALSE(Link.IsConnected());
    }
    EXPECT_FALSE(Device.WaitFor([&] { return Device.Connections() > 0; }, QuietMs)) << "nothing reached the device";
}

TEST_F(LinkState, ConnectWhileUpReconnectsWithoutEdges)
{
    ConnectAndSeeTheUpEdge();
    ConnectOnLoopback(Link, Device.Port());
    ASSERT_TRUE(Device.WaitFor([&] { return Device.Connections() == 2; }, 2000));
    wxString text;
    EXPECT_EQ(PollIdle, Link.Poll(text));
}

TEST_F(LinkState, StatusRequestGoesOutRawOnItsSchedule)
{
    // The schedule reads its clock in whole seconds, and its due test is strict.
    const Bytes status = {0x73, 0x74, 0x61, 0x74, 0x75, 0x73, 0x0D};
    Now += std::chrono::milliseconds(400);
    ConnectAndSeeTheUpEdge(); // in second T, 400 ms into it
    wxString text;

    Now += std::chrono::milliseconds(599);
    Link.Poll(text);
    EXPECT_TRUE(DeviceStaysAt(0)) << "not within the second of the up edge";

    Now += std::chrono::milliseconds(1);
    Link.Poll(text);
    ASSERT_TRUE(Device.WaitFor([&] { return Device.Received().size() == 7; }, 2000)) << "at T + 1 s";
    EXPECT_EQ(status, Device.Received());

    Now += std::chrono::milliseconds(30999);
    Link.Poll(text);
    EXPECT_TRUE(DeviceStaysAt(7)) << "not within 31 seconds of the second it went out in";
    Now += std::chrono::milliseconds(1);
    Link.Poll(text);
    ASSERT_TRUE(Device.WaitFor([&] { return Device.Received().size() == 14; }, 2000)) << "at T + 32 s";
    const Bytes received = Device.Received();
    EXPECT_EQ(Bytes(received.begin() + 7, received.end()), status);
}

TEST_F(LinkState, NextUpEdgeSchedulesTheStatusAfresh)
{
    ConnectAndSeeTheUpEdge();
    wxString text;
    Link.Disconnect(text);
    ASSERT_EQ(PollDisconnected, Link.Poll(text));

    Now += std::chrono::hours(1);
    ConnectAndSeeTheUpEdge();
    Link.Poll(text);
    EXPECT_TRUE(DeviceStaysAt(0)) << "the edge step and the step right after it send nothing";
}
