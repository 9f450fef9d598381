// The whole job, as the operator sees it: the real main window against the device
// simulator running as a process of its own on 127.0.0.1.
#include "GuiTestSupport.h"

#include "support/ScratchFolder.h"
#include "support/SimulatorProcess.h"

#include <gtest/gtest.h>

#include <wx/regex.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace
{
/// Two UCE slaves: slave 1 has data in at addresses 1-2 and data out at 3, slave 2 data in
/// at 4 and data out at 5 (as the device's data messages name them). The data messages
/// follow at fixed times after the configuration has been read.
const char* const TwoSlaveScenario = R"({
  "nodes": [ { "type": 4, "slaves": [
      { "id": 1, "in_start": 0, "in_length": 2, "out_start": 2, "out_length": 1 },
      { "id": 2, "in_start": 3, "in_length": 1, "out_start": 4, "out_length": 1 } ] } ],
  "pattern": "script",
  "script": [
    { "at_ms": 300,  "line": "Data in 1:05 2:30 4:FF" },
    { "at_ms": 300,  "line": "Database changed: 3:81" },
    { "at_ms": 1200, "line": "Data out 5:1 3:81" },
    { "at_ms": 2800, "line": "Data in 4:01" }
  ]
})";

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

size_t Count(const std::vector<std::string>& lines, const std::string& text)
{
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), text));
}

class EndToEnd : public ::testing::Test
{
protected:
    void SetUp() override { Dialogs.WatchLink(&Frame->Link()); }

    void ConnectThroughDialog(uint16_t port) { ::ConnectThroughDialog(*Frame, Dialogs, port); }

    ScratchHome Home;
    OpenFrame Frame;
    DialogDriver Dialogs;
};
} // namespace

TEST_F(EndToEnd, TheWholeJobAgainstTheSimulator)
{
    const ScratchFolder folder;
    const std::string wire = folder.PathOf("wire.log");
    SimulatorProcess simulator(
        {"--scenario", folder.Write("scenario.json", TwoSlaveScenario), "--close-after", "6", "--log", wire});
    ASSERT_TRUE(simulator.Started());

    // Connect through the dialog; the configuration is read and the table built.
    ConnectThroughDialog(simulator.Port());
    ASSERT_TRUE(PumpUntil([&] { return LogHasLine(*Frame, "Configuration read"); }, 10000));
    EXPECT_EQ("Connected", StatusOf(*Frame));
    wxGrid& grid = GridOf(*Frame);
    ASSERT_EQ(2, grid.GetNumberRows());
    EXPECT_EQ("UCE Slave 1", grid.GetRowLabelValue(0));
    EXPECT_EQ("UCE Slave 2", grid.GetRowLabelValue(1));

    // The data messages become change lines and cells. The first two lines go out at the
    // same moment and may arrive in one read or in two: one text logs its rows in table
    // order, two texts log the rows of each in turn. The later text logs only the row that
    // changed.
    ASSERT_TRUE(PumpUntil([&] { return ChangeLines(*Frame).size() >= 4; }, 10000));
    const std::vector<std::string> oneRead = {"UCE Slave 1 in > 00110000 00000101", "UCE Slave 1 out > 10000001",
                                              "UCE Slave 2 in > 11111111", "UCE Slave 2 out > 00000001"};
    const std::vector<std::string> twoReads = {oneRead[0], oneRead[2], oneRead[1], oneRead[3]};
    const std::vector<std::string> changes = ChangeLines(*Frame);
    const std::vector<std::string> firstChanges(changes.begin(), changes.begin() + 4);
    ASSERT_TRUE(firstChanges == oneRead || firstChanges == twoReads) << ::testing::PrintToString(firstChanges);
    EXPECT_EQ((std::vector<std::string>{"00110000 00000101", "10000001", "11111111", "00000001"}), Cells(*Frame));

    // The order of the bits follows the View menu, in the grid and in later change lines.
    ChooseRadioItem(*Frame, "View", "LSB on left");
    EXPECT_EQ((std::vector<std::string>{"10100000 00001100", "10000001", "11111111", "10000000"}), Cells(*Frame));
    ASSERT_TRUE(PumpUntil([&] { return ChangeLines(*Frame).size() >= 5; }, 10000));
    EXPECT_EQ("UCE Slave 2 in > 10000000", ChangeLines(*Frame)[4]);
    ChooseRadioItem(*Frame, "View", "LSB on right");

    // The status request goes out on its own, raw; the answer changes nothing.
    ASSERT_TRUE(PumpUntil([&] { return ReadFile(wire).find("status<0D>") != std::string::npos; }, 5000))
        << ReadFile(wire);
    EXPECT_EQ(5u, ChangeLines(*Frame).size());

    // The device closes the link: the cells go blank, the rows and labels stay.
    ASSERT_TRUE(PumpUntil([&] { return LogHasLine(*Frame, "Disconnected"); }, 10000));
    EXPECT_EQ("Disconnected", StatusOf(*Frame));
    ASSERT_EQ(2, grid.GetNumberRows());
    EXPECT_EQ("UCE Slave 2", grid.GetRowLabelValue(1));
    EXPECT_EQ((std::vector<std::string>{"", "", "", ""}), Cells(*Frame));
    // The table keeps its last values: an order change shows them again.
    ChooseRadioItem(*Frame, "View", "LSB on right");
    EXPECT_EQ((std::vector<std::string>{"00110000 00000101", "10000001", "00000001", "00000001"}), Cells(*Frame));

    // A reconnect reads the configuration again and starts from zero.
    ConnectThroughDialog(simulator.Port());
    ASSERT_TRUE(PumpUntil([&] { return Count(LogLines(*Frame), "Configuration read") == 2; }, 10000));
    EXPECT_EQ("Connected", StatusOf(*Frame));
    EXPECT_EQ(2u, Count(LogLines(*Frame), "Connected"));
    ASSERT_EQ(2, grid.GetNumberRows());
}

// Pins the operator's path against the real simulator program (not a fake device in this
// process): while the fetch waits on a device that never answers, the window dispatches
// menu commands (Help > About opens), and Disconnect ends the wait with the fetch's log
// lines. What happens to the abandoned command on the wire is LinkGuardTest's.
TEST_F(EndToEnd, ASilentDeviceLeavesTheWindowResponsiveAndDisconnectAbandonsTheFetch)
{
    SimulatorProcess simulator({"--silent"});
    ASSERT_TRUE(simulator.Started());
    int ticks = 0;
    WhenTrue about([&] { return Frame->Link().IsBusy() && LogHasLine(*Frame, "Fetching configuration..."); },
                   [&] { ChooseMenu(*Frame, "Help", "About"); });
    WhenTrue abandon([&] { return !Dialogs.MessageBoxes.empty() && ++ticks > 20; },
                     [&] { ChooseMenu(*Frame, "Connection", "Disconnect"); });
    ConnectThroughDialog(simulator.Port());
    ASSERT_TRUE(PumpUntil([&] { return LogHasLine(*Frame, "Disconnected"); }, 12000));

    ASSERT_EQ(1u, Dialogs.MessageBoxes.size());
    EXPECT_TRUE(Dialogs.MessageBoxes[0].WhileLinkBusy) << "Help > About opened while the fetch waited";
    const std::vector<std::string> lines = LogLines(*Frame);
    const std::vector<std::string> expected = {"Connected", "Fetching configuration...", "No/Unknown response",
                                               "Disconnected"};
    EXPECT_EQ(expected, std::vector<std::string>(lines.begin() + 2, lines.end()));
    EXPECT_EQ("Disconnected", StatusOf(*Frame));
}

// A device that leaves its messages unterminated, as the worked example's last line is: two
// messages 200 ms apart, each in a segment of its own. The second one's keyword ends the
// first; the second is decoded when nothing follows it. Never a value the device did not
// send (joined, "3:81Data" would read as 0xDA).
TEST_F(EndToEnd, UnterminatedMessagesFromTheDeviceLogExactlyWhatItSent)
{
    const ScratchFolder folder;
    const char* const scenario = R"({
      "nodes": [ { "type": 4, "slaves": [
          { "id": 1, "in_start": 0, "in_length": 2, "out_start": 2, "out_length": 1 },
          { "id": 2, "in_start": 3, "in_length": 1, "out_start": 4, "out_length": 1 } ] } ],
      "pattern": "script",
      "script": [ { "at_ms": 300, "line": "Data out 5:1 3:81" },
                  { "at_ms": 500, "line": "Data in 1:05 2:30 4:FF" } ]
    })";
    SimulatorProcess simulator({"--scenario", folder.Write("scenario.json", scenario), "--unterminated"});
    ASSERT_TRUE(simulator.Started());

    ConnectThroughDialog(simulator.Port());
    ASSERT_TRUE(PumpUntil([&] { return ChangeLines(*Frame).size() >= 4; }, 10000));
    Pump(700);
    const std::vector<std::string> expected = {"UCE Slave 1 out > 10000001", "UCE Slave 2 out > 00000001",
                                               "UCE Slave 1 in > 00110000 00000101", "UCE Slave 2 in > 11111111"};
    EXPECT_EQ(expected, ChangeLines(*Frame));
    EXPECT_EQ((std::vector<std::string>{"00110000 00000101", "10000001", "11111111", "00000001"}), Cells(*Frame));
}
