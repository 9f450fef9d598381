// The link's part of a poll tick: text read within the tick's budget and decoded as it
// arrives, held lines released in the chosen bit order, the edge reported with its word
// alone. Against a scripted device on loopback.
#include "database/LinkReading.h"
#include "link/ConfigCommands.h"
#include "support/ConfigResponder.h"
#include "support/FakeDevice.h"
#include "support/LinkTestSupport.h"

#include "TableTestSupport.h"

#include <gtest/gtest.h>

#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace
{
/// What one tick took from the link, as the window shows it.
struct TickReading
{
    PollResult Result = PollIdle;
    wxString Message;
    wxString ChangeLines; ///< each text's change lines, in order
};

/// One tick of the link's reading, its changes rendered as the window logs them.
TickReading ReadTick(CConfigProtocol& link, ReceivedTextDecoder& decoder, IoDatabase& table, bool lsbOnLeft,
                     LinkReadingHooks hooks = {})
{
    TickReading reading;
    hooks.Changed = [&](const TableChanges& changes, const ReadingTime& at)
    { reading.ChangeLines += ChangeLines(table, changes, lsbOnLeft, TimeOfDayText(at.Wall)); };
    reading.Result = ReadLinkForTick(link, decoder, table, hooks, reading.Message);
    return reading;
}

class LinkTick : public ::testing::Test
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

    TickReading Tick(bool lsbOnLeft = false) { return ReadTick(Link, Decoder, *Table, lsbOnLeft); }

    /// Ticks every 50 ms, as the window's timer does, until a tick logs change lines or
    /// reports an edge; at most `ms`.
    TickReading TickUntilNews(int ms, bool lsbOnLeft = false)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        TickReading reading;
        while (std::chrono::steady_clock::now() < end)
        {
            reading = Tick(lsbOnLeft);
            if (!reading.ChangeLines.empty() || reading.Result != PollIdle)
                break;
            wxMilliSleep(50);
        }
        return reading;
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

    FakeDevice Device;
    CConfigProtocol Link;
    ReceivedTextDecoder Decoder;
    std::unique_ptr<IoDatabase> Table =
        TableOf({{"UCE Slave 1", 0, 2, 2, 1}, {"UCE Slave 2", 3, 1, 4, 1}}); // the worked example's rows
};
} // namespace

TEST_F(LinkTick, ATickGoesOnReadingWhileTextIsWaiting)
{
    // About 21 KB waiting: twenty-odd reads of 1,023 bytes, each text decoded on its own
    // and logged with one change line.
    std::string burst;
    int last = 0;
    for (int i = 0; burst.size() < 21 * 1023; ++i)
    {
        last = i % 256;
        burst += std::string(wxString::Format("Data in 1:%02X\r\n", last).utf8_str());
    }
    Device.Send(ToBytes(burst));
    wxMilliSleep(300); // on loopback, all of it is waiting by now

    const TickReading first = Tick();
    const std::string lines = Utf8(first.ChangeLines);
    EXPECT_GE(std::count(lines.begin(), lines.end(), '\n'), 2) << "one read per tick cannot keep up with a burst";
    // How many reads fit the budget depends on the machine; the following ticks take the rest.
    for (int tick = 0; tick < 100 && Table->Rows[0].DataIn[0] != last; ++tick)
        Tick();
    EXPECT_EQ(last, Table->Rows[0].DataIn[0]) << "the end of the burst was lost";
}

TEST_F(LinkTick, AFloodingDeviceGetsNoMoreThanTheTicksDataBudget)
{
    // About 60 reads' worth waiting. The tick's steady clock moves on a millisecond at every
    // reading, so a tick that went on reading past its budget would take all of it.
    std::string burst;
    while (burst.size() < 60 * 1023)
        burst += "Data in 1:" + std::to_string(burst.size() % 10) + "\r\n";
    Device.Send(ToBytes(burst));
    wxMilliSleep(300);

    int readings = 0;
    const auto start = std::chrono::steady_clock::now();
    LinkReadingHooks clock;
    clock.Now = [&] {
        return ReadingTime{std::chrono::system_clock::now(), start + std::chrono::milliseconds(++readings)};
    };
    const std::string lines = Utf8(ReadTick(Link, Decoder, *Table, false, clock).ChangeLines);
    EXPECT_GE(std::count(lines.begin(), lines.end(), '\n'), 2) << "the tick read on while text was waiting";
    EXPECT_LE(readings, 30) << "a tick reads for about 20 ms and leaves the rest to the next";
    wxString rest;
    EXPECT_EQ(PollData, Link.Poll(rest)) << "text is still waiting";
}

TEST_F(LinkTick, TheDownEdgeAfterDataInTheSameTickIsReportedWithItsWordAlone)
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

class LinkTickRelease : public LinkTick, public ::testing::WithParamInterface<Release>
{
};
} // namespace

TEST_P(LinkTickRelease, AReleasedLineFollowsTheBitOrderOfTheView)
{
    Device.Send(ToBytes("Data in 1:12 2:34"));
    ASSERT_EQ("", Utf8(TickUntilNews(300, true).ChangeLines)) << "held for the rest of the line";
    if (GetParam().CloseTheLink)
    {
        wxString ignored;
        Link.Disconnect(ignored);
    }
    const TickReading reading = TickUntilNews(2000, true);
    EXPECT_EQ("UCE Slave 1 in > 01001000 00101100\n", Unstamped(reading.ChangeLines)) << "LSB on the left";
}

INSTANTIATE_TEST_SUITE_P(Ways, LinkTickRelease,
                         ::testing::Values(Release{"HoldTime", false}, Release{"DownEdge", true}),
                         [](const ::testing::TestParamInfo<Release>& info) { return std::string(info.param.Name); });
