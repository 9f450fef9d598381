// The faults the monitor survives, end to end: the real main window against the device
// simulator in a process of its own on 127.0.0.1, one row per fault, with the link's
// default timings. Every row checks what the operator sees (the log lines, the status bar,
// the grid), that nothing the device sent was lost or misread (the grid against the device's
// own data from the simulator's wire log, the change lines against those of the run without
// a fault), what went over the wire, and that the monitor is still running and responsive
// with no more memory than the row's log lines and table explain.
#include "GuiTestSupport.h"
#include "HeapInUse.h"

#include "support/BenchScenario.h"
#include "support/FaultTable.h"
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
        Simulator = std::make_unique<SimulatorProcess>(
            SimulatorArguments(Row, Files.Write("scenario.json", Bench.Json()), WirePath));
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
        const std::vector<std::string> expected = MonitorLog(Row, Bench.AllChangeLines());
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
        EXPECT_EQ(MonitorLog(Row, {}), RowLog(*Frame));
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
        if (Row.Plays == FaultDevice::FullTable)
        {
            ASSERT_GE(log.size(), 4u);
            const std::vector<std::string> changeLines(log.begin() + 3, log.end() - 1);
            EXPECT_EQ(MonitorLog(Row, changeLines), log);
            EXPECT_GE(CheckWalkingBit(Bench, changeLines), 2) << "the bit went through a few rows";
        }
        else
        {
            EXPECT_FALSE(ChangeLinesOfSentScript(Bench, wire).empty()) << "the device closed during the data";
            EXPECT_EQ(MonitorLog(Row, ChangeLinesOfSentScript(Bench, wire)), log);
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
    const BenchScenario Bench = DeviceOf(Row);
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
    case FaultEnding::Data: ASSERT_NO_FATAL_FAILURE(ExpectTheDataToArrive()); break;
    case FaultEnding::Refused: ASSERT_NO_FATAL_FAILURE(ExpectTheFetchToFail()); break;
    case FaultEnding::Closed: ASSERT_NO_FATAL_FAILURE(ExpectTheDeviceToCloseDuringTheData()); break;
    }
    ASSERT_NO_FATAL_FAILURE(ExpectTheMonitorToRespond());
    ExpectNoMoreHeapThanTheLogAndTheRows(before);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTable, ::testing::ValuesIn(FaultRows()), RowName);
