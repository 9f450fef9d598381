// The status line of a long conversion, on a clock the test steps: when it is drawn, what it
// says, and that it leaves the terminal as it found it; and the conversion feeding it.
#include "RecordTestSupport.h"

#include "ConversionProgress.h"
#include "RecordConversion.h"
#include "RecordingJson.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace
{
using std::chrono::milliseconds;

/// A status line on a clock the test steps, everything it writes kept.
class SteppedProgress
{
public:
    explicit SteppedProgress(uint64_t inputBytes)
        : Progress(
              inputBytes, [this] { return Now; }, [this](const std::string& text) { Written.push_back(text); })
    {
    }

    /// At `at` after the start, the counts given as often as the clock is looked at.
    void UpdateAt(milliseconds at, long long records, uint64_t bytesRead)
    {
        Now = Start + at;
        for (long long i = 0; i < ConversionProgress::UpdatesPerLook; ++i)
            Progress.Update(records, bytesRead);
    }

    const std::chrono::steady_clock::time_point Start = std::chrono::steady_clock::time_point{} + std::chrono::hours(5);
    std::chrono::steady_clock::time_point Now = Start;
    std::vector<std::string> Written;
    ConversionProgress Progress;
};

/// True when the text ends with a status line blanked: a carriage return, blanks, another.
bool EndsBlanked(const std::string& text)
{
    if (text.size() < 3 || text.back() != '\r')
        return false;
    const size_t start = text.rfind('\r', text.size() - 2);
    return start != std::string::npos && start + 2 < text.size() &&
           text.find_first_not_of(' ', start + 1) == text.size() - 1;
}
} // namespace

TEST(ConversionProgress, TheLineComesAfterAQuarterSecondAtMostThatOftenAndIsWrittenOverItself)
{
    SteppedProgress shown(1000);
    shown.UpdateAt(milliseconds(249), 999000, 249);
    EXPECT_EQ(std::vector<std::string>{}, shown.Written) << "a short conversion shows nothing";

    shown.UpdateAt(milliseconds(250), 1000000, 250);
    shown.UpdateAt(milliseconds(499), 1900000, 400);
    const std::string first = "\r1,000,000 records converted, 4,000,000 a second, 25 % of the input read";
    EXPECT_EQ(std::vector<std::string>{first}, shown.Written);

    // Slower now: the shorter line is padded over the end of the longer one.
    shown.UpdateAt(milliseconds(10000), 2000000, 1000);
    const std::string second = "\r2,000,000 records converted, 200,000 a second, 100 % of the input read";
    ASSERT_EQ(2u, shown.Written.size());
    EXPECT_EQ(second + std::string(first.size() - second.size(), ' '), shown.Written[1]);

    shown.Progress.Clear();
    ASSERT_EQ(3u, shown.Written.size());
    EXPECT_EQ("\r" + std::string(second.size() - 1, ' ') + "\r", shown.Written[2]) << "the terminal left clean";
    shown.Progress.Clear();
    EXPECT_EQ(3u, shown.Written.size()) << "nothing to blank";
}

TEST(ConversionProgress, WithoutTheInputsSizeTheShareIsLeftOutAndNeverPassesAHundred)
{
    SteppedProgress unknown(0);
    unknown.UpdateAt(milliseconds(500), 1234, 99999);
    EXPECT_EQ(std::vector<std::string>{"\r1,234 records converted, 2,468 a second"}, unknown.Written);

    SteppedProgress grown(100); // a file that grew while it was read
    grown.UpdateAt(milliseconds(1000), 7, 150);
    EXPECT_EQ(std::vector<std::string>{"\r7 records converted, 7 a second, 100 % of the input read"}, grown.Written);
}

TEST(ConversionProgress, CountsAreGroupedByThousands)
{
    const struct
    {
        long long Count;
        const char* Shown;
    } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {123456, "123,456"}, {180000000, "180,000,000"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.Shown, GroupedDigits(c.Count)) << c.Count;
}

TEST(ConversionProgress, TheConversionBlanksTheLineBeforeAnErrorLineAndAtTheEnd)
{
    // A conversion whose clock moves 300 ms every time it is looked at.
    std::string recording = RecordLine(
        []
        {
            RecordingRecord start;
            start.Type = RecordType::FileStart;
            start.Time = TestWallStart();
            start.Version = RecordingSchemaVersion;
            start.File = 1;
            return start;
        }());
    RecordingRecord change;
    change.Type = RecordType::Change;
    change.Time = TestWallStart();
    change.Label = "UCE Slave 1";
    change.Hex = "01";
    change.Bits = "00000001";
    for (int i = 0; i < 3 * ConversionProgress::UpdatesPerLook; ++i)
    {
        change.Ms = i;
        recording += RecordLine(change);
        if (i == 2 * ConversionProgress::UpdatesPerLook)
            recording += "{ damaged\n";
    }

    const ScratchFolder scratch;
    const std::string errorsPath = scratch.PathOf("errors.txt");
    // In binary, so that the bytes read back are those written, also on Windows.
    std::FILE* errors = std::fopen(errorsPath.c_str(), "wb");
    ASSERT_NE(nullptr, errors);
    auto now = std::chrono::steady_clock::time_point{};
    ConversionProgress progress(
        recording.size(),
        [&now]
        {
            now += milliseconds(300);
            return now;
        },
        [errors](const std::string& text) { std::fputs(text.c_str(), errors); });
    std::istringstream input(recording);
    const std::unique_ptr<RecordFormat> csv = MakeRecordFormat(FormatKind::Csv);
    MemoryOutput output;
    EXPECT_EQ(1, ConvertRecordingStreams({{&input, "file1.jsonl"}}, *csv, output, errors, &progress));
    std::fclose(errors);

    const std::string written = ReadText(errorsPath);
    const size_t report = written.find("quorvane-record: file1.jsonl:2051: not a JSON object; line skipped\n");
    ASSERT_NE(std::string::npos, report) << written;
    EXPECT_EQ(1, std::count(written.begin(), written.end(), '\n')) << "the status lines are no lines: " << written;
    const std::string before = written.substr(0, report);
    const std::string after = written.substr(report);
    EXPECT_NE(std::string::npos, before.find("\r1,023 records converted, ")) << "drawn before the error: " << written;
    EXPECT_TRUE(EndsBlanked(before)) << "blanked before the error line: " << written;
    EXPECT_NE(std::string::npos, after.find(" records converted, ")) << "drawn again after it: " << written;
    EXPECT_TRUE(EndsBlanked(after)) << "blanked at the end: " << written;
}
