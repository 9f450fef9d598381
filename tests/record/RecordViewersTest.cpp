// The signals form as the waveform viewers read it: a recording of the simulator converted
// by the recorder program (--from FILE --format vcd), read by sigrok-cli (the reader of
// PulseView) and by GTKWave's vcd2fst and fst2vcd, each compared bit for bit with the JSON
// Lines it came from.
#include "DumpReading.h"
#include "RecordTestSupport.h"

#include "RecordingBytes.h"

#include "support/ProgramProcess.h"
#include "support/ScratchFolder.h"
#include "support/SimulatorProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
/// A viewer's program from the system's PATH (Debian's sigrok-cli and gtkwave packages).
std::string ToolPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && fs::exists(fs::path(folder) / name))
            return (fs::path(folder) / name).string();
    ADD_FAILURE() << name << " is missing: scripts/install-deps.sh installs Debian's sigrok-cli and gtkwave";
    return "/nonexistent/" + name;
}

std::string Padded(size_t row)
{
    std::string number = std::to_string(row);
    return "r" + std::string(number.size() < 3 ? 3 - number.size() : 0, '0') + number;
}

/// Every bit's changes and last value as the JSON Lines tell them: the table as built (all
/// zero) at every connect, the values of a state record, the bytes of every change; within
/// one millisecond the value it ended with. Worked out here from the records alone.
class RecordedSignals
{
public:
    explicit RecordedSignals(const std::vector<Json>& records)
    {
        Set("link", -1, '0');
        for (const Json& record : records)
        {
            const std::string type = record.value("type", "");
            const long long ms = record.value("ms", 0LL);
            if (type == "configuration" && !record.value("repeated", false))
            {
                Rows = record.at("rows");
                for (size_t k = 0; k < Rows.size(); ++k)
                    for (const char* dir : {"in", "out"})
                        for (int bit = 0; bit < 8 * Rows[k].at(std::string(dir) + "_length").get<int>(); ++bit)
                            Set(Name(k, dir, bit), ms, '0');
                Set("link", ms, '1');
            }
            else if (type == "disconnected" || type == "config_failed")
                Set("link", ms, '0');
            else if (type == "change")
            {
                std::vector<uint8_t> bytes;
                EXPECT_TRUE(BytesOfHex(record.at("hex").get<std::string>(), bytes));
                const std::string dir = record.at("dir");
                for (size_t bit = 0; bit < 8 * bytes.size(); ++bit)
                    Set(Name(record.at("row").get<size_t>(), dir.c_str(), bit), ms,
                        (bytes[bit / 8] >> (bit % 8) & 1) ? '1' : '0');
            }
        }
    }

    /// The summary of every signal, changes counted per millisecond from the start of 0.
    std::map<std::string, SignalSummary> Summary() const
    {
        std::map<std::string, SignalSummary> summary;
        for (const auto& [signal, values] : Values)
        {
            SignalSummary& s = summary[signal];
            for (size_t i = 0; i < values.size(); ++i)
            {
                if (i + 1 < values.size() && values[i + 1].first == values[i].first)
                    continue; // not where the millisecond ended
                if (values[i].first >= 0 && values[i].second != s.Last)
                    ++s.Changes;
                s.Last = values[i].second;
            }
        }
        return summary;
    }

    size_t Bits() const
    {
        size_t bits = 0;
        for (const Json& row : Rows)
            bits += 8 * (row.at("in_length").get<size_t>() + row.at("out_length").get<size_t>());
        return bits;
    }

private:
    static std::string Name(size_t row, const char* dir, size_t bit)
    {
        return Padded(row) + "_" + dir + "[" + std::to_string(bit) + "]";
    }
    void Set(const std::string& signal, long long ms, char value) { Values[signal].emplace_back(ms, value); }

    Json Rows = Json::array();
    std::map<std::string, std::vector<std::pair<long long, char>>> Values;
};

/// The simulator's built-in device changing every 30 ms, closing the link once, recorded
/// by the recorder program; the JSON Lines file and the dump converted from it.
class Viewers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SimulatorProcess simulator({"--rate-ms", "30", "--close-after", "1.5"});
        ASSERT_TRUE(simulator.Started());
        const ProgramEnd recorded = RunProgram(
            QUORVANE_RECORD_PATH,
            {"--out", Files.PathOf("jsonl"), "--duration", "4", "127.0.0.1:" + std::to_string(simulator.Port())},
            20000);
        ASSERT_EQ(0, recorded.ExitCode) << recorded.Errors;
        for (const fs::directory_entry& entry : fs::directory_iterator(Files.PathOf("jsonl")))
            RecordingPath = entry.path().string();
        Records = RecordsOf(ReadText(RecordingPath));
        ASSERT_EQ(2u, OfType(Records, "configuration").size()) << "a connect, the device's close, another connect";
        ASSERT_GE(OfType(Records, "change").size(), 40u);

        const ProgramEnd converted = RunProgram(QUORVANE_RECORD_PATH, {"--from", RecordingPath, "--format", "vcd"});
        ASSERT_EQ(0, converted.ExitCode) << converted.Errors;
        ASSERT_EQ("", converted.Errors);
        DumpPath = Files.Write("recording.vcd", converted.Output);
        Converted = ReadDump(converted.Output);
        ASSERT_EQ("", Converted.Problem);
    }

    ScratchFolder Files;
    std::string RecordingPath;
    std::vector<Json> Records;
    std::string DumpPath;
    Dump Converted;
};

/// sigrok-cli's samples as CSV: one line per millisecond, one column per channel.
std::vector<std::vector<char>> SigrokSamples(const std::string& output)
{
    std::vector<std::vector<char>> samples;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.empty() || (line[0] != '0' && line[0] != '1'))
            continue; // comments, the samplerate, the column types
        std::vector<char> sample;
        for (size_t i = 0; i < line.size(); i += 2)
            sample.push_back(line[i]);
        samples.push_back(sample);
    }
    return samples;
}
} // namespace

TEST_F(Viewers, TheDumpAgreesWithTheRecordingOnEveryBit)
{
    const RecordedSignals recorded(Records);
    EXPECT_EQ(1 + recorded.Bits(), Converted.Signals.size()) << "the link and every bit of the table";
    const std::map<std::string, SignalSummary> expected = recorded.Summary();
    const std::map<std::string, SignalSummary> shown = SummaryOf(Converted);
    EXPECT_EQ(expected.size(), shown.size());
    int changes = 0;
    for (const auto& [signal, summary] : expected)
    {
        ASSERT_EQ(1u, shown.count(signal)) << signal;
        EXPECT_EQ(summary.Changes, shown.at(signal).Changes) << signal;
        EXPECT_EQ(summary.Last, shown.at(signal).Last) << signal;
        changes += summary.Changes;
    }
    EXPECT_GE(changes, 40);
    EXPECT_GE(shown.at("link").Changes, 3) << "up, down at the device's close, up again";
}

TEST_F(Viewers, SigrokReadsOneChannelPerRecordedBitWithTheRecordedValues)
{
    const std::string sigrok = ToolPath("sigrok-cli");
    const ProgramEnd shown = RunProgram(sigrok, {"-I", "vcd", "-i", DumpPath, "--show"});
    ASSERT_EQ(0, shown.ExitCode) << shown.Errors;
    EXPECT_NE(std::string::npos, shown.Output.find("Channels: " + std::to_string(Converted.Signals.size()) + "\n"))
        << shown.Output;
    for (const std::string& signal : Converted.Signals)
        EXPECT_NE(std::string::npos, shown.Output.find("- " + signal + ": logic\n")) << signal;

    const ProgramEnd read = RunProgram(sigrok, {"-I", "vcd", "-i", DumpPath, "-O", "csv"}, 30000);
    ASSERT_EQ(0, read.ExitCode) << read.Errors;
    const std::vector<std::vector<char>> samples = SigrokSamples(read.Output);
    ASSERT_GE(samples.size(), 3000u) << "a sample a millisecond";
    const std::map<std::string, SignalSummary> expected = RecordedSignals(Records).Summary();
    for (size_t channel = 0; channel < Converted.Signals.size(); ++channel)
    {
        SignalSummary summary;
        for (const std::vector<char>& sample : samples)
        {
            ASSERT_EQ(Converted.Signals.size(), sample.size());
            if (sample[channel] != summary.Last)
                ++summary.Changes;
            summary.Last = sample[channel];
        }
        const std::string& signal = Converted.Signals[channel];
        EXPECT_EQ(expected.at(signal).Changes, summary.Changes) << signal;
        EXPECT_EQ(expected.at(signal).Last, summary.Last) << signal;
    }
}

TEST_F(Viewers, GtkWavesConvertersTakeTheDumpAndGiveBackTheSameChanges)
{
    const std::string fst = Files.PathOf("recording.fst");
    const ProgramEnd packed = RunProgram(ToolPath("vcd2fst"), {DumpPath, fst});
    ASSERT_EQ(0, packed.ExitCode) << packed.Output << packed.Errors;
    const ProgramEnd unpacked = RunProgram(ToolPath("fst2vcd"), {fst});
    ASSERT_EQ(0, unpacked.ExitCode) << unpacked.Errors;
    const Dump back = ReadDump(unpacked.Output);
    ASSERT_EQ("", back.Problem);
    EXPECT_EQ("1ms", back.Timescale);
    EXPECT_EQ(Converted.Scopes, back.Scopes);
    EXPECT_EQ(Converted.Signals, back.Signals);
    EXPECT_EQ(Converted.Initial, back.Initial);
    // Within a millisecond the order of the signals is the writer's own.
    auto ordered = [](std::vector<DumpChange> changes)
    {
        std::stable_sort(changes.begin(), changes.end(),
                         [](const DumpChange& a, const DumpChange& b)
                         { return a.Time < b.Time || (a.Time == b.Time && a.Signal < b.Signal); });
        return changes;
    };
    EXPECT_EQ(ordered(Converted.Changes), ordered(back.Changes));
    EXPECT_EQ(Converted.EndTime, back.EndTime);
}
