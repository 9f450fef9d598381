// The round trip without a window: the recorder records the simulator, the simulator replays
// the recording, and the recorder's session records the replay: the same changes come out.
// (The monitor's side of the round trip is in the GUI tests.)
#include "RecordTestSupport.h"

#include "BenchScenario.h"

#include "support/ProgramProcess.h"
#include "support/ScratchFolder.h"
#include "support/SimulatorProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace
{
/// The change records without their times: row, label, direction, bytes and bits.
std::vector<std::string> Changes(const std::vector<Json>& records)
{
    std::vector<std::string> changes;
    for (const Json& change : OfType(records, "change"))
        changes.push_back(std::to_string(change.at("row").get<int>()) + " " + change.value("label", "") + " " +
                          change.value("dir", "") + " " + change.value("hex", "") + " " + change.value("bits", ""));
    return changes;
}

/// The lines of the received texts taken together (empty ones left out).
std::vector<std::string> ReceivedLines(const std::vector<Json>& records)
{
    std::vector<std::string> lines(1);
    for (const Json& text : OfType(records, "received"))
        for (const char ch : text.at("text").get<std::string>())
        {
            if (ch != '\r' && ch != '\n')
                lines.back() += ch;
            else if (!lines.back().empty())
                lines.emplace_back();
        }
    if (lines.back().empty())
        lines.pop_back();
    return lines;
}

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> paths;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

/// Records the simulator with the given arguments for a while with --raw into a folder.
std::vector<std::string> Record(const ScratchFolder& files, const std::vector<std::string>& simulatorArguments,
                                const std::vector<std::string>& recorderArguments)
{
    SimulatorProcess simulator(simulatorArguments);
    if (!simulator.Started())
        return {};
    std::vector<std::string> arguments = {"--raw", "--out", files.PathOf("recording")};
    arguments.insert(arguments.end(), recorderArguments.begin(), recorderArguments.end());
    arguments.push_back("127.0.0.1:" + std::to_string(simulator.Port()));
    const ProgramEnd end = RunProgram(QUORVANE_RECORD_PATH, arguments, 20000);
    EXPECT_EQ(0, end.ExitCode) << end.Errors;
    return FilesIn(files.PathOf("recording"));
}

class ReplayRoundTrip : public ::testing::Test
{
protected:
    /// The scripted device in pieces of 7 bytes, so that lines are cut across texts.
    std::vector<Json> RecordScript(const ScratchFolder& files)
    {
        const std::vector<std::string> paths =
            Record(files,
                   {"--scenario", files.Write("scenario.json", ScriptedBench().Json()), "--split-bytes", "7",
                    "--split-gap", "20"},
                   {"--duration", "5"});
        EXPECT_EQ(1u, paths.size());
        RecordingPath = paths.empty() ? "" : paths[0];
        return paths.empty() ? std::vector<Json>{} : RecordsOf(ReadText(paths[0]));
    }

    std::string RecordingPath;
};
} // namespace

TEST_F(ReplayRoundTrip, TheReplayOfARecordingIsRecordedAgainTheSame)
{
    const ScratchFolder files;
    const std::vector<Json> original = RecordScript(files);
    const std::vector<std::string> changes = Changes(original);
    ASSERT_EQ(8u, changes.size()) << "every line of the script";

    SimulatorProcess replay({"--replay", RecordingPath});
    ASSERT_TRUE(replay.Started());
    SessionRun run(replay.Port(), true);
    ASSERT_TRUE(run.TickUntil([&](const std::vector<Json>& r) { return Changes(r).size() >= changes.size(); }, 10000));
    run.TickFor(1500); // the recorded status answer, and nothing after it
    const std::vector<Json> replayed = run.Finish();

    EXPECT_EQ(changes, Changes(replayed));
    // The configuration served is the one recorded, and the texts are the recorded bytes.
    EXPECT_EQ(OfType(original, "configuration").at(0).at("nodes"), OfType(replayed, "configuration").at(0).at("nodes"));
    EXPECT_EQ(OfType(original, "configuration").at(0).at("header"),
              OfType(replayed, "configuration").at(0).at("header"));
    EXPECT_EQ(ReceivedLines(original), ReceivedLines(replayed));
}

TEST_F(ReplayRoundTrip, FourTimesTheSpeedPlaysTheSameChangesInAQuarterOfTheTime)
{
    const ScratchFolder files;
    const std::vector<Json> original = RecordScript(files);
    ASSERT_FALSE(Changes(original).empty());

    SimulatorProcess replay({"--replay", RecordingPath, "--speed", "4"});
    ASSERT_TRUE(replay.Started());
    SessionRun run(replay.Port());
    ASSERT_TRUE(run.TickUntil([&](const std::vector<Json>& r) { return Changes(r).size() >= Changes(original).size(); },
                              10000));
    const std::vector<Json> replayed = run.Finish();
    EXPECT_EQ(Changes(original), Changes(replayed));

    auto lastChangeAfterConfiguration = [](const std::vector<Json>& records)
    {
        return OfType(records, "change").back().at("ms").get<long long>() -
               OfType(records, "configuration").at(0).at("ms").get<long long>();
    };
    const long long recorded = lastChangeAfterConfiguration(original);
    EXPECT_GE(recorded, 900) << "the script's last line goes out 1.1 s after the configuration";
    EXPECT_LE(lastChangeAfterConfiguration(replayed), recorded / 2);
}

TEST_F(ReplayRoundTrip, AFileFromTheMiddleOfARotatedRecordingReplaysOnItsOwn)
{
    const ScratchFolder files;
    // Random bit flips every 50 ms in pieces of 5 bytes: the files start while lines are cut.
    const std::vector<std::string> paths = Record(files, {"--rate-ms", "50", "--split-bytes", "5", "--split-gap", "4"},
                                                  {"--rotate-size", "0.012", "--duration", "8"});
    ASSERT_GE(paths.size(), 4u);

    // A file between the first and the last that starts with a line held back, if any does
    // (most do), else the second.
    std::string chosen = paths[1];
    int withHeldLine = 0;
    for (size_t i = 1; i + 1 < paths.size(); ++i)
    {
        const std::vector<Json> records = RecordsOf(ReadText(paths[i]));
        if (records.size() > 2 && records[2].contains("held") && OfType(records, "change").size() >= 3 &&
            withHeldLine++ == 0)
            chosen = paths[i];
    }
    EXPECT_GT(withHeldLine, 0) << "no file started in the middle of a line";
    const std::vector<Json> file = RecordsOf(ReadText(chosen));
    const std::vector<std::string> types = TypesOf(file);
    ASSERT_GE(types.size(), 3u);
    ASSERT_EQ((std::vector<std::string>{"recording", "configuration", "state"}),
              std::vector<std::string>(types.begin(), types.begin() + 3));
    const std::vector<std::string> changes = Changes(file);
    ASSERT_FALSE(changes.empty());

    SimulatorProcess replay({"--replay", chosen});
    ASSERT_TRUE(replay.Started());
    SessionRun run(replay.Port());
    auto holdsTheFilesChanges = [&](const std::vector<Json>& records)
    {
        const std::vector<std::string> replayed = Changes(records);
        return std::search(replayed.begin(), replayed.end(), changes.begin(), changes.end()) != replayed.end();
    };
    EXPECT_TRUE(run.TickUntil(holdsTheFilesChanges, 10000))
        << "the data as they stood at the file's start come first, then the file's own changes:\n"
        << ::testing::PrintToString(Changes(run.Records())) << "\nexpected to hold\n"
        << ::testing::PrintToString(changes);

    // Before them, the data are set to the file's start: each row's last change is its state.
    const std::vector<Json> replayedChanges = OfType(run.Finish(), "change");
    const std::vector<std::string> replayed = Changes(replayedChanges);
    const size_t fileStart =
        std::search(replayed.begin(), replayed.end(), changes.begin(), changes.end()) - replayed.begin();
    std::map<std::string, std::string> before;
    for (size_t i = 0; i < fileStart && i < replayedChanges.size(); ++i)
        before[std::to_string(replayedChanges[i].at("row").get<int>()) + replayedChanges[i].value("dir", "")] =
            replayedChanges[i].value("hex", "");
    const Json& state = file[2];
    for (size_t row = 0; row < state.at("rows").size(); ++row)
        for (const char* dir : {"in", "out"})
        {
            const std::string hex = state.at("rows")[row].at(dir);
            const auto found = before.find(std::to_string(row) + dir);
            if (hex.find_first_not_of('0') == std::string::npos)
                EXPECT_TRUE(found == before.end()) << "row " << row << " " << dir << " stays zero";
            else
                EXPECT_TRUE(found != before.end() && found->second == hex) << "row " << row << " " << dir;
        }
}
