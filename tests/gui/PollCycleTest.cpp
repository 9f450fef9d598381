// The poll cycle with a device that sends more than one read's worth of text at a time.
#include "GuiTestSupport.h"

#include "support/ConfigResponder.h"
#include "support/FakeDevice.h"
#include "support/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <wx/regex.h>

#include <cstdio>
#include <cstring>

namespace
{
/// One read's worth of text: 33 lines of 31 characters (1,023 in all) that set every
/// address to the same value.
std::string OneReadOfValue(unsigned value)
{
    char line[32];
    std::snprintf(line, sizeof line, "Data in 1:%02X 2:%02X 3:%02X 4:%02X  \r\n", value, value, value, value);
    std::string text;
    for (int i = 0; i < 33; ++i)
        text += line;
    return text;
}

class PollCycle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Frame->Link().SetTimings(ShortTimings());
        Device.SetResponder(ConfigResponder(TwoUceSlavesConfig()));
        wxString message;
        ASSERT_TRUE(Frame->Link().ConnectTo(L"127.0.0.1", Device.Port(), message)) << message;
        ASSERT_TRUE(PumpUntil([&] { return LogHasLine(*Frame, "Configuration read"); }, 5000));
    }

    ScratchHome Home;
    OpenFrame Frame;
    FakeDevice Device;
};
} // namespace

TEST_F(PollCycle, ABurstOfSeveralReadsIsDecodedReadByRead)
{
    ASSERT_EQ(OneReadOfValue(1).size(), 1023u);
    Device.Send(ToBytes(OneReadOfValue(0x11) + OneReadOfValue(0x22) + OneReadOfValue(0x33) + OneReadOfValue(0x44)));
    ASSERT_TRUE(PumpUntil([&] { return ChangeLines(*Frame).size() >= 12; }, 5000));
    Pump(200);

    // Each read is one text: every row that changed within it gets one line with its new bits.
    std::vector<std::string> expected;
    for (const char* bits : {"00010001", "00100010", "00110011", "01000100"})
    {
        expected.push_back(std::string("UCE Slave 1 in > ") + bits + " " + bits);
        expected.push_back(std::string("UCE Slave 1 out > ") + bits);
        expected.push_back(std::string("UCE Slave 2 in > ") + bits);
    }
    EXPECT_EQ(expected, ChangeLines(*Frame));
    EXPECT_EQ("01000100 01000100", GridOf(*Frame).GetCellValue(0, 0));
    EXPECT_EQ("01000100", GridOf(*Frame).GetCellValue(1, 0));
}

TEST_F(PollCycle, DataFollowedByTheDeviceClosingIsLoggedBeforeTheDownEdge)
{
    // Once with its line end, once without: a line the device never ended is decoded when
    // the link goes down, before that is logged.
    const char* const texts[] = {"Data in 1:05 2:30 4:FF\r\n", "Data in 4:01"};
    const char* const lastChange[] = {": UCE Slave 2 in > 11111111$", ": UCE Slave 2 in > 00000001$"};
    for (int i = 0; i < 2; ++i)
    {
        if (i > 0)
        {
            wxString message;
            ASSERT_TRUE(Frame->Link().ConnectTo(L"127.0.0.1", Device.Port(), message)) << message;
            ASSERT_TRUE(PumpUntil([&] { return LogLines(*Frame).back() == "Configuration read"; }, 5000));
        }
        Device.Send(ToBytes(texts[i]));
        Device.CloseClient();
        ASSERT_TRUE(PumpUntil([&] { return LogLines(*Frame).back() == "Disconnected"; }, 5000)) << texts[i];
        const std::vector<std::string> lines = LogLines(*Frame);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_TRUE(wxRegEx(lastChange[i]).Matches(lines[lines.size() - 2])) << lines[lines.size() - 2];
        EXPECT_EQ("", GridOf(*Frame).GetCellValue(0, 0)) << "the down edge blanks the cells after the data";
        EXPECT_EQ("UCE Slave 2", GridOf(*Frame).GetRowLabelValue(1));
    }
}

TEST_F(PollCycle, ALineCutAcrossTwoWritesIsLoggedOnceWithTheValuesSent)
{
    Device.Send(ToBytes("Data in 1:05 2:3"));
    Pump(150);
    Device.Send(ToBytes("0 4:FF\r\n"));
    ASSERT_TRUE(PumpUntil([&] { return ChangeLines(*Frame).size() >= 2; }, 5000));
    Pump(700);
    const std::vector<std::string> expected = {"UCE Slave 1 in > 00110000 00000101", "UCE Slave 2 in > 11111111"};
    EXPECT_EQ(expected, ChangeLines(*Frame));
}

TEST_F(PollCycle, ALineTheDeviceNeverEndsIsLoggedWithinASecond)
{
    Device.Send(ToBytes("Data out 5:1 3:81"));
    EXPECT_TRUE(PumpUntil([&] { return !ChangeLines(*Frame).empty(); }, 1000));
    Pump(100);
    const std::vector<std::string> expected = {"UCE Slave 1 out > 10000001", "UCE Slave 2 out > 00000001"};
    EXPECT_EQ(expected, ChangeLines(*Frame));
}

namespace
{
/// How the operator moves to a second device while a line of the first is held.
struct Move
{
    const char* Name;
    bool DisconnectFirst;
};

void PrintTo(const Move& move, std::ostream* out)
{
    *out << move.Name;
}

class PollCycleSecondDevice : public PollCycle, public ::testing::WithParamInterface<Move>
{
};
} // namespace

TEST_P(PollCycleSecondDevice, ALineHeldFromTheFirstIsDecodedBeforeTheSecondsTextArrives)
{
    // The first device leaves "4:F" unended; the second's first text, "0 2:30", must not
    // make it 0xF0.
    Device.Send(ToBytes("Data in 1:05 4:F"));
    Pump(100);
    FakeDevice second;
    second.SetResponder(ConfigResponder(TwoUceSlavesConfig()));
    DialogDriver dialogs;
    if (GetParam().DisconnectFirst)
        ChooseMenu(*Frame, "Connection", "Disconnect");
    ConnectThroughDialog(*Frame, dialogs, second.Port());
    ASSERT_TRUE(PumpUntil([&] { return second.Connections() == 1 && !Frame->Link().IsBusy(); }, 5000));
    second.Send(ToBytes("0 2:30\r\n"));
    Pump(800);

    const std::vector<std::string> expected = {"UCE Slave 1 in > 00000000 00000101", "UCE Slave 2 in > 00001111"};
    EXPECT_EQ(expected, ChangeLines(*Frame));
}

INSTANTIATE_TEST_SUITE_P(Moves, PollCycleSecondDevice,
                         ::testing::Values(Move{"ConnectWhileUp", false}, Move{"DisconnectThenConnect", true}),
                         [](const ::testing::TestParamInfo<Move>& info) { return std::string(info.param.Name); });

namespace
{
/// How a held line comes to be decoded without its line end.
struct Release
{
    const char* Name;
    bool DeviceCloses;
};

void PrintTo(const Release& release, std::ostream* out)
{
    *out << release.Name;
}

class PollCycleRelease : public PollCycle, public ::testing::WithParamInterface<Release>
{
};
} // namespace

TEST_P(PollCycleRelease, AHeldLineIsDrawnInTheChosenBitOrder)
{
    ChooseRadioItem(*Frame, "View", "LSB on left");
    Device.Send(ToBytes("Data in 1:12 2:34"));
    if (GetParam().DeviceCloses)
    {
        Pump(100);
        Device.CloseClient();
    }
    ASSERT_TRUE(PumpUntil([&] { return !ChangeLines(*Frame).empty(); }, 2000));
    EXPECT_EQ(std::vector<std::string>{"UCE Slave 1 in > 01001000 00101100"}, ChangeLines(*Frame));
    if (!GetParam().DeviceCloses)
    {
        EXPECT_EQ("01001000 00101100", GridOf(*Frame).GetCellValue(0, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, PollCycleRelease,
                         ::testing::Values(Release{"HoldTime", false}, Release{"DownEdge", true}),
                         [](const ::testing::TestParamInfo<Release>& info) { return std::string(info.param.Name); });
