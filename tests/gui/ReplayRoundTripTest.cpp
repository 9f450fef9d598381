// The round trip, as the operator at the bench sees it: quorvane-record records the device
// with --raw, quorvane-sim --replay plays the recording, and the real main window connected
// to the replay logs the change lines that were recorded and shows the device's data.
#include "GuiTestSupport.h"
#include "support/BenchScenario.h"

#include "support/ProgramProcess.h"
#include "support/ScratchFolder.h"
#include "support/SimWireLog.h"
#include "support/SimulatorProcess.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
/// One node of four UCE slaves; the change lines are the same however the device's lines
/// are grouped into reads.
BenchScenario RoundTripBench()
{
    BenchScenario bench;
    bench.Nodes = {{4, "UCE Slave", {{1, 0, 2, 2, 1}, {2, 3, 1, 4, 1}, {3, 10, 22, 40, 1}, {4, 50, 1, 51, 2}}}};
    bench.Script = {
        {200, "Data in 1:05 2:30", {}},
        {500, "Database changed: 3:81 4:FF 5:7E", {}},
        {800, "Data in 11:01 12:02 13:03 14:04 15:05 16:06 17:07 18:08 19:09 20:0A 21:0B 22:0C", {}},
        {1100, "Data out 41:3C", {}},
        {1100, "Database changed: 51:5A 52:A5 53:0F", {}},
        {1400, "Data in 1:06 11:FF", {}},
    };
    return bench;
}

/// The change records of a recording as the monitor's change lines without their times.
std::vector<std::string> RecordedChangeLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
    {
        const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        if (record.is_object() && record.value("type", "") == "change")
            lines.push_back(record.value("label", "") + " " + record.value("dir", "") + " > " +
                            record.value("bits", ""));
    }
    return lines;
}

class ReplayRoundTrip : public ::testing::Test
{
protected:
    void SetUp() override { Dialogs.WatchLink(&Frame->Link()); }

    ScratchHome Home;
    OpenFrame Frame;
    DialogDriver Dialogs;
};
} // namespace

TEST_F(ReplayRoundTrip, TheMonitorLogsTheRecordedChangeLinesFromAReplay)
{
    const BenchScenario bench = RoundTripBench();
    const ScratchFolder files;
    const std::string folder = files.PathOf("recording");
    std::string recording;
    {
        // The device sends its lines in pieces of 7 bytes, so lines are cut across texts.
        SimulatorProcess device({"--scenario", files.Write("scenario.json", bench.Json()), "--split-bytes", "7",
                                 "--split-gap", "20", "--log", files.PathOf("wire.log")});
        ASSERT_TRUE(device.Started());
        const ProgramEnd recorder = RunProgram(
            QUORVANE_RECORD_PATH,
            {"--raw", "--out", folder, "--duration", "5", "127.0.0.1:" + std::to_string(device.Port())}, 15000);
        ASSERT_EQ(0, recorder.ExitCode) << recorder.Errors;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            recording = entry.path().string();
    }
    const std::vector<std::string> recorded = RecordedChangeLines(recording);
    ASSERT_EQ(10u, recorded.size()) << "every script line was recorded";

    SimulatorProcess replay({"--replay", recording});
    ASSERT_TRUE(replay.Started());
    ConnectThroughDialog(*Frame, Dialogs, replay.Port());
    EXPECT_TRUE(PumpUntil([&] { return ChangeLines(*Frame).size() >= recorded.size(); }, 15000));
    Pump(700); // nothing late or false follows
    EXPECT_EQ(recorded, ChangeLines(*Frame));
    EXPECT_TRUE(LogHasLine(*Frame, "Configuration read"));
    EXPECT_EQ(bench.Labels().size(), static_cast<size_t>(GridOf(*Frame).GetNumberRows()));
    // The grid shows the recorded device's own data.
    EXPECT_EQ(bench.Cells(SimWireLog(files.PathOf("wire.log")).DeviceData()), Cells(*Frame));
}
