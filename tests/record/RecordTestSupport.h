#pragma once

#include "RecordClock.h"
#include "RecordOutput.h"
#include "RecordSession.h"
#include "RecordWriter.h"

#include "link/CConfigProtocol.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using Json = nlohmann::json;

/// A UTC calendar time, worked out by counting the days of the years and months before it
/// (independently of the recorder's own date arithmetic).
std::chrono::system_clock::time_point UtcAt(int year, int month, int day, int hour, int minute, int second,
                                            int millisecond);
/// 2026-12-16T09:18:15.123Z, the moment most tests start at.
std::chrono::system_clock::time_point TestWallStart();

/// A clock the test sets by hand: nothing moves unless the test moves it.
class ManualClock : public RecordClock
{
public:
    ManualClock() : Stamp{TestWallStart(), std::chrono::steady_clock::time_point{} + std::chrono::hours(1)} {}
    RecordStamp Now() const override { return Stamp; }
    void Advance(std::chrono::milliseconds by)
    {
        Stamp.Wall += by;
        Stamp.Steady += by;
    }

private:
    RecordStamp Stamp;
};

/// The system's clocks, plus a jump the test can make: waits of the recorder (back-off)
/// pass at once, while the link's own timing stays real.
class JumpingClock : public RecordClock
{
public:
    RecordStamp Now() const override
    {
        return {std::chrono::system_clock::now() + Jumped, std::chrono::steady_clock::now() + Jumped};
    }
    void Jump(std::chrono::milliseconds by) { Jumped += by; }

private:
    std::chrono::milliseconds Jumped{0};
};

/// Records kept in memory; Append fails while Failing is set.
class MemoryOutput : public RecordOutput
{
public:
    bool NeedsNewFile(uint64_t, WallTime) const override { return !Started; }
    bool TimeIsUp(WallTime) const override { return !Started; }
    std::string NextFileName(WallTime) const override { return "memory"; }
    bool StartFile(WallTime, std::string&) override
    {
        Started = true;
        return true;
    }
    bool Append(const std::string& bytes, std::string& error) override
    {
        if (Failing)
        {
            error = "cannot write memory: No space left on device";
            return false;
        }
        Text += bytes;
        return true;
    }
    bool Reopen(bool& startsEmpty, std::string&) override
    {
        startsEmpty = false;
        return true;
    }
    bool StartsFiles() const override { return false; }

    std::string Text;
    bool Failing = false;

private:
    bool Started = false;
};

/// The records of JSON Lines text, in order; a line that is no JSON object fails the test.
std::vector<Json> RecordsOf(const std::string& text);
/// The records of one type.
std::vector<Json> OfType(const std::vector<Json>& records, const std::string& type);
/// The types of the records, in order.
std::vector<std::string> TypesOf(const std::vector<Json>& records);
/// The change records as the monitor's change lines without their time stamps:
/// "UCE Slave 1 in > 00110000 00000101".
std::vector<std::string> ChangeLinesOf(const std::vector<Json>& records);
/// The lines of a file.
std::string ReadText(const std::string& path);

/// The recorder's session in this process, writing JSON Lines to memory, for tests that run
/// it against the simulator tick by tick.
class SessionRun
{
public:
    explicit SessionRun(uint16_t port, bool raw = false, const RecordClock* clock = nullptr);

    /// Ticks every 10 ms until the condition holds on the records so far, at most timeoutMs.
    bool TickUntil(const std::function<bool(const std::vector<Json>&)>& condition, int timeoutMs);
    /// Ticks for the given time.
    void TickFor(int milliseconds);
    /// Ends the recording as the program does and returns every record.
    std::vector<Json> Finish();
    std::vector<Json> Records();

    CConfigProtocol Link;
    RecordSession& Session() { return *Recording; }

private:
    SystemRecordClock SystemClock;
    const RecordClock& Clock;
    MemoryOutput Output;
    std::unique_ptr<RecordFormat> Format;
    std::unique_ptr<RecordWriter> Writer;
    ReconnectBackoff Backoff{7};
    std::unique_ptr<RecordSession> Recording;
};
