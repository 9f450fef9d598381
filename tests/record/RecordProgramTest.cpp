// The recorder program itself: its command line and exit statuses, its stop and reopen
// signals, its files when the disk fills up, and its forms, against the simulator on
// 127.0.0.1.
#include "RecordTestSupport.h"

#include "ConversionProgress.h"
#include "RecordingJson.h"
#include "Version.h"
#include "support/BenchScenario.h"

#include "support/ProgramProcess.h"
#include "support/ScratchFolder.h"
#include "support/SimulatorProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <thread>

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace
{
/// Every line of standard error, each a complete line.
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Cuts at each '\n' and drops it, but keeps a '\r' before it, which the CSV checks rely on.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // Text after the last line break counts as a line too: "a\nb" gives two lines, "a\n" one and
    // empty text none. An unfinished message therefore still shows in a test that counts lines.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

/// The recording files of a folder, oldest first, with their folder.
std::vector<std::string> RecordingFiles(const std::string& folder)
{
    std::vector<std::string> paths;
    // With an error code, a folder that does not exist yet yields an empty list instead of an
    // exception, so tests can poll before the recorder has created it.
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ignored))
        paths.push_back(entry.path().string());
    // A directory is listed in no particular order; the names sort in the order the files were
    // started.
    std::sort(paths.begin(), paths.end());
    return paths;
}

/// Waits until the condition holds, at most timeoutMs.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    // The steady clock, so that setting the system's time can neither cut the wait short nor
    // stretch it.
    const auto end = std::chrono::steady_clock::now() + milliseconds(timeoutMs);
    // The condition is tried before the time is looked at: one that already holds returns at once,
    // and one that comes true during the last sleep still counts.
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(milliseconds(20));
    }
    return true;
}

/// The records of the recording's only file in the folder (none when there is none).
std::vector<Json> RecordsInFolder(const std::string& folder)
{
    const std::vector<std::string> files = RecordingFiles(folder);
    // No file and several files both give an empty list, so a caller that expects records fails on
    // the list and not on a wrong index.
    return files.size() == 1 ? RecordsOf(ReadText(files[0])) : std::vector<Json>{};
}

/// The whole records of a file the recorder is still writing: its last line may be only
/// partly written yet, and is left out.
std::vector<Json> WholeRecordsSoFar(const std::string& path)
{
    const std::string text = ReadText(path);
    // Keeps the text up to and including the last line break. With no line break at all, rfind
    // gives npos, which wraps to 0 when 1 is added, and the result is no records rather than half
    // of one.
    return RecordsOf(text.substr(0, text.rfind('\n') + 1));
}

/// The whole records so far of the recording's only file in the folder.
std::vector<Json> WholeRecordsInFolderSoFar(const std::string& folder)
{
    const std::vector<std::string> files = RecordingFiles(folder);
    // Empty until exactly one file exists, which lets a WaitUntil condition call this from the
    // moment the recorder starts.
    return files.size() == 1 ? WholeRecordsSoFar(files[0]) : std::vector<Json>{};
}

// The simulator's address as the HOST:PORT argument the recorder takes, not the bare number.
std::string Port(const SimulatorProcess& simulator)
{
    return "127.0.0.1:" + std::to_string(simulator.Port());
}

/// A device of two UCE slaves whose data change at fixed times, as in the worked example.
const char* const TwoSlaveScenario = R"({
  "nodes": [ { "type": 4, "slaves": [
      { "id": 1, "in_start": 0, "in_length": 2, "out_start": 2, "out_length": 1 },
      { "id": 2, "in_start": 3, "in_length": 1, "out_start": 4, "out_length": 1 } ] } ],
  "pattern": "script",
  "script": [
    { "at_ms": 200, "line": "Data in 1:05 2:30 4:FF" },
    { "at_ms": 200, "line": "Database changed: 3:81" },
    { "at_ms": 600, "line": "Data out 5:1 3:81" }
  ]
})";
/// Writes a recording of `changes` change records into the named pipe `fifo` in two halves,
/// with a pause between them longer than a status line waits before it is first drawn: a
/// conversion that reads the pipe takes that long whatever the machine's speed. Gives up when
/// no reader opens the pipe within 10 s.
void FeedSlowly(const std::string& fifo, int changes)
{
    int pipe = -1;
    // Opening a pipe for writing without blocking fails as long as nobody reads it, so the open is
    // tried again: 1000 tries 10 ms apart are the 10 s. A blocking open would hang the test if the
    // converter never came up.
    for (int tries = 0; tries < 1000 && pipe < 0; ++tries)
        if ((pipe = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0)
            std::this_thread::sleep_for(milliseconds(10));
    // A failed ASSERT leaves just this function; the calling test goes on and meets the
    // converter's end by itself.
    ASSERT_GE(pipe, 0) << "no reader opened " << fifo;
    // Blocking again, so a write into a full pipe waits for the reader instead of failing.
    fcntl(pipe, F_SETFL, fcntl(pipe, F_GETFL) & ~O_NONBLOCK);
    auto write = [pipe](const std::string& text)
    {
        // A write may take only part of the text, so the rest is offered again from where it
        // stopped.
        for (size_t done = 0; done < text.size();)
        {
            const ssize_t count = ::write(pipe, text.data() + done, text.size() - done);
            ASSERT_GT(count, 0);
            done += static_cast<size_t>(count);
        }
    };
    // One record object serves for every line: the file start first, then the changes, which
    // differ from one another just in Ms.
    RecordingRecord record;
    record.Type = RecordType::FileStart;
    record.Time = TestWallStart();
    record.Version = RecordingSchemaVersion;
    record.File = 1;
    // The file start goes into the first half, ahead of all changes, as a recording begins with
    // it.
    std::string half = RecordLine(record);
    record.Type = RecordType::Change;
    record.Label = "UCE Slave 1";
    record.Hex = "01";
    record.Bits = "00000001";
    for (int i = 0; i < changes; ++i)
    {
        record.Ms = i;
        half += RecordLine(record);
        // Writes at the middle and at the end: of 8 changes, after the 4th and after the 8th. A
        // single change has no middle, as 1 / 2 is 0, and goes out in one piece at the end.
        if (i + 1 == changes / 2 || i + 1 == changes)
        {
            write(half);
            half.clear();
            // The pause stands between the halves only; after the last one it would merely delay
            // the end.
            if (i + 1 < changes)
                std::this_thread::sleep_for(2 * ConversionProgress::RedrawPeriod);
        }
    }
    // Closing the pipe is what tells the reader that the recording is over; until then it would
    // wait for more.
    close(pipe);
}
} // namespace

TEST(RecordProgram, HelpAndVersion)
{
    const ProgramEnd help = RunProgram(QUORVANE_RECORD_PATH, {"--help"});
    EXPECT_EQ(0, help.ExitCode);
    // rfind with position 0 can match at the start alone, so this asks whether the output begins
    // with the usage line.
    EXPECT_EQ(0u, help.Output.rfind("Usage: quorvane-record [OPTIONS] HOST:PORT\n", 0));
    const ProgramEnd version = RunProgram(QUORVANE_RECORD_PATH, {"--version"});
    EXPECT_EQ(0, version.ExitCode);
    EXPECT_EQ(std::string("quorvane-record ") + QuorvaneVersion + "\n", version.Output);
}

TEST(RecordProgram, BadUsageEndsWithStatus2AndOneLine)
{
    // A few of the refusals the option tests go through in full, here to see what the program
    // makes of them: status 2, apart from the 1 it ends with when files or output fail.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"300.1.1.1:23"},
        {"127.0.0.1:0"},
        {"127.0.0.1:65536"},
        {"--format", "xml", "127.0.0.1:23"},
        {"--rotate-size", "10", "127.0.0.1:23"},
        {"--bogus", "127.0.0.1:23"},
        {"--count", "-1", "127.0.0.1:23"},
    };
    for (const std::vector<std::string>& arguments : cases)
    {
        const ProgramEnd end = RunProgram(QUORVANE_RECORD_PATH, arguments);
        EXPECT_EQ(2, end.ExitCode) << ::testing::PrintToString(arguments);
        // Standard output is where records go, so a program reading it must not be handed an error
        // message instead.
        EXPECT_TRUE(end.Output.empty()) << end.Output;
        const std::vector<std::string> lines = LinesOf(end.Errors);
        ASSERT_EQ(1u, lines.size()) << end.Errors;
        EXPECT_EQ(0u, lines[0].rfind("quorvane-record: ", 0)) << lines[0];
    }
}

TEST(RecordProgram, AFolderThatCannotBeWrittenEndsWithStatus1BeforeAnyConnect)
{
    // A device that answers is running, so an error about the folder can't stem from a failed
    // connection.
    SimulatorProcess simulator;
    ASSERT_TRUE(simulator.Started());
    const ScratchFolder files;
    // A plain file where the path needs a folder: nothing can be created below it, whoever asks.
    files.Write("plain-file", "");
    fs::create_directories(files.PathOf("read-only"));
    // The other user the recorder runs as may pass through the scratch folder but not write in it.
    // Without the execute bits it could not reach the read-only folder, and the second case would
    // fail for the wrong reason.
    fs::permissions(files.PathOf(""), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(files.PathOf("read-only"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                                   fs::perms::group_exec | fs::perms::others_read |
                                                   fs::perms::others_exec);
    const struct
    {
        std::string Folder;
        std::string Says;
    } cases[] = {
        {files.PathOf("plain-file/recordings"), "cannot create the folder " + files.PathOf("plain-file/recordings")},
        {files.PathOf("read-only"), "cannot write " + files.PathOf("read-only") + "/quorvane-"},
    };
    for (const auto& c : cases)
    {
        ProgramStart start;
        start.AsNobody = true; // as root, a folder's permissions would not hold
        const ProgramEnd end = RunProgram(QUORVANE_RECORD_PATH, {"--out", c.Folder, Port(simulator)}, 10000, start);
        EXPECT_EQ(1, end.ExitCode) << c.Folder << ": " << end.Errors;
        const std::vector<std::string> lines = LinesOf(end.Errors);
        ASSERT_EQ(1u, lines.size()) << end.Errors;
        EXPECT_EQ(0u, lines[0].rfind("quorvane-record: " + c.Says, 0)) << lines[0];
        // The sum is npos only when neither reason is found: npos + npos + 1 wraps around to npos.
        // If one is found at position 40, the other's npos and the 1 cancel out and 40 remains.
        EXPECT_NE(std::string::npos, lines[0].find(": Permission denied") + lines[0].find(": Not a directory") + 1)
            << "with the system's reason: " << lines[0];
    }
}

TEST(RecordProgram, AStandardOutputThatCannotBeWrittenEndsWithStatus1)
{
    SimulatorProcess simulator;
    ASSERT_TRUE(simulator.Started());
    ProgramStart start;
    // Every write to this device fails as if the disk were full, which gives the fixed reason
    // compared below.
    start.OutputFile = "/dev/full";
    const ProgramEnd end = RunProgram(QUORVANE_RECORD_PATH, {Port(simulator)}, 10000, start);
    EXPECT_EQ(1, end.ExitCode);
    EXPECT_EQ("quorvane-record: cannot write standard output: No space left on device\n", end.Errors);
}

TEST(RecordProgram, StopSignalsMidWriteLeaveEveryRecordWholeAndEndWithStatus0)
{
    // The whole table changing every 50 ms keeps the recorder writing, so the signal is likely to
    // come in the middle of its output.
    SimulatorProcess simulator({"--full-table", "--rate-ms", "50"});
    ASSERT_TRUE(simulator.Started());
    for (const int signal : {SIGTERM, SIGINT})
    {
        // A new folder and a new recorder for each signal, because the waits and checks below
        // expect exactly one file; the simulator serves both rounds.
        const ScratchFolder files;
        const std::string folder = files.PathOf("out");
        ProgramProcess recorder(QUORVANE_RECORD_PATH, {"--out", folder, "--raw", Port(simulator)});
        ASSERT_TRUE(WaitUntil(
            [&]
            {
                const std::vector<std::string> paths = RecordingFiles(folder);
                // Half a megabyte shows that the recording is well under way, far past its opening
                // records.
                return paths.size() == 1 && fs::file_size(paths[0]) > 500000;
            },
            20000))
            << recorder.ErrorsSoFar();
        recorder.Signal(signal);
        const std::optional<ProgramEnd> end = recorder.WaitForEnd(3000);
        ASSERT_TRUE(end) << "still running after the signal";
        EXPECT_EQ(0, end->ExitCode);
        EXPECT_EQ("", end->Errors);

        const std::string text = ReadText(RecordingFiles(folder).at(0));
        ASSERT_FALSE(text.empty());
        // A record cut off by the stop would leave the file without its closing line break.
        EXPECT_EQ('\n', text.back());
        const std::vector<Json> records = RecordsOf(text);
        ASSERT_FALSE(records.empty());
        const Json& stopped = records.back();
        EXPECT_EQ("stopped", stopped.at("type"));
        EXPECT_EQ(signal == SIGTERM ? "SIGTERM" : "SIGINT", stopped.at("reason"));
        // The recorder's own count must match the change records found in the file, so a change
        // that was counted but not written out before the end would show here.
        EXPECT_EQ(OfType(records, "change").size(), stopped.at("changes").get<size_t>());
        EXPECT_GT(stopped.at("changes").get<size_t>(), 600u);
    }
}

TEST(RecordProgram, AStopEndsAConfigurationReadThatWaitsForASilentDevice)
{
    SimulatorProcess simulator({"--silent"});
    ASSERT_TRUE(simulator.Started());
    const ScratchFolder files;
    const std::string folder = files.PathOf("out");
    ProgramProcess recorder(QUORVANE_RECORD_PATH, {"--out", folder, Port(simulator)});
    // Waits on whole records, since the file is read while the recorder may still be writing its
    // last line.
    ASSERT_TRUE(WaitUntil([&] { return OfType(WholeRecordsInFolderSoFar(folder), "connected").size() == 1; }, 10000));
    // Time for the recorder to go from the connected record into reading the configuration, so
    // that the signal meets it waiting there.
    std::this_thread::sleep_for(milliseconds(300));
    const auto signalled = std::chrono::steady_clock::now();
    recorder.Signal(SIGTERM);
    const std::optional<ProgramEnd> end = recorder.WaitForEnd(3000);
    ASSERT_TRUE(end) << "the read waits up to 15 s for the silent device; the stop must not";
    // Two seconds are far below the 15 s the read may wait, so an end within them can't come from
    // the read's own timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, milliseconds(2000));
    EXPECT_EQ(0, end->ExitCode);
    // The complete list of types: a record of a lost or failed connection before `stopped` would
    // break it. The file can be read to its end here because the recorder has finished.
    EXPECT_EQ((std::vector<std::string>{"recording", "attempt", "connected", "stopped"}),
              TypesOf(RecordsInFolder(folder)))
        << "the read cut short is no failure of the device's";
}

TEST(RecordProgram, SighupReopensTheFileUnderItsNameAfterLogrotateMovedIt)
{
    SimulatorProcess simulator({"--rate-ms", "50"});
    ASSERT_TRUE(simulator.Started());
    const ScratchFolder files;
    const std::string folder = files.PathOf("out");
    ProgramProcess recorder(QUORVANE_RECORD_PATH, {"--out", folder, Port(simulator)});
    ASSERT_TRUE(WaitUntil([&] { return OfType(WholeRecordsInFolderSoFar(folder), "change").size() >= 5; }, 10000));
    const std::string path = RecordingFiles(folder).at(0);
    // A rename does not touch the open file: the recorder goes on writing into the moved one until
    // the signal makes it open the old name again.
    fs::rename(path, path + ".1");
    recorder.Signal(SIGHUP);
    // The old name exists again only once the recorder has reopened it. Five changes in the new
    // file then prove that recording goes on there.
    ASSERT_TRUE(
        WaitUntil([&] { return fs::exists(path) && OfType(WholeRecordsSoFar(path), "change").size() >= 5; }, 10000));
    recorder.Signal(SIGTERM);
    const std::optional<ProgramEnd> end = recorder.WaitForEnd(3000);
    ASSERT_TRUE(end);
    EXPECT_EQ(0, end->ExitCode);

    const std::vector<Json> moved = RecordsOf(ReadText(path + ".1"));
    const std::vector<Json> fresh = RecordsOf(ReadText(path));
    const std::vector<std::string> movedTypes = TypesOf(moved);
    ASSERT_GE(movedTypes.size(), 4u);
    EXPECT_EQ((std::vector<std::string>{"recording", "attempt", "connected", "configuration"}),
              std::vector<std::string>(movedTypes.begin(), movedTypes.begin() + 4));
    // The new file opens with the configuration and the state, so it can be read without the moved
    // one. It has no attempt or connected record at this point, as the connection was kept.
    const std::vector<std::string> freshTypes = TypesOf(fresh);
    ASSERT_GE(freshTypes.size(), 3u);
    EXPECT_EQ((std::vector<std::string>{"recording", "configuration", "state"}),
              std::vector<std::string>(freshTypes.begin(), freshTypes.begin() + 3));
    // The numbering goes on over the reopen: the moved file was the first of this recording.
    EXPECT_EQ(2, fresh[0].at("file"));
    EXPECT_EQ("stopped", fresh.back().at("type"));
    // No change lost or doubled across the reopen.
    EXPECT_EQ(OfType(moved, "change").size() + OfType(fresh, "change").size(), fresh.back().at("changes"));
}

TEST(RecordProgram, AFullDiskEndsWithStatus1AndLeavesOnlyWholeRecords)
{
    SimulatorProcess simulator({"--full-table", "--rate-ms", "50"});
    ASSERT_TRUE(simulator.Started());
    const ScratchFolder files;
    const std::string folder = files.PathOf("out");
    ProgramStart start;
    // A limit on file size makes the write fail at a known point without filling a disk. The
    // system's reason is then "File too large", not the "No space left on device" of a full one.
    start.FileSizeLimit = 300000; // the disk is full at 300 KB
    const ProgramEnd end = RunProgram(QUORVANE_RECORD_PATH, {"--out", folder, Port(simulator)}, 20000, start);
    EXPECT_EQ(1, end.ExitCode);
    const std::vector<std::string> lines = LinesOf(end.Errors);
    ASSERT_EQ(1u, lines.size()) << end.Errors;
    const std::string path = RecordingFiles(folder).at(0);
    EXPECT_EQ("quorvane-record: cannot write " + path + ": File too large", lines[0]);

    const std::string text = ReadText(path);
    // The file may end below the limit, because a record that did not fit has to go entirely. The
    // lower bound shows that the records before it were kept.
    EXPECT_LE(text.size(), 300000u);
    ASSERT_GT(text.size(), 200000u);
    EXPECT_EQ('\n', text.back()) << "the file ends with a whole record";
    EXPECT_GT(OfType(RecordsOf(text), "change").size(), 500u);
}

TEST(RecordProgram, DurationAndCountEndTheRecording)
{
    const ScratchFolder files;
    // The scenario is written before the simulator starts and reads it. The folder is declared
    // first, so it is still there when the simulator is destroyed.
    SimulatorProcess simulator({"--scenario", files.Write("scenario.json", TwoSlaveScenario)});
    ASSERT_TRUE(simulator.Started());

    // Taken before the program starts, so the span also covers its start and end and can't come
    // out shorter than the recording itself.
    const auto started = std::chrono::steady_clock::now();
    const ProgramEnd timed = RunProgram(QUORVANE_RECORD_PATH, {"--duration", "1.5", Port(simulator)});
    EXPECT_GE(std::chrono::steady_clock::now() - started, milliseconds(1500));
    EXPECT_EQ(0, timed.ExitCode) << timed.Errors;
    const std::vector<Json> records = RecordsOf(timed.Output);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ("duration", records.back().at("reason"));
    EXPECT_GE(records.back().at("ms"), 1500);

    const ProgramEnd counted = RunProgram(QUORVANE_RECORD_PATH, {"--count", "2", Port(simulator)});
    EXPECT_EQ(0, counted.ExitCode) << counted.Errors;
    const std::vector<Json> some = RecordsOf(counted.Output);
    // The script counts bytes from 1, the slaves' starts from 0: the first slave's inputs are
    // bytes 1 and 2, its output byte 3. The higher byte is shown first, so 1:05 2:30 becomes
    // 00110000 00000101, and 3:81 becomes 10000001. Both changes belong to the first slave, and
    // the count of 2 ends the recording before the second slave's.
    EXPECT_EQ((std::vector<std::string>{"UCE Slave 1 in > 00110000 00000101", "UCE Slave 1 out > 10000001"}),
              ChangeLinesOf(some));
    ASSERT_FALSE(some.empty());
    EXPECT_EQ("count", some.back().at("reason"));
}

TEST(RecordProgram, TextAndCsvHoldTheMonitorsChangeLines)
{
    const ScratchFolder files;
    SimulatorProcess simulator({"--scenario", files.Write("scenario.json", TwoSlaveScenario)});
    ASSERT_TRUE(simulator.Started());

    const ProgramEnd text = RunProgram(QUORVANE_RECORD_PATH, {"--format", "text", "--count", "4", Port(simulator)});
    EXPECT_EQ(0, text.ExitCode) << text.Errors;
    std::vector<std::string> lines;
    // Takes the date and time off a line and captures the rest, which alone is the same from run
    // to run.
    const std::regex stamped(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d: (.*)$)");
    for (const std::string& line : LinesOf(text.Output))
    {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, stamped)) << line;
        lines.push_back(match[1]);
    }
    // The comparison below reaches up to the ninth line, so fewer would put its range past the
    // end.
    ASSERT_GE(lines.size(), 9u);
    // Compares the second to the ninth line; the first and anything after the four changes are
    // left open. Byte 4 set to FF is the second slave's input and byte 5 set to 1 its output. The
    // repeated 3:81 in the last script line changes nothing and so gives no further line.
    EXPECT_EQ((std::vector<std::string>{"Connecting to " + Port(simulator) + " (attempt 1)", "Connected",
                                        "Fetching configuration...", "Configuration read",
                                        "UCE Slave 1 in > 00110000 00000101", "UCE Slave 1 out > 10000001",
                                        "UCE Slave 2 in > 11111111", "UCE Slave 2 out > 00000001"}),
              std::vector<std::string>(lines.begin() + 1, lines.begin() + 9));

    const ProgramEnd csv = RunProgram(QUORVANE_RECORD_PATH, {"--format", "csv", "--count", "4", Port(simulator)});
    EXPECT_EQ(0, csv.ExitCode) << csv.Errors;
    const std::vector<std::string> rows = LinesOf(csv.Output);
    // A header and four changes: CSV has no rows for connecting or for the configuration, unlike
    // the text form.
    ASSERT_EQ(5u, rows.size()) << csv.Output;
    // Rows end in "\r\n"; LinesOf removes the '\n' and the '\r' stays to be checked.
    EXPECT_EQ("time,ms,row,label,direction,hex,bits\r", rows[0]);
    // Time in UTC to the millisecond and then the milliseconds of the recording vary, so they are
    // checked by shape; the columns after them are captured and compared exactly.
    const std::regex change(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z,\d+,(.*)\r$)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(rows[4], match, change)) << rows[4];
    EXPECT_EQ("1,UCE Slave 2,out,01,00000001", match[1].str());
}

TEST(RecordProgram, FilesFollowOneAnotherBySizeAndOnlyTheNewestAreKept)
{
    SimulatorProcess simulator({"--full-table", "--rate-ms", "50"});
    ASSERT_TRUE(simulator.Started());
    const ScratchFolder files;
    const std::string folder = files.PathOf("out");
    ProgramProcess recorder(QUORVANE_RECORD_PATH,
                            {"--out", folder, "--rotate-size", "0.1", "--max-files", "3", Port(simulator)});
    // Only a file the recorder has finished is read while it runs: the one before the newest
    // (the names sort in the order the files started). The newest may end in a line still
    // being written. A file removed meanwhile reads as empty, and the wait goes on.
    auto finishedFileNumber = [&]
    {
        const std::vector<std::string> paths = RecordingFiles(folder);
        const std::vector<Json> records =
            paths.size() < 2 ? std::vector<Json>{} : RecordsOf(ReadText(paths[paths.size() - 2]));
        return records.empty() ? 0 : records[0].at("file").get<int>();
    };
    // Once file 5 is finished, more files have been started than the three that may stay, so older
    // ones must have been removed.
    ASSERT_TRUE(WaitUntil([&] { return finishedFileNumber() >= 5; }, 20000)) << recorder.ErrorsSoFar();
    recorder.Signal(SIGTERM);
    const std::optional<ProgramEnd> end = recorder.WaitForEnd(3000);
    ASSERT_TRUE(end);
    EXPECT_EQ(0, end->ExitCode) << end->Errors;

    const std::vector<std::string> paths = RecordingFiles(folder);
    ASSERT_EQ(3u, paths.size());
    int number = 0;
    for (const std::string& path : paths)
    {
        // The limit of 0.1 is 0.1 x 1048576 = 104857.6 bytes, rounded up to 104858 below, plus
        // room for what is written before the next checkpoint.
        const std::string text = ReadText(path);
        // About 100 KB each: a file ends at the first checkpoint after it is full, so it can
        // hold the records of one more text of the device's (at most about 100 changes).
        EXPECT_LE(text.size(), 104858u + 20000) << path;
        const std::vector<Json> records = RecordsOf(text);
        // The first file has no predecessor to compare with, and its number depends on how long
        // the recorder ran. From there the numbers must rise by one, such as 5, 6, 7.
        if (number > 0)
        {
            EXPECT_EQ(number + 1, records.at(0).at("file")) << "the newest files, one after the other";
        }
        number = records.at(0).at("file");
    }
}

TEST(RecordProgram, AConversionShowsItsProgressOnATerminalAndNothingElsewhere)
{
    for (const bool terminal : {false, true})
    {
        const ScratchFolder files;
        const std::string fifo = files.PathOf("recording.jsonl");
        ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
        ProgramStart start;
        start.ErrorsOnTerminal = terminal;
        // The converter must be started before the pipe is fed: FeedSlowly runs in this thread and
        // gives up unless a reader opens the other end.
        ProgramProcess converter(QUORVANE_RECORD_PATH, {"--from", fifo, "--format", "csv"}, start);
        ASSERT_TRUE(converter.Started());
        // Four times UpdatesPerLook puts twice that many changes on each side of the pause, so
        // changes still arrive after the status line has become due.
        FeedSlowly(fifo, 4 * ConversionProgress::UpdatesPerLook);
        const std::optional<ProgramEnd> end = converter.WaitForEnd(20000);
        ASSERT_TRUE(end);
        EXPECT_EQ(0, end->ExitCode) << end->Errors;
        EXPECT_EQ(4 * ConversionProgress::UpdatesPerLook + 1, std::count(end->Output.begin(), end->Output.end(), '\n'))
            << "a header row and every change";
        if (!terminal)
        {
            EXPECT_EQ("", end->Errors) << "standard error is no terminal: nothing but errors goes there";
            continue;
        }
        // The status line, written over itself, and blanked at the end: no line of its own.
        EXPECT_NE(std::string::npos, end->Errors.find(" records converted, ")) << end->Errors;
        // The line is redrawn with '\r' alone; a line break would leave a copy of it on the
        // terminal at each redraw.
        EXPECT_EQ(std::string::npos, end->Errors.find('\n')) << end->Errors;
        ASSERT_FALSE(end->Errors.empty());
        // Ending on '\r' puts the cursor back at the start of the blanked line, where the shell's
        // prompt can follow.
        EXPECT_EQ('\r', end->Errors.back()) << end->Errors;
    }
}
