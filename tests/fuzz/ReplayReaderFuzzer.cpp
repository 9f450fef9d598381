// Fuzz target: any bytes as a recording given to quorvane-sim --replay. Every line must be
// read as a record or refused with a one-line reason, never crash or hang; what a replay of
// it sends, over a few connections with the recording looped or not, must be what a device
// may send: recorded texts as they were, and data messages the monitor reads whole.
//
// Input: byte 0 chooses the replay's settings (loop or not, and a speed); the rest is the file.
#include "FuzzCheck.h"

#include "tools/sim/DataArea.h"
#include "tools/sim/ReplayRecording.h"
#include "tools/sim/ReplaySource.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

namespace
{
/// Steps of the replay's clock per connection: enough for a small recording to play out
/// once or twice (each pass of a looped one reads the file again).
constexpr int MaxSteps = 60;

FUZZ_ORACLE void CheckRecord(bool accepted, const ReplayRecord& record, const std::string& error)
{
    if (!accepted)
    {
        FUZZ_CHECK(!error.empty());
        FUZZ_CHECK(error.find_first_of("\r\n") == std::string::npos);
        return;
    }
    FUZZ_CHECK(record.Ms >= 0);
    FUZZ_CHECK(record.Rows.size() <= static_cast<size_t>(MaxNodes * MaxSlavesPerNode));
    FUZZ_CHECK(record.Bytes.size() <= static_cast<size_t>(MaxNodes * MaxSlavesPerNode));
    for (const auto& [in, out] : record.Bytes)
        FUZZ_CHECK(in.size() <= 255 && out.size() <= 255);
    // Only the records a replay plays have their fields read.
    FUZZ_CHECK(record.Type == ReplayRecord::Kind::FileStart || record.Type == ReplayRecord::Kind::Configuration ||
               record.Type == ReplayRecord::Kind::State || record.Type == ReplayRecord::Kind::Received ||
               record.Type == ReplayRecord::Kind::Disconnected || record.Type == ReplayRecord::Kind::Other);
}

FUZZ_ORACLE void CheckSent(const std::vector<OutgoingLine>& lines)
{
    for (const OutgoingLine& line : lines)
    {
        if (line.Raw)
            FUZZ_CHECK(!line.Bytes.empty());
        else if (line.IsDataMessage)
        {
            FUZZ_CHECK(line.Bytes.size() <= MaxDataLineLength);
            FUZZ_CHECK(!ParseDataMessage(line.Bytes).empty());
        }
        else
            FUZZ_CHECK(line.Bytes.empty()); // the line end that closes a line left open
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);

    // Line by line, as the replay reads it.
    std::istringstream lines(file);
    std::string line;
    bool complete = false;
    bool tooLong = false;
    while (ReadRecordingLine(lines, line, complete, tooLong))
    {
        ReplayRecord record;
        std::string error;
        const bool accepted = ParseReplayRecord(line, record, error);
        CheckRecord(accepted, record, error);
    }

    // The whole file replayed to a few connections, on a clock that only moves on.
    const ReplaySettings settings{(data[0] & 0x0E) == 0 ? 0.01 : (data[0] >> 4) + 0.5, (data[0] & 1) != 0};
    ReplaySource replay(std::make_unique<std::istringstream>(file), "fuzz", settings, [](const std::string&) {});
    std::string error;
    if (!replay.Open(error))
    {
        FUZZ_CHECK(!error.empty() && error.find_first_of("\r\n") == std::string::npos);
        return 0;
    }
    SimClock::time_point now{};
    for (int connection = 0; connection < 3; ++connection)
    {
        replay.BeginConnection();
        replay.StartStream(now);
        for (int step = 0; step < MaxSteps && !replay.ClosingConnection(); ++step)
        {
            const std::optional<SimClock::time_point> due = replay.NextDue();
            if (!due)
                break;
            now = std::max(now, *due);
            std::vector<OutgoingLine> sent;
            replay.Collect(now, sent);
            CheckSent(sent);
        }
    }
    return 0;
}
