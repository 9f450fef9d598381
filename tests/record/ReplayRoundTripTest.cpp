// The round trip without a window: the recorder records the simulator, the simulator replays
// the recording, and the recorder's session records the replay: the same changes come out.
// (The monitor's side of the round trip is in the GUI tests.)
#include "RecordTestSupport.h"

#include "support/BenchScenario.h"

#include "support/ProgramProcess.h"
#include "support/ScratchFolder.h"
#include "support/SimulatorProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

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
    // Random bit flips every 50 ms, each message without its line end and in pieces of 5
    // bytes: the recorder holds the last message until the next one's keyword comes, so
    // however late it runs, files start while a line is held back.
    const std::vector<std::string> paths =
        Record(files, {"--rate-ms", "50", "--unterminated", "--split-bytes", "5", "--split-gap", "4"},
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
    ASSERT_FALSE(OfType(file, "change").empty());

    // What the file says of each row and direction: its value at the file's start (the state,
    // zeros included) and at the file's end.
    std::map<std::string, std::string> atStart;
    const Json& state = file[2];
    for (size_t row = 0; row < state.at("rows").size(); ++row)
        for (const char* dir : {"in", "out"})
            atStart[std::to_string(row) + dir] = state.at("rows")[row].at(dir);
    std::map<std::string, std::string> atEnd = atStart;
    for (const Json& change : OfType(file, "change"))
    {
        const std::string key = std::to_string(change.at("row").get<int>()) + change.value("dir", "");
        atEnd[key] = change.value("hex", "");
    }
    // The replayed table: every row zero after the configuration read, then its changes.
    auto tableOf = [&](const std::vector<Json>& changes)
    {
        std::map<std::string, std::string> table;
        for (const auto& [key, hex] : atStart)
            table[key] = std::string(hex.size(), '0');
        for (const Json& change : changes)
            table[std::to_string(change.at("row").get<int>()) + change.value("dir", "")] = change.value("hex", "");
        return table;
    };

    SimulatorProcess replay({"--replay", chosen});
    ASSERT_TRUE(replay.Started());
    SessionRun run(replay.Port());
    // How the texts are grouped into reads decides which changes are logged on their own
    // (pieces a few milliseconds apart may be read together, in the recording or in the
    // replay), so the test holds to what does not depend on it: the table the file ends with.
    EXPECT_TRUE(run.TickUntil([&](const std::vector<Json>& r) { return tableOf(OfType(r, "change")) == atEnd; }, 10000))
        << "the table at the end of the replay is the one the file ends with";
    const std::vector<Json> replayed = OfType(run.Finish(), "change");
    ASSERT_FALSE(replayed.empty());

    // First the data as they stood, decoded on their own (a quarter-second pause follows
    // them): exactly the rows that are not zero at the file's start, with their values there.
    std::map<std::string, std::string> first;
    const long long firstMs = replayed[0].at("ms").get<long long>();
    for (const Json& change : replayed)
        if (change.at("ms").get<long long>() < firstMs + 150)
            first[std::to_string(change.at("row").get<int>()) + change.value("dir", "")] = change.value("hex", "");
    std::map<std::string, std::string> notZeroAtStart;
    for (const auto& [key, hex] : atStart)
        if (hex.find_first_not_of('0') != std::string::npos)
            notZeroAtStart[key] = hex;
    EXPECT_EQ(notZeroAtStart, first);
}
