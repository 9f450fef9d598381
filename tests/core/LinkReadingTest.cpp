// The link's part of a poll tick: text read within the tick's budget and decoded as it
// arrives, held lines released in the chosen bit order, the edge reported with its word
// alone. Against a scripted device on loopback. The tick's clock is moved by hand, and a
// test that sends first waits until the device's bytes wait at the link: what a tick reads
// depends on the program alone, not on how busy the machine is.
#include "database/LinkReading.h"
#include "link/ConfigCommands.h"
#include "support/ConfigResponder.h"
#include "support/FakeDevice.h"
#include "support/LinkTestSupport.h"

#include "TableTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace
{
/// What one tick took from the link, as the window shows it.
struct TickReading
{
    PollResult Result = PollIdle;
    wxString Message;
    wxString ChangeLines;            ///< each text's change lines, in order
    std::vector<size_t> TextLengths; ///< the length of each text read, in order
};

/// One tick of the link's reading, its changes rendered as the window logs them.
TickReading ReadTick(CConfigProtocol& link, ReceivedTextDecoder& decoder, IoDatabase& table, bool lsbOnLeft,
                     LinkReadingHooks hooks)
{
    TickReading reading;
    const auto received = hooks.Received;
    hooks.Received = [&reading, received](const wxString& text, const ReadingTime& at)
    {
        reading.TextLengths.push_back(text.length());
        received(text, at);
    };
    hooks.Changed = [&](const TableChanges& changes, const ReadingTime& at)
    { reading.ChangeLines += ChangeLines(table, changes, lsbOnLeft, TimeOfDayText(at.Wall)); };
    reading.Result = ReadLinkForTick(link, decoder, table, hooks, reading.Message);
    return reading;
}

class LinkReading : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Link.SetTimings(ShortTimings());
        // Time stands still for the status schedule: no request goes out.
        Link.SetClock([] { return std::chrono::steady_clock::time_point(std::chrono::hours(1000)); });
        ConnectOnLoopback(Link, Device.Port());
        ASSERT_EQ(PollConnected, Tick().Result);
    }

    /// One tick at the time of the tick's clock. Reading takes time: each text read moves
    /// the clock on by ReadTime.
    TickReading Tick(bool lsbOnLeft = false)
    {
        LinkReadingHooks hooks;
        hooks.Now = [this] { return ReadingTime{Wall, Now}; };
        hooks.Received = [this](const wxString&, const ReadingTime&) { Now += ReadTime; };
        return ReadTick(Link, Decoder, *Table, lsbOnLeft, hooks);
    }

    /// The change lines without their time stamps.
    static std::string Unstamped(const wxString& lines)
    {
        std::string text = Utf8(lines);
        for (size_t at = 0; (at = text.find(": UCE", at)) != std::string::npos;)
        {
            const size_t lineStart = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
            text.erase(lineStart, at + 2 - lineStart);
            at = lineStart;
        }
        return text;
    }

    static size_t LineCount(const wxString& lines)
    {
        const std::string text = Utf8(lines);
        return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    }

    /// The tick's clock: its steady time, moved by hand and by reading, and the calendar
    /// time the change lines are stamped with.
    std::chrono::steady_clock::time_point Now{std::chrono::hours(1000)};
    const std::chrono::system_clock::time_point Wall = std::chrono::system_clock::now();
    static constexpr std::chrono::milliseconds ReadTime{1};

    FakeDevice Device;
    CConfigProtocol Link;
    ReceivedTextDecoder Decoder;
    std::unique_ptr<IoDatabase> Table =
        TableOf({{"UCE Slave 1", 0, 2, 2, 1}, {"UCE Slave 2", 3, 1, 4, 1}}); // the worked example's rows
};

/// The bytes of one read of the link.
constexpr size_t ReadLength = 1023;
} // namespace

TEST_F(LinkReading, ATickGoesOnReadingWhileTextIsWaiting)
{
    // About 21 KB waiting: twenty-odd reads of 1,023 bytes, each text decoded on its own
    // and logged with one change line.
    std::string burst;
    int last = 0;
    for (int i = 0; burst.size() < 21 * ReadLength; ++i)
    {
        last = i % 256;
        burst += std::string(wxString::Format("Data in 1:%02X\r\n", last).utf8_str());
    }
    Device.Send(ToBytes(burst));
    ASSERT_TRUE(WaitUntilBytesWait(Link, burst.size()));

    EXPECT_GE(LineCount(Tick().ChangeLines), 2u) << "one read per tick cannot keep up with a burst";
    // The budget ends the tick before the burst ends; the following ticks take the rest.
    for (int tick = 0; tick < 100 && Table->Rows[0].DataIn[0] != last; ++tick)
        Tick();
    EXPECT_EQ(last, Table->Rows[0].DataIn[0]) << "the end of the burst was lost";
}

TEST_F(LinkReading, AFloodingDeviceGetsNoMoreThanTheTicksDataBudget)
{
    // About 60 reads' worth sent, more than a tick's budget of it waiting. With a
    // millisecond a read, the tick reads at 0 to 19 ms of its clock: the read that would
    // begin at 20 ms is past its budget and left to the next tick.
    std::string burst;
    while (burst.size() < 60 * ReadLength)
        burst += "Data in 1:" + std::to_string(burst.size() % 10) + "\r\n";
    Device.Send(ToBytes(burst));
    ASSERT_TRUE(WaitUntilBytesWait(Link, 30 * ReadLength));

    const TickReading reading = Tick();
    EXPECT_GE(LineCount(reading.ChangeLines), 2u) << "the tick read on while text was waiting";
    const size_t reads = TickDataBudget / ReadTime;
    EXPECT_EQ(std::vector<size_t>(reads, ReadLength), reading.TextLengths) << "a tick reads for 20 ms of its clock";
    wxString rest;
    EXPECT_EQ(PollData, Link.Poll(rest)) << "text is still waiting";
}

TEST_F(LinkReading, TheDownEdgeAfterDataInTheSameTickIsReportedWithItsWordAlone)
{
    // The device starts its data right behind its reply, then the link goes down: the data
    // and the edge come in one tick.
    Device.SetResponder([](const Bytes&)
                        { return std::vector<Bytes>{ToBytes("Get config S OK\r\nData in 4:FF\r\n")}; });
    uint8_t message[CommandMessageLength];
    BuildCommandMessage("get config S", message);
    uint8_t reply[ReplyBufferSize];
    ASSERT_EQ(16, Link.Transact(message, CommandMessageLength, "Get config S OK", reply, ReplyBufferSize, 1));
    wxString ignored;
    Link.Disconnect(ignored);

    const TickReading reading = Tick();
    EXPECT_EQ(PollDisconnected, reading.Result);
    EXPECT_EQ("Disconnected", reading.Message);
    EXPECT_EQ("UCE Slave 2 in > 11111111\n", Unstamped(reading.ChangeLines));
}

namespace
{
/// How a held line comes to be decoded without its line end.
struct Release
{
    const char* Name;
    bool CloseTheLink;
};

void PrintTo(const Release& release, std::ostream* out)
{
    *out << release.Name;
}

class LinkReadingRelease : public LinkReading, public ::testing::WithParamInterface<Release>
{
};
} // namespace

TEST_P(LinkReadingRelease, AReleasedLineFollowsTheBitOrderOfTheView)
{
    const std::string line = "Data in 1:12 2:34";
    Device.Send(ToBytes(line));
    ASSERT_TRUE(WaitUntilBytesWait(Link, line.size()));
    ASSERT_EQ("", Utf8(Tick(true).ChangeLines)) << "held for the rest of the line";
    if (GetParam().CloseTheLink)
    {
        wxString ignored;
        Link.Disconnect(ignored);
    }
    else
    {
        Now += ReceivedTextDecoder::HoldTime;
    }
    const TickReading reading = Tick(true);
    EXPECT_EQ("UCE Slave 1 in > 01001000 00101100\n", Unstamped(reading.ChangeLines)) << "LSB on the left";
}

INSTANTIATE_TEST_SUITE_P(Ways, LinkReadingRelease,
                         ::testing::Values(Release{"HoldTime", false}, Release{"DownEdge", true}),
                         [](const ::testing::TestParamInfo<Release>& info) { return std::string(info.param.Name); });
