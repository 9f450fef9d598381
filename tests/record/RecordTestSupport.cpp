/*
 * Turns the recorder's JSON Lines text into values a test can compare, and drives a recording
 * session by hand inside the test's process. The session's output gathers in memory, is parsed
 * line by line into records, and the filters narrow those to one type, to type names or to change
 * lines. Output is complete only after a flush, which the ticking and finishing methods do before
 * they parse.
 */
#include "RecordTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

std::chrono::system_clock::time_point UtcAt(int year, int month, int day, int hour, int minute, int second,
                                            int millisecond)
{
    auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    long long days = 0;
    for (int y = 1970; y < year; ++y)
        days += leap(y) ? 366 : 365;
    // The leap day is added only once February has passed: for 1 March 2024 this gives 31 + 28 + 1
    // = 60 days.
    for (int m = 1; m < month; ++m)
        days += monthDays[m - 1] + (m == 2 && leap(year) ? 1 : 0);
    days += day - 1;
    const long long ms = ((days * 24 + hour) * 60 + minute) * 60000LL + second * 1000LL + millisecond;
    // Relies on system_clock counting from 1970-01-01 UTC, the year the day count starts at.
    return std::chrono::system_clock::time_point{} + std::chrono::milliseconds(ms);
}

std::chrono::system_clock::time_point TestWallStart()
{
    return UtcAt(2026, 12, 16, 9, 18, 15, 123);
}

std::vector<Json> RecordsOf(const std::string& text)
{
    std::vector<Json> records;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
    {
        // With exceptions off, a malformed line yields a discarded value that is no object, so the
        // test fails but the later lines are still read.
        const Json record = Json::parse(line, nullptr, false);
        EXPECT_TRUE(record.is_object()) << "not a record: " << line;
        if (record.is_object())
            records.push_back(record);
    }
    return records;
}

std::vector<Json> OfType(const std::vector<Json>& records, const std::string& type)
{
    std::vector<Json> found;
    for (const Json& record : records)
        if (record.value("type", "") == type)
            found.push_back(record);
    return found;
}

std::vector<std::string> TypesOf(const std::vector<Json>& records)
{
    std::vector<std::string> types;
    for (const Json& record : records)
        types.push_back(record.value("type", ""));
    return types;
}

std::vector<std::string> ChangeLinesOf(const std::vector<Json>& records)
{
    std::vector<std::string> lines;
    for (const Json& change : OfType(records, "change"))
        lines.push_back(change.value("label", "") + " " + change.value("dir", "") + " > " + change.value("bits", ""));
    return lines;
}

std::string ReadText(const std::string& path)
{
    // Binary mode keeps line ends as they are on every platform; a file that cannot be opened
    // gives an empty string.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A clock passed in is kept by reference and must outlive the run.
SessionRun::SessionRun(uint16_t port, bool raw, const RecordClock* clock)
    : Clock(clock ? *clock : SystemClock), Format(MakeRecordFormat(FormatKind::Jsonl))
{
    const DeviceAddress device{"127.0.0.1", port};
    Writer = std::make_unique<RecordWriter>(*Format, Output, RecordingInfo{device.Text(), raw, 0}, Clock.Now());
    EXPECT_TRUE(Writer->Start());
    Recording = std::make_unique<RecordSession>(Link, device, *Writer, Clock, Backoff, raw);
}

bool SessionRun::TickUntil(const std::function<bool(const std::vector<Json>&)>& condition, int timeoutMs)
{
    // The deadline runs on real time, not on Clock, so a clock the test sets or jumps neither ends
    // nor prolongs the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        Recording->Tick();
        Writer->Flush();
        if (condition(RecordsOf(Output.Text)))
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void SessionRun::TickFor(int milliseconds)
{
    // The condition never holds, so the false returned at the deadline is the expected end.
    TickUntil([](const std::vector<Json>&) { return false; }, milliseconds);
}

std::vector<Json> SessionRun::Finish()
{
    // The session finishes first, so that the flush also takes what finishing has written.
    Recording->Finish();
    Writer->Flush();
    return Records();
}

std::vector<Json> SessionRun::Records()
{
    return RecordsOf(Output.Text);
}
