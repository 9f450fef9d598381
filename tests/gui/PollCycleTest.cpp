// The poll cycle with a device that sends more than one read's worth of text at a time.
#include "GuiTestSupport.h"

#include "support/ConfigResponder.h"
#include "support/FakeDevice.h"
#include "support/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <wx/regex.h>

#include <cstring>

namespace
{
/// Slave 1: data in at addresses 1-2, data out at 3; slave 2: data in at 4.
DeviceConfig TwoSlaveConfig()
{
    DeviceConfig config;
    std::memset(&config, 0, sizeof config);
    config.Header.NodeCount = 1;
    NodeConfig& node = config.Nodes[0];
    node.NodeType = 4;
    node.SlaveCount = 2;
    node.SlaveId[0] = 1;
    node.SlaveId[1] = 2;
    node.InStart[0] = 0;
    node.InLength[0] = 2;
    node.OutStart[0] = 2;
    node.OutLength[0] = 1;
    node.InStart[1] = 3;
    node.InLength[1] = 1;
    return config;
}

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

std::vector<std::string> ChangeLines(wxWindow& frame)
{
    std::vector<std::string> changes;
    wxRegEx stamped("^[0-2][0-9]:[0-5][0-9]:[0-5][0-9]: (.*)$");
    for (const std::string& line : LogLines(frame))
        if (stamped.Matches(line))
            changes.push_back(stamped.GetMatch(line, 1).utf8_string());
    return changes;
}

class PollCycle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Frame->Link().SetTimings(ShortTimings());
        Device.SetResponder(ConfigResponder(TwoSlaveConfig()));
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
    Device.Send(ToBytes("Data in 1:05 2:30 4:FF\r\n"));
    Device.CloseClient();
    ASSERT_TRUE(PumpUntil([&] { return LogHasLine(*Frame, "Disconnected"); }, 5000));
    const std::vector<std::string> lines = LogLines(*Frame);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(wxRegEx(": UCE Slave 2 in > 11111111$").Matches(lines[lines.size() - 2])) << lines[lines.size() - 2];
    EXPECT_EQ("Disconnected", lines.back());
    EXPECT_EQ("", GridOf(*Frame).GetCellValue(0, 0)) << "the down edge blanks the cells after the data";
    EXPECT_EQ("UCE Slave 2", GridOf(*Frame).GetRowLabelValue(1));
}
