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

#include "link/LinkTimings.h"
#include "support/ScratchFolder.h"
#include "support/SimWireLog.h"
#include "support/SimulatorProcess.h"

#include <gtest/gtest.h>

#include <wx/regex.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>

namespace
{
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

/// The device the simulator plays.
enum class Device
{
    Script,           ///< the fault table's scripted device
    LoneLetterScript, ///< messages whose last value ends in the first letter of a keyword
    FullTable,        ///< the full table with a walking bit
};

/// How a row ends.
enum class Ending
{
    Data,    ///< the configuration is read and the data arrive; the link stays up
    Refused, ///< the fetch ends with a reason in the log, then the link is closed
    Closed,  ///< the configuration is read, data arrive, then the device closes the link
};

/// What the configuration commands on the wire must show.
enum class CommandCheck
{
    Once,        ///< these commands, each once, in this order
    Prefix,      ///< the first of these commands, each once (the device went away)
    FirstResent, ///< these commands in this order; the first sent twice, none more than twice
};

/// One fault and what the operator must see of it. Made by the builders below, which name
/// each choice: DataArrive, FetchFails and DeviceCloses say how the row ends, and the
/// member functions add what differs from a plain row.
struct FaultRow
{
    std::string Name;
    std::string Flags; ///< the simulator's fault flags, separated by blanks
    Ending End = Ending::Data;
    std::string Reason;             ///< Refused: the line the fetch ends with
    std::string Commands = "S01ED"; ///< the configuration steps expected on the wire
    CommandCheck Check = CommandCheck::Once;
    int TimeoutMs = 10000; ///< how long the row may take to reach its ending
    Device Plays = Device::Script;

    /// The row may take this long to reach its ending.
    FaultRow& Within(int milliseconds)
    {
        TimeoutMs = milliseconds;
        return *this;
    }
    /// Exactly these commands went out, each once, in this order.
    FaultRow& Sent(const std::string& commands)
    {
        Commands = commands;
        Check = CommandCheck::Once;
        return *this;
    }
    /// The first of these commands went out, each once: the device went away meanwhile.
    FaultRow& SentTheStartOf(const std::string& commands)
    {
        Commands = commands;
        Check = CommandCheck::Prefix;
        return *this;
    }
    /// The first command went out twice (its reply came too late), none more than twice.
    FaultRow& FirstCommandSentTwice()
    {
        Check = CommandCheck::FirstResent;
        return *this;
    }
    /// The device is the full table of six nodes with a walking bit.
    FaultRow& OnTheFullTable()
    {
        Plays = Device::FullTable;
        return *this;
    }
    /// The device sends messages whose last value ends in a "D", which may begin a keyword.
    FaultRow& OnTheLoneLetterScript()
    {
        Plays = Device::LoneLetterScript;
        return *this;
    }
};

FaultRow RowEnding(Ending end, const std::string& name, const std::string& flags)
{
    FaultRow row;
    row.Name = name;
    row.Flags = flags;
    row.End = end;
    return row;
}

/// The configuration is read and every data line arrives, as without a fault.
FaultRow DataArrive(const std::string& name, const std::string& flags)
{
    return RowEnding(Ending::Data, name, flags);
}

/// The fetch ends with `reason` in the log and the link is closed; no table is built.
FaultRow FetchFails(const std::string& name, const std::string& flags, const std::string& reason)
{
    FaultRow row = RowEnding(Ending::Refused, name, flags);
    row.Reason = reason;
    return row;
}

/// The configuration is read and data arrive until the device closes the link.
FaultRow DeviceCloses(const std::string& name, const std::string& flags)
{
    return RowEnding(Ending::Closed, name, flags);
}

void PrintTo(const FaultRow& row, std::ostream* out)
{
    *out << row.Name;
}

const FaultRow Rows[] = {
    DataArrive("NoFault", ""),
    DataArrive("Pieces1ByteNoGap", "--split-bytes 1 --split-gap 0"),
    DataArrive("Pieces7Bytes90msApart", "--split-bytes 7 --split-gap 90").Within(40000),
    DataArrive("Pieces120Bytes90msApart", "--split-bytes 120 --split-gap 90").Within(15000),
    DataArrive("SplitInTwo", "--split"),
    DataArrive("Garbage", "--garbage"),
    DataArrive("Flood", "--flood"),
    DataArrive("UnterminatedMessages200msApart", "--unterminated --split-gap 200"),
    DataArrive("UnterminatedMessagesBackToBack", "--unterminated --split-gap 0"),
    DataArrive("NulEndedMessages", "--nul-ended"),
    DataArrive("ALoneLetterPieceThenTheNextMessageOrSilence", "--unterminated --split-bytes 16 --split-gap 150")
        .OnTheLoneLetterScript()
        .Within(20000),
    DataArrive("FragmentJustBeforeANodeReply", "--fragment-at 1"),
    DataArrive("ReplyDelay4500ms", "--reply-delay 4500").Within(45000),
    DataArrive("ReplyDelay6000ms", "--reply-delay 6000").FirstCommandSentTwice().Within(60000),
    FetchFails("CloseDuringFetch", "--close-after 0.5", "No/Unknown response").SentTheStartOf("S01ED"),
    DeviceCloses("CloseDuringData", "--close-after 1.75"),
    FetchFails("ErrorAtS", "--error-at S", "Error: simulated fault at get config S").Sent("S"),
    FetchFails("ErrorAtHeader", "--error-at 0", "Error: simulated fault at get config 0").Sent("S0"),
    FetchFails("ErrorAtNode", "--error-at 1", "Error: simulated fault at get config 1").Sent("S01"),
    FetchFails("ErrorAtE", "--error-at E", "Error: simulated fault at get config E").Sent("S01E"),
    FetchFails("ErrorAtD", "--error-at D", "Error: simulated fault at get config D").Sent("S01ED"),
    FetchFails("UnknownAtS", "--unknown-at S", "Unknown command").Sent("S"),
    FetchFails("UnknownAtHeader", "--unknown-at 0", "Unknown command").Sent("S0"),
    FetchFails("UnknownAtNode", "--unknown-at 1", "Unknown command").Sent("S01"),
    FetchFails("UnknownAtE", "--unknown-at E", "Unknown command").Sent("S01E"),
    FetchFails("UnknownAtD", "--unknown-at D", "Unknown command").Sent("S01ED"),
    FetchFails("Silent", "--silent", "No/Unknown response").Sent("SSS").Within(25000),
    DeviceCloses("FullTableWalkingBit", "--close-after 4").OnTheFullTable().Sent("S0123456ED").Within(15000),
};

/// The device's own timings, which the monitor keeps in every row.
const LinkTimings DeviceTimings{};

const char* const Fetching = "Fetching configuration...";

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
/// between them: each command waits its pause after the exchange before it, and a command
/// is sent again only when its reply wait has run out.
void CheckCommands(const FaultRow& row, const SimWireLog& wire)
{
    const std::vector<SimWireLog::Line> commands = wire.ConfigCommands();
    std::string sent;
    for (const SimWireLog::Line& command : commands)
        sent += command.Text;
    switch (row.Check)
    {
    case CommandCheck::Once: EXPECT_EQ(row.Commands, sent); break;
    case CommandCheck::Prefix:
        EXPECT_FALSE(sent.empty());
        EXPECT_EQ(row.Commands.substr(0, sent.size()), sent);
        break;
    case CommandCheck::FirstResent:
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
        EXPECT_GE(gap, DeviceTimings.PauseBeforeSend + 5)
            << "between command " << i << " and the one before it: " << sent;
        if (commands[i].Text == commands[i - 1].Text)
        {
            EXPECT_GE(gap, DeviceTimings.ReplyWait - 100)
                << "a command is sent again only after its reply wait: " << sent;
            EXPECT_LE(gap, DeviceTimings.ReplyWait + 1000)
                << "a command is sent again once its reply wait has run out: " << sent;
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

/// The heap in use and the log pane's length at one moment.
struct HeapMark
{
    std::optional<size_t> Heap;
    long LogLength = 0;
};

class FaultTable : public ::testing::TestWithParam<FaultRow>
{
protected:
    void SetUp() override { Dialogs.WatchLink(&Frame->Link()); }

    /// Starts the simulator playing the row's device with its fault flags and a wire log.
    void StartTheSimulator()
    {
        std::vector<std::string> arguments = {"--scenario", Files.Write("scenario.json", Bench.Json()), "--log",
                                              WirePath};
        std::istringstream flags(Row.Flags);
        for (std::string flag; flags >> flag;)
            arguments.push_back(flag);
        Simulator = std::make_unique<SimulatorProcess>(arguments);
        ASSERT_TRUE(Simulator->Started());
    }

    /// Opens the connect dialog once and cancels it. The first dialog of a process fills the
    /// toolkit's caches (about 200 KB) for good; under ctest every row runs in a process of
    /// its own, so each row does this before it measures the heap.
    void WarmUpTheToolkit()
    {
        Dialogs.AnswerConnect({false, "", "", true});
        ChooseMenu(*Frame, "Connection", "Connect");
        ASSERT_TRUE(PumpUntil([&] { return !Dialogs.ConnectDialogs.empty(); }, 5000));
        Dialogs.ConnectDialogs.clear();
    }

    HeapMark MarkHeap() { return {HeapInUse(), LogOf(*Frame).GetLastPosition()}; }

    /// The wire log as it stands: one connection, and the row's commands on it.
    SimWireLog ExpectTheRowsCommandsOnTheWire()
    {
        SimWireLog wire(WirePath);
        EXPECT_EQ(1, wire.Connections());
        CheckCommands(Row, wire);
        return wire;
    }

    void ExpectTheDataToArrive()
    {
        const std::vector<std::string> expected = ExpectedLog(Row, Bench.AllChangeLines());
        EXPECT_TRUE(PumpUntil([&] { return RowLog(*Frame) == expected; }, Row.TimeoutMs));
        // Nothing more follows: no late or false change line (a held line is decoded within
        // half a second).
        Pump(700);
        EXPECT_EQ(expected, RowLog(*Frame));
        EXPECT_EQ("Connected", StatusOf(*Frame));

        // The grid shows the device's own data.
        const SimWireLog wire = ExpectTheRowsCommandsOnTheWire();
        EXPECT_EQ(Bench.Labels(), Labels(*Frame));
        EXPECT_EQ(Bench.Cells(wire.DeviceData()), Cells(*Frame));
    }

    void ExpectTheFetchToFail()
    {
        ASSERT_NO_FATAL_FAILURE(WaitForTheLinkToGoDown());
        ExpectTheRowsCommandsOnTheWire();
        EXPECT_EQ(ExpectedLog(Row, {}), RowLog(*Frame));
        EXPECT_EQ(std::vector<std::string>{"Slave ID"}, Labels(*Frame));
        EXPECT_EQ((std::vector<std::string>{"", ""}), Cells(*Frame));
    }

    void ExpectTheDeviceToCloseDuringTheData()
    {
        ASSERT_NO_FATAL_FAILURE(WaitForTheLinkToGoDown());
        const SimWireLog wire = ExpectTheRowsCommandsOnTheWire();
        const std::vector<std::string> log = RowLog(*Frame);
        EXPECT_EQ(Bench.Labels(), Labels(*Frame));
        EXPECT_EQ(std::vector<std::string>(2 * Bench.Labels().size(), ""), Cells(*Frame));
        if (Row.Plays == Device::FullTable)
        {
            ASSERT_GE(log.size(), 4u);
            const std::vector<std::string> changeLines(log.begin() + 3, log.end() - 1);
            EXPECT_EQ(ExpectedLog(Row, changeLines), log);
            EXPECT_GE(CheckWalkingBit(Bench, changeLines), 2) << "the bit went through a few rows";
        }
        else
        {
            EXPECT_FALSE(ChangeLinesOfSentScript(Bench, wire).empty()) << "the device closed during the data";
            EXPECT_EQ(ExpectedLog(Row, ChangeLinesOfSentScript(Bench, wire)), log);
        }
        // The table keeps the last values: a redraw shows the device's data as it closed.
        ChooseRadioItem(*Frame, "View", "LSB on right");
        EXPECT_EQ(Bench.Cells(wire.DeviceData()), Cells(*Frame));
    }

    void WaitForTheLinkToGoDown()
    {
        ASSERT_TRUE(PumpUntil([&] { return LogHasLine(*Frame, "Disconnected"); }, Row.TimeoutMs))
            << "log:\n"
            << LogOf(*Frame).GetValue();
        Pump(300);
        EXPECT_EQ("Disconnected", StatusOf(*Frame));
    }

    /// Still running and responsive: Help > About opens. The link is closed afterwards.
    void ExpectTheMonitorToRespond()
    {
        const size_t boxes = Dialogs.MessageBoxes.size();
        ChooseMenu(*Frame, "Help", "About");
        ASSERT_TRUE(PumpUntil([&] { return Dialogs.MessageBoxes.size() > boxes; }, 5000)) << "no About box";
        EXPECT_EQ("Welcome to...", Dialogs.MessageBoxes.back().Caption);

        if (Frame->Link().IsConnected())
        {
            ChooseMenu(*Frame, "Connection", "Disconnect");
            ASSERT_TRUE(PumpUntil([&] { return LogHasLine(*Frame, "Disconnected"); }, 5000));
        }
    }

    /// No more memory than before the row, give or take what the log pane and the table
    /// now hold. (Not counted under AddressSanitizer, where LeakSanitizer does that job.)
    void ExpectNoMoreHeapThanTheLogAndTheRows(const HeapMark& before)
    {
        Pump(200);
        const HeapMark after = MarkHeap();
        if (!before.Heap || !after.Heap)
            return;
        const long logGrowth = after.LogLength - before.LogLength;
        const long rows = GridOf(*Frame).GetNumberRows();
        const long growth = static_cast<long>(*after.Heap) - static_cast<long>(*before.Heap);
        std::printf("[ heap     ] %s: %+ld bytes, log +%ld characters, %ld rows\n", Row.Name.c_str(), growth, logGrowth,
                    rows);
        // The log pane and the grid's rows cost well under these amounts.
        EXPECT_LE(growth, 128 * 1024 + 48 * logGrowth + 1024 * rows);
    }

    const FaultRow& Row = GetParam();
    const BenchScenario Bench = Row.Plays == Device::FullTable          ? WalkingBitFullTable()
                                : Row.Plays == Device::LoneLetterScript ? LoneLetterScript()
                                                                        : ScriptedBench();
    ScratchHome Home;
    OpenFrame Frame;
    DialogDriver Dialogs;
    const ScratchFolder Files;
    const std::string WirePath = Files.PathOf("wire.log");
    std::unique_ptr<SimulatorProcess> Simulator;
};
} // namespace

TEST_P(FaultTable, TheMonitorSurvives)
{
    ASSERT_NO_FATAL_FAILURE(StartTheSimulator());
    ASSERT_NO_FATAL_FAILURE(WarmUpTheToolkit());
    Pump(100);
    const HeapMark before = MarkHeap();

    ConnectThroughDialog(*Frame, Dialogs, Simulator->Port());
    switch (Row.End)
    {
    case Ending::Data: ASSERT_NO_FATAL_FAILURE(ExpectTheDataToArrive()); break;
    case Ending::Refused: ASSERT_NO_FATAL_FAILURE(ExpectTheFetchToFail()); break;
    case Ending::Closed: ASSERT_NO_FATAL_FAILURE(ExpectTheDeviceToCloseDuringTheData()); break;
    }
    ASSERT_NO_FATAL_FAILURE(ExpectTheMonitorToRespond());
    ExpectNoMoreHeapThanTheLogAndTheRows(before);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTable, ::testing::ValuesIn(Rows), RowName);
