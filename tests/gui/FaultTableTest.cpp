// The faults the monitor survives, end to end: the real main window against the device
// simulator in a process of its own on 127.0.0.1, one row per fault, with the link's
// default timings. Every row checks what the operator sees (the log lines, the status bar,
// the grid), that nothing the device sent was lost or misread (the grid against the device's
// own data from the simulator's wire log, the change lines against those of the run without
// a fault), what went over the wire, and that the monitor is still running and responsive
// with no more memory than the row's log lines and table explain.
#include "BenchScenario.h"
#include "GuiTestSupport.h"
#include "HeapInUse.h"

#include "support/ScratchFolder.h"
#include "support/SimWireLog.h"
#include "support/SimulatorProcess.h"

#include <gtest/gtest.h>

#include <wx/regex.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

namespace
{
/// One node of four UCE slaves; slave 3 has a data-in window of 22 bytes, so that its data
/// line (139 characters) is longer than a 120-byte piece. The last two lines go out
/// together, so that one read holds a line behind another (and behind the garbage line that
/// follows each data message with --garbage). Every script line changes rows after those of
/// the line before it, so the change lines are the same however the lines are grouped into
/// reads (a flood sends them all at once).
BenchScenario ScriptedBench()
{
    BenchScenario bench;
    bench.Nodes = {{4, "UCE Slave", {{1, 0, 2, 2, 1}, {2, 3, 1, 4, 1}, {3, 10, 22, 40, 1}, {4, 50, 1, 51, 2}}}};
    bench.Script = {
        {200, "Data in 1:05 2:30", {"UCE Slave 1 in > 00110000 00000101"}},
        {500,
         "Database changed: 3:81 4:FF 5:7E",
         {"UCE Slave 1 out > 10000001", "UCE Slave 2 in > 11111111", "UCE Slave 2 out > 01111110"}},
        {800,
         "Data in 11:01 12:02 13:03 14:04 15:05 16:06 17:07 18:08 19:09 20:0A 21:0B 22:0C 23:0D 24:0E 25:0F "
         "26:10 27:11 28:12 29:13 30:14 31:15 32:16",
         {"UCE Slave 3 in > 00010110 00010101 00010100 00010011 00010010 00010001 00010000 00001111 "
          "00001110 00001101 00001100 00001011 00001010 00001001 00001000 00000111 00000110 00000101 "
          "00000100 00000011 00000010 00000001"}},
        {1100, "Data out 41:3C", {"UCE Slave 3 out > 00111100"}},
        {1100,
         "Database changed: 51:5A 52:A5 53:0F",
         {"UCE Slave 4 in > 01011010", "UCE Slave 4 out > 00001111 10100101"}},
    };
    return bench;
}

/// The largest table: six nodes of 50 slaves (300 rows), each slave one byte that shows in
/// both its data-in and its data-out cell, and one set bit walking through them, a bit
/// position every 2 ms.
BenchScenario WalkingBitFullTable()
{
    const std::pair<int, const char*> types[] = {{2, "IO Master"}, {3, "UCE Master"},    {4, "UCE Slave"},
                                                 {6, "S2 Slave"},  {8, "Genisys Slave"}, {10, "Host Slave"}};
    BenchScenario bench;
    bench.Pattern = "walking-bit";
    bench.RateMs = 2;
    int address = 0;
    for (const auto& [type, label] : types)
    {
        BenchScenario::Node node{type, label, {}};
        for (int id = 1; id <= 50; ++id, ++address)
            node.Slaves.push_back({id, address, 1, address, 1});
        bench.Nodes.push_back(node);
    }
    return bench;
}

/// How a row ends.
enum class Ending
{
    Data,    ///< the configuration is read and the data arrive; the link stays up
    Refused, ///< the fetch ends with a reason in the log, then the link is closed
    Closed,  ///< the configuration is read, data arrive, then the device closes the link
};

/// What the configuration commands on the wire must show.
enum class Sends
{
    Once,        ///< these commands, each once, in this order
    Prefix,      ///< the first of these commands, each once (the device went away)
    FirstResent, ///< these commands in this order; the first sent twice, none more than twice
};

struct FaultRow
{
    const char* Name;
    const char* Flags; ///< the simulator's fault flags, separated by blanks
    Ending End;
    std::string Commands; ///< the configuration steps expected on the wire
    Sends Check;
    std::string Reason = ""; ///< Refused: the line the fetch ends with
    int TimeoutMs = 10000;
    bool FullTable = false;
};

void PrintTo(const FaultRow& row, std::ostream* out)
{
    *out << row.Name;
}

const char* const Fetching = "Fetching configuration...";

const FaultRow Rows[] = {
    {"NoFault", "", Ending::Data, "S01ED", Sends::Once},
    {"Pieces1ByteNoGap", "--split-bytes 1 --split-gap 0", Ending::Data, "S01ED", Sends::Once},
    {"Pieces7Bytes90msApart", "--split-bytes 7 --split-gap 90", Ending::Data, "S01ED", Sends::Once, "", 40000},
    {"Pieces120Bytes90msApart", "--split-bytes 120 --split-gap 90", Ending::Data, "S01ED", Sends::Once, "", 15000},
    {"SplitInTwo", "--split", Ending::Data, "S01ED", Sends::Once},
    {"Garbage", "--garbage", Ending::Data, "S01ED", Sends::Once},
    {"Flood", "--flood", Ending::Data, "S01ED", Sends::Once},
    {"ReplyDelay4500ms", "--reply-delay 4500", Ending::Data, "S01ED", Sends::Once, "", 45000},
    {"ReplyDelay6000ms", "--reply-delay 6000", Ending::Data, "S01ED", Sends::FirstResent, "", 60000},
    {"CloseDuringFetch", "--close-after 0.5", Ending::Refused, "S01ED", Sends::Prefix, "No/Unknown response"},
    {"CloseDuringData", "--close-after 1.75", Ending::Closed, "S01ED", Sends::Once},
    {"ErrorAtS", "--error-at S", Ending::Refused, "S", Sends::Once, "Error: simulated fault at get config S"},
    {"ErrorAtHeader", "--error-at 0", Ending::Refused, "S0", Sends::Once, "Error: simulated fault at get config 0"},
    {"ErrorAtNode", "--error-at 1", Ending::Refused, "S01", Sends::Once, "Error: simulated fault at get config 1"},
    {"ErrorAtE", "--error-at E", Ending::Refused, "S01E", Sends::Once, "Error: simulated fault at get config E"},
    {"ErrorAtD", "--error-at D", Ending::Refused, "S01ED", Sends::Once, "Error: simulated fault at get config D"},
    {"UnknownAtS", "--unknown-at S", Ending::Refused, "S", Sends::Once, "Unknown command"},
    {"UnknownAtHeader", "--unknown-at 0", Ending::Refused, "S0", Sends::Once, "Unknown command"},
    {"UnknownAtNode", "--unknown-at 1", Ending::Refused, "S01", Sends::Once, "Unknown command"},
    {"UnknownAtE", "--unknown-at E", Ending::Refused, "S01E", Sends::Once, "Unknown command"},
    {"UnknownAtD", "--unknown-at D", Ending::Refused, "S01ED", Sends::Once, "Unknown command"},
    {"Silent", "--silent", Ending::Refused, "SSS", Sends::Once, "No/Unknown response", 25000},
    {"FullTableWalkingBit", "--close-after 4", Ending::Closed, "S0123456ED", Sends::Once, "", 15000, true},
};

/// The log lines the row added after the two start-up lines, change lines without their
/// time stamps.
std::vector<std::string> RowLog(wxWindow& frame)
{
    wxRegEx stamped("^[0-2][0-9]:[0-5][0-9]:[0-5][0-9]: (.* > .*)$");
    std::vector<std::string> lines = LogLines(frame);
    lines.erase(lines.begin(), lines.begin() + std::min<size_t>(2, lines.size()));
    for (std::string& line : lines)
        if (stamped.Matches(line))
            line = stamped.GetMatch(line, 1).utf8_string();
    return lines;
}

std::vector<std::string> Labels(wxWindow& frame)
{
    wxGrid& grid = GridOf(frame);
    std::vector<std::string> labels;
    for (int row = 0; row < grid.GetNumberRows(); ++row)
        labels.push_back(grid.GetRowLabelValue(row).utf8_string());
    return labels;
}

/// The log a row should leave: the edge and fetch lines around the change lines.
std::vector<std::string> ExpectedLog(const FaultRow& row, const std::vector<std::string>& changeLines)
{
    if (row.End == Ending::Refused)
        return {"Connected", Fetching, row.Reason, "Disconnected"};
    std::vector<std::string> log = {"Connected", Fetching, "Configuration read"};
    log.insert(log.end(), changeLines.begin(), changeLines.end());
    if (row.End == Ending::Closed)
        log.push_back("Disconnected");
    return log;
}

/// The change lines of the script lines the device sent, in order: the script is sent in
/// order, so that is those of its first lines up to the first one not on the wire.
std::vector<std::string> ChangeLinesOfSentScript(const BenchScenario& bench, const SimWireLog& wire)
{
    const std::vector<std::string> sent = wire.DataMessages();
    std::vector<std::string> lines;
    for (const BenchScenario::ScriptLine& line : bench.Script)
    {
        if (std::find(sent.begin(), sent.end(), line.Text) == sent.end())
            break;
        lines.insert(lines.end(), line.ChangeLines.begin(), line.ChangeLines.end());
    }
    return lines;
}

/// The configuration commands on the wire against the row's expectation, and the pauses
/// between them: each command waits 100 ms after the exchange before it, and a command is
/// sent again only when its 5 s reply wait has run out.
void CheckCommands(const FaultRow& row, const SimWireLog& wire)
{
    const std::vector<SimWireLog::Line> commands = wire.ConfigCommands();
    std::string sent;
    for (const SimWireLog::Line& command : commands)
        sent += command.Text;
    switch (row.Check)
    {
    case Sends::Once: EXPECT_EQ(row.Commands, sent); break;
    case Sends::Prefix:
        EXPECT_FALSE(sent.empty());
        EXPECT_EQ(row.Commands.substr(0, sent.size()), sent);
        break;
    case Sends::FirstResent:
    {
        ASSERT_GE(sent.size(), 2u) << sent;
        EXPECT_EQ(sent[0], sent[1]) << "the first command goes out again after its reply wait: " << sent;
        std::string distinct;
        for (size_t i = 0; i < sent.size(); ++i)
        {
            if (i == 0 || sent[i] != sent[i - 1])
                distinct += sent[i];
            EXPECT_FALSE(i >= 2 && sent[i] == sent[i - 1] && sent[i] == sent[i - 2]) << "sent three times: " << sent;
        }
        EXPECT_EQ(row.Commands, distinct);
        break;
    }
    }
    for (size_t i = 1; i < commands.size(); ++i)
    {
        const long gap = commands[i].AtMs - commands[i - 1].AtMs;
        // The wire log's times are whole milliseconds: a few of slack.
        EXPECT_GE(gap, 105) << "between command " << i << " and the one before it: " << sent;
        if (commands[i].Text == commands[i - 1].Text)
        {
            EXPECT_GE(gap, 4900) << "a command is sent again only after its 5 s reply wait: " << sent;
            EXPECT_LE(gap, 6000) << "a command is sent again once its 5 s reply wait has run out: " << sent;
        }
    }
}

/// The change lines of a walking bit: every value has at most one bit set, and the set bit
/// only moves on. Returns how many rows the bit went through.
int CheckWalkingBit(const BenchScenario& bench, const std::vector<std::string>& changeLines)
{
    std::map<std::string, int> rowOf;
    const std::vector<std::string> labels = bench.Labels();
    for (size_t i = 0; i < labels.size(); ++i)
        rowOf[labels[i]] = static_cast<int>(i);
    long lastPosition = -1;
    std::map<int, bool> rowsLit;
    for (const std::string& line : changeLines)
    {
        const size_t arrow = line.find(" > ");
        const size_t direction = line.rfind(' ', arrow - 1);
        const std::string label = line.substr(0, direction);
        const std::string bits = line.substr(arrow + 3);
        EXPECT_EQ(1u, rowOf.count(label)) << line;
        EXPECT_EQ(8u, bits.size()) << line;
        EXPECT_LE(std::count(bits.begin(), bits.end(), '1'), 1) << line;
        const size_t one = bits.find('1');
        if (one == std::string::npos || rowOf.count(label) == 0)
            continue;
        const long position = rowOf[label] * 8L + static_cast<long>(7 - one);
        EXPECT_GE(position, lastPosition) << "the bit walked back: " << line;
        lastPosition = position;
        rowsLit[rowOf[label]] = true;
    }
    return static_cast<int>(rowsLit.size());
}

std::string RowName(const ::testing::TestParamInfo<FaultRow>& info)
{
    return info.param.Name;
}

class FaultTable : public ::testing::TestWithParam<FaultRow>
{
protected:
    void SetUp() override { Dialogs.WatchLink(&Frame->Link()); }

    ScratchHome Home;
    OpenFrame Frame;
    DialogDriver Dialogs;
};
} // namespace

TEST_P(FaultTable, TheMonitorSurvives)
{
    const FaultRow& row = GetParam();
    const BenchScenario bench = row.FullTable ? WalkingBitFullTable() : ScriptedBench();
    const ScratchFolder files;
    const std::string wirePath = files.PathOf("wire.log");
    std::vector<std::string> arguments = {"--scenario", files.Write("scenario.json", bench.Json()), "--log", wirePath};
    std::istringstream flags(row.Flags);
    for (std::string flag; flags >> flag;)
        arguments.push_back(flag);
    SimulatorProcess simulator(arguments);
    ASSERT_TRUE(simulator.Started());

    Pump(100);
    const std::optional<size_t> heapBefore = HeapInUse();
    const long logBefore = LogOf(*Frame).GetLastPosition();

    ConnectThroughDialog(*Frame, Dialogs, simulator.Port());
    if (row.End == Ending::Data)
    {
        const std::vector<std::string> expected = ExpectedLog(row, bench.AllChangeLines());
        EXPECT_TRUE(PumpUntil([&] { return RowLog(*Frame) == expected; }, row.TimeoutMs));
        // Nothing more follows: no late or false change line (a held line is decoded within
        // half a second).
        Pump(700);
        EXPECT_EQ(expected, RowLog(*Frame));
        EXPECT_EQ("Connected", StatusOf(*Frame));
    }
    else
    {
        ASSERT_TRUE(PumpUntil([&] { return LogHasLine(*Frame, "Disconnected"); }, row.TimeoutMs))
            << "log:\n"
            << LogOf(*Frame).GetValue();
        Pump(300);
        EXPECT_EQ("Disconnected", StatusOf(*Frame));
    }

    const SimWireLog wire(wirePath);
    EXPECT_EQ(1, wire.Connections());
    CheckCommands(row, wire);

    // What the grid shows, and that it is the device's own data.
    const std::vector<std::string> log = RowLog(*Frame);
    switch (row.End)
    {
    case Ending::Data:
        EXPECT_EQ(bench.Labels(), Labels(*Frame));
        EXPECT_EQ(bench.Cells(wire.DeviceData()), Cells(*Frame));
        break;
    case Ending::Refused:
        EXPECT_EQ(ExpectedLog(row, {}), log);
        EXPECT_EQ(std::vector<std::string>{"Slave ID"}, Labels(*Frame));
        EXPECT_EQ((std::vector<std::string>{"", ""}), Cells(*Frame));
        break;
    case Ending::Closed:
    {
        EXPECT_EQ(bench.Labels(), Labels(*Frame));
        EXPECT_EQ(std::vector<std::string>(2 * bench.Labels().size(), ""), Cells(*Frame));
        if (row.FullTable)
        {
            ASSERT_GE(log.size(), 4u);
            const std::vector<std::string> changeLines(log.begin() + 3, log.end() - 1);
            EXPECT_EQ(ExpectedLog(row, changeLines), log);
            EXPECT_GE(CheckWalkingBit(bench, changeLines), 2) << "the bit went through a few rows";
        }
        else
        {
            EXPECT_FALSE(ChangeLinesOfSentScript(bench, wire).empty()) << "the device closed during the data";
            EXPECT_EQ(ExpectedLog(row, ChangeLinesOfSentScript(bench, wire)), log);
        }
        // The table keeps the last values: a redraw shows the device's data as it closed.
        ChooseRadioItem(*Frame, "View", "LSB on right");
        EXPECT_EQ(bench.Cells(wire.DeviceData()), Cells(*Frame));
        break;
    }
    }

    // Still running and responsive: Help > About opens.
    const size_t boxes = Dialogs.MessageBoxes.size();
    ChooseMenu(*Frame, "Help", "About");
    ASSERT_TRUE(PumpUntil([&] { return Dialogs.MessageBoxes.size() > boxes; }, 5000)) << "no About box";
    EXPECT_EQ("Welcome to...", Dialogs.MessageBoxes.back().Caption);

    if (Frame->Link().IsConnected())
    {
        ChooseMenu(*Frame, "Connection", "Disconnect");
        ASSERT_TRUE(PumpUntil([&] { return LogHasLine(*Frame, "Disconnected"); }, 5000));
    }

    // No more memory than before the row, give or take what the log pane and the table
    // now hold.
    Pump(200);
    const std::optional<size_t> heapAfter = HeapInUse();
    if (heapBefore && heapAfter)
    {
        const long logGrowth = LogOf(*Frame).GetLastPosition() - logBefore;
        const long rows = GridOf(*Frame).GetNumberRows();
        const long growth = static_cast<long>(*heapAfter) - static_cast<long>(*heapBefore);
        std::printf("[ heap     ] %s: %+ld bytes, log +%ld characters, %ld rows\n", row.Name, growth, logGrowth, rows);
        // The log pane and the grid's rows cost well under these amounts; the first row run
        // in a process also fills the toolkit's caches (about 250 KB) once.
        static bool toolkitWarm = false;
        const long slack = toolkitWarm ? 128 * 1024 : 512 * 1024;
        toolkitWarm = true;
        EXPECT_LE(growth, slack + 48 * logGrowth + 1024 * rows);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTable, ::testing::ValuesIn(Rows), RowName);
