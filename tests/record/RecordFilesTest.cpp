// The recording's files: rotation by size and by time (on a clock the test moves), the
// number kept, the reopen for logrotate, write failures that leave whole records, and the
// signals form's files, each a whole dump.
#include "DumpReading.h"
#include "RecordTestSupport.h"

#include "ReconnectBackoff.h"
#include "RecordFile.h"
#include "RecordFormat.h"
#include "RecordOutput.h"
#include "RecordText.h"
#include "RecordWriter.h"

#include "database/TableBuild.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <map>

#ifndef _WIN32
#include <locale.h>
#endif

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace
{
/// The files of a folder, by name, oldest first.
std::vector<std::string> FileNames(const std::string& folder)
{
    // A directory is listed in no particular order, hence the sort. It goes by bytes, which is
    // also the order of age for names whose time and number have a fixed width.
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

/// A writer into a scratch folder with a table of two rows, on a clock the test moves.
class RecordFiles : public ::testing::Test
{
protected:
    // Row 0 is slave 1 with two bytes in and one out; row 1 is slave 2 with one byte in. Fields
    // not set here are zero from Config{}. A failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        Config.Header.NodeCount = 1;
        Config.Nodes[0].NodeType = 4;
        Config.Nodes[0].SlaveCount = 2;
        Config.Nodes[0].SlaveId[0] = 1;
        Config.Nodes[0].SlaveId[1] = 2;
        Config.Nodes[0].InLength[0] = 2;
        Config.Nodes[0].OutStart[0] = 2;
        Config.Nodes[0].OutLength[0] = 1;
        Config.Nodes[0].InStart[1] = 3;
        Config.Nodes[0].InLength[1] = 1;
        ASSERT_EQ(BuildOutcome::Built, BuildRows(Config, *Table));
    }

    // Makes the output and the writer from the fixture's current Format, whose extension the files
    // get, so a test that wants another format sets it first. To start again within a test, drop
    // Writer and then Output before the call, as the size limit test does.
    void StartWriting(const FolderRotation& rotation)
    {
        Output = std::make_unique<FolderOutput>(Folder.PathOf("recordings"), Format->Extension(), rotation,
                                                [this](const std::string& warning) { Warnings.push_back(warning); });
        Writer =
            std::make_unique<RecordWriter>(*Format, *Output, RecordingInfo{"127.0.0.1:2323", true, 0}, Clock.Now());
        ASSERT_TRUE(Writer->Start()) << Writer->ErrorText();
    }

    // An event stamped with the clock as it stands. It points to the fixture's own table and
    // configuration, so a test changes the table's bytes before it records the event.
    RecordEvent Event(RecordKind kind)
    {
        RecordEvent event;
        event.Kind = kind;
        event.Stamp = Clock.Now();
        event.Config = &Config;
        event.Table = Table.get();
        return event;
    }

    /// The link comes up with the table, then `count` changes follow, a millisecond apart.
    void RecordChanges(int count)
    {
        Writer->Record(Event(RecordKind::Configuration));
        for (int i = 0; i < count; ++i)
        {
            Clock.Advance(milliseconds(1));
            Writer->Checkpoint(Clock.Now()); // as before every received text
            // Set after the checkpoint, so that a file started there begins with the bytes as they
            // were before this change. The rows take turns, and change i comes at millisecond i +
            // 1 when the clock starts at 0.
            Table->Rows[i % 2].DataIn[0] = static_cast<uint8_t>(i);
            RecordEvent change = Event(RecordKind::Change);
            change.Row = i % 2;
            Writer->Record(change);
            // A flush after every tenth change, so records reach the file in groups and a new file
            // can be due while some are still held back.
            if (i % 10 == 9)
            {
                ASSERT_TRUE(Writer->Flush()) << Writer->ErrorText();
            }
        }
        ASSERT_TRUE(Writer->Flush()) << Writer->ErrorText();
    }

    std::string PathOf(const std::string& name) const { return Folder.PathOf("recordings") + "/" + name; }

    // Declared before Output and Writer and so destroyed after them, when no file in the folder is
    // open any more. In the same way Writer goes before the Output and the Format it was made
    // from.
    ScratchFolder Folder;
    ManualClock Clock;
    DeviceConfig Config{};
    std::unique_ptr<IoDatabase> Table = std::make_unique<IoDatabase>();
    std::unique_ptr<RecordFormat> Format = MakeRecordFormat(FormatKind::Jsonl);
    std::unique_ptr<FolderOutput> Output;
    std::unique_ptr<RecordWriter> Writer;
    // What FolderOutput reports through its callback; tests that expect no trouble with the files
    // check that it is empty.
    std::vector<std::string> Warnings;
};
} // namespace

TEST_F(RecordFiles, TheFirstFileIsNamedByTheStartTimeAndStartsWithTheRecordingRecord)
{
    // The default rotation: no size limit, no time limit, every file kept. The name holds the
    // clock's start, 09:18:15.123, and the number 001.
    StartWriting({});
    EXPECT_EQ(std::vector<std::string>{"quorvane-20261216T091815.123Z-001.jsonl"},
              FileNames(Folder.PathOf("recordings")));
    const std::vector<Json> records = RecordsOf(ReadText(PathOf("quorvane-20261216T091815.123Z-001.jsonl")));
    ASSERT_EQ(1u, records.size()) << "written at once, before the device is reached";
    EXPECT_EQ("recording", records[0].at("type"));
    EXPECT_EQ(1, records[0].at("file"));
}

TEST_F(RecordFiles, AFullFileIsFollowedByOneThatStandsOnItsOwn)
{
    // A limit of 4096 bytes, no rotation by time, and 0 for the number kept, which keeps them all.
    StartWriting({4096, TimeRotation::None, 0});
    RecordChanges(200);

    const std::vector<std::string> names = FileNames(Folder.PathOf("recordings"));
    ASSERT_GE(names.size(), 5u);
    std::vector<long long> changeTimes;
    for (size_t f = 0; f < names.size(); ++f)
    {
        // A new file starts at the first checkpoint at which the next record might not fit: a
        // file ends at most one record (of one text) beyond the limit.
        const std::string text = ReadText(PathOf(names[f]));
        EXPECT_LE(text.size(), 4096u + 200) << names[f];
        if (f + 1 < names.size())
        {
            // The lower bound, 3696 bytes, shows that files do not end long before they are full.
            // The last file is left out, as it may have just begun.
            EXPECT_GE(text.size(), 4096u - 400) << names[f];
        }
        const std::vector<Json> records = RecordsOf(text);
        ASSERT_GE(records.size(), 2u) << names[f];
        EXPECT_EQ("recording", records[0].at("type")) << names[f];
        EXPECT_EQ(static_cast<int>(f + 1), records[0].at("file")) << names[f];
        // The start of the whole recording, the same in each file, and not the time this file was
        // started.
        EXPECT_EQ("2026-12-16T09:18:15.123Z", records[0].at("started")) << names[f];
        if (f > 0)
        {
            // Readable without the files before it: the configuration and the bytes as they stand.
            ASSERT_GE(records.size(), 4u);
            EXPECT_EQ("configuration", records[1].at("type")) << names[f];
            EXPECT_EQ(true, records[1].at("repeated")) << names[f];
            EXPECT_EQ("state", records[2].at("type")) << names[f];
            EXPECT_EQ(2u, records[2].at("rows").size());
        }
        if (f + 1 < names.size())
        {
            EXPECT_EQ("rotated", records.back().at("type")) << names[f];
            EXPECT_EQ(names[f + 1], records.back().at("next")) << names[f];
        }
        // The ms of a change count from the start of the recording and go on across files, so the
        // times of all files together must be 1 to 200 without a gap.
        for (const Json& change : OfType(records, "change"))
            changeTimes.push_back(change.at("ms"));
    }
    // Every change once, in order, none lost at a file's end.
    ASSERT_EQ(200u, changeTimes.size());
    for (size_t i = 0; i < changeTimes.size(); ++i)
        EXPECT_EQ(static_cast<long long>(i + 1), changeTimes[i]);
    EXPECT_TRUE(Warnings.empty());
}

TEST_F(RecordFiles, TheNewestFilesAreKeptAndTheOldestRemoved)
{
    StartWriting({4096, TimeRotation::None, 3});
    RecordChanges(200);
    const std::vector<std::string> names = FileNames(Folder.PathOf("recordings"));
    ASSERT_EQ(3u, names.size());
    const std::vector<Json> lastChanges = OfType(RecordsOf(ReadText(PathOf(names.back()))), "change");
    ASSERT_FALSE(lastChanges.empty());
    // The 200th change comes 200 ms after the start, so the newest records are among those kept.
    EXPECT_EQ(200, lastChanges.back().at("ms"));
    // Three files are left, so a number of 4 or more on the oldest means that at least six were
    // written and three removed.
    EXPECT_GE(RecordsOf(ReadText(PathOf(names.front())))[0].at("file"), 4) << "the first files are gone";
}

TEST_F(RecordFiles, OnlyTheRecordingsOwnFilesCountAndTheyGoInTheOrderTheyWereStarted)
{
    const std::string folder = Folder.PathOf("recordings");
    fs::create_directories(folder);
    // Names as recordings made before the number was fixed-width have them (the first file
    // in a millisecond without a number, the next "-2" and on), and as they are now.
    for (const char* name : {"quorvane-20261216T091815.123Z.jsonl", "quorvane-20261216T091815.123Z-2.jsonl",
                             "quorvane-20261216T091815.123Z-10.jsonl", "quorvane-20261216T091815.125Z-001.jsonl",
                             "quorvane-20261216T091815.123Z.csv", "notes.jsonl", "quorvane-.jsonl"})
        Folder.Write(std::string("recordings/") + name, "{}\n");
    // Moves the start to .128, later than the files already there, so the new file is the newest
    // of all.
    Clock.Advance(milliseconds(5));
    StartWriting({0, TimeRotation::None, 3});
    // Four of the files count as recordings of this format, and the new one makes five; with three
    // kept, the one without a number and "-2" go. "-10" stays because numbers are compared as
    // numbers, although it sorts before "-2" by bytes. The .csv, the name without a time and
    // notes.jsonl are neither counted nor removed.
    EXPECT_EQ((std::vector<std::string>{"notes.jsonl", "quorvane-.jsonl", "quorvane-20261216T091815.123Z-10.jsonl",
                                        "quorvane-20261216T091815.123Z.csv", "quorvane-20261216T091815.125Z-001.jsonl",
                                        "quorvane-20261216T091815.128Z-001.jsonl"}),
              FileNames(folder));
    EXPECT_TRUE(Warnings.empty());
}

TEST_F(RecordFiles, FilesStartedWithinOneMillisecondGetTheNextNumber)
{
    StartWriting({600, TimeRotation::None, 2});
    Writer->Record(Event(RecordKind::Configuration)); // larger than the limit: the file is full
    // The clock stands still. The configuration has filled file 001, and each file after it is
    // full once it has a change, so the three checkpoints start 002, 003 and 004.
    for (int i = 0; i < 3; ++i)
    {
        Writer->Checkpoint(Clock.Now());
        Writer->Record(Event(RecordKind::Change));
    }
    ASSERT_TRUE(Writer->Flush());
    // The numbers go on past those --max-files removed: the names keep the order.
    EXPECT_EQ((std::vector<std::string>{"quorvane-20261216T091815.123Z-003.jsonl",
                                        "quorvane-20261216T091815.123Z-004.jsonl"}),
              FileNames(Folder.PathOf("recordings")));
    const std::vector<Json> third = RecordsOf(ReadText(PathOf("quorvane-20261216T091815.123Z-003.jsonl")));
    ASSERT_FALSE(third.empty());
    EXPECT_EQ("quorvane-20261216T091815.123Z-004.jsonl", third.back().at("next"));
}

TEST_F(RecordFiles, NamesSortInTheOrderTheFilesStartedBytewiseAndInALocaleThatWeighsPunctuationLast)
{
    // Twelve files within one millisecond, then two in the next.
    StartWriting({600, TimeRotation::None, 0});
    Writer->Record(Event(RecordKind::Configuration));
    for (int i = 0; i < 13; ++i)
    {
        // The first eleven checkpoints start 002 to 012. The twelfth, at i = 11, falls in the next
        // millisecond, where the number in the name begins at 001 again; the thirteenth makes 002
        // there, so there are 14 files.
        if (i == 11)
            Clock.Advance(milliseconds(1));
        Writer->Checkpoint(Clock.Now());
        Writer->Record(Event(RecordKind::Change));
    }
    ASSERT_TRUE(Writer->Flush());

    std::vector<std::string> names = FileNames(Folder.PathOf("recordings")); // byte order
    ASSERT_EQ(14u, names.size());
    EXPECT_EQ("quorvane-20261216T091815.123Z-012.jsonl", names[11]);
    for (size_t f = 0; f < names.size(); ++f)
    {
        // The file number inside the records goes on from 1 to 14, although the one in the name
        // began again with the new millisecond.
        EXPECT_EQ(static_cast<int>(f + 1), RecordsOf(ReadText(PathOf(names[f]))).at(0).at("file")) << names[f];
        // A locale that compares letters and digits first sees the same order: the names
        // differ only in digits at the same places.
        ASSERT_EQ(names[0].size(), names[f].size()) << names[f];
        for (size_t i = 0; i < names[f].size(); ++i)
        {
            EXPECT_TRUE(names[f][i] == names[0][i] || (std::isdigit(static_cast<unsigned char>(names[f][i])) &&
                                                       std::isdigit(static_cast<unsigned char>(names[0][i]))))
                << names[f];
        }
    }
#ifndef _WIN32
    // And where the machine has the locale, its collation says so itself.
    const locale_t english = newlocale(LC_COLLATE_MASK, "en_US.UTF-8", static_cast<locale_t>(nullptr));
    // newlocale gives null where the locale is not installed, and then this check is left out.
    if (english != static_cast<locale_t>(nullptr))
    {
        std::vector<std::string> collated = names;
        // Reversed first, so that the order has to come from the sort and not from the names being
        // in order already.
        std::reverse(collated.begin(), collated.end());
        std::sort(collated.begin(), collated.end(),
                  [english](const std::string& a, const std::string& b)
                  { return strcoll_l(a.c_str(), b.c_str(), english) < 0; });
        EXPECT_EQ(names, collated) << "as ls and sort put them in en_US.UTF-8";
        freelocale(english);
    }
#endif
}

TEST_F(RecordFiles, WhenEveryNumberOfTheMillisecondIsTakenTheFileGoesOnUntilTheNext)
{
    const std::string folder = Folder.PathOf("recordings");
    fs::create_directories(folder);
    // Takes 002 to 999 and leaves 001 for the recording itself. The name has 50 characters at
    // most, which fit the buffer with the ending null.
    for (int n = 2; n <= 999; ++n)
    {
        char name[64];
        std::snprintf(name, sizeof name, "recordings/quorvane-20261216T091815.123Z-%03d.jsonl", n);
        Folder.Write(name, "");
    }
    StartWriting({600, TimeRotation::None, 0});
    Writer->Record(Event(RecordKind::Configuration)); // larger than the limit: the file is full
    Writer->Checkpoint(Clock.Now());
    Writer->Record(Event(RecordKind::Change));
    ASSERT_TRUE(Writer->Flush()) << Writer->ErrorText();
    const std::string first = PathOf("quorvane-20261216T091815.123Z-001.jsonl");
    // The checkpoint found no free name, so the change went into the full file and no rotated
    // record was written. Recording does not fail over this.
    EXPECT_EQ((std::vector<std::string>{"recording", "configuration", "change"}), TypesOf(RecordsOf(ReadText(first))));

    // One millisecond later the numbers are free again, and the checkpoint ends the file that was
    // overdue.
    Clock.Advance(milliseconds(1));
    Writer->Checkpoint(Clock.Now());
    ASSERT_TRUE(Writer->Flush()) << Writer->ErrorText();
    const std::vector<Json> records = RecordsOf(ReadText(first));
    ASSERT_FALSE(records.empty());
    EXPECT_EQ("quorvane-20261216T091815.124Z-001.jsonl", records.back().at("next"));
    EXPECT_TRUE(fs::exists(PathOf("quorvane-20261216T091815.124Z-001.jsonl")));
}

TEST_F(RecordFiles, ALimitBelowWhatEveryFileStartsWithStillGivesEachFileARecordOfItsOwn)
{
    // 600 bytes: less than the recording, configuration and state records a file starts with.
    StartWriting({600, TimeRotation::None, 0});
    // Goes into the first file as a record of its own and takes it over the limit, so the first
    // poll step below starts the second file.
    Writer->Record(Event(RecordKind::Configuration));
    for (int step = 0; step < 20; ++step)
    {
        Clock.Advance(milliseconds(50)); // poll steps with nothing new
        Writer->Checkpoint(Clock.Now());
        ASSERT_TRUE(Writer->Flush()) << Writer->ErrorText();
    }
    // The second file is over the limit with its opening records alone. If that were enough to end
    // it, every poll step would start another file.
    EXPECT_EQ(2u, FileNames(Folder.PathOf("recordings")).size()) << "a file of nothing but its start is not ended";
    // The first change goes into the second file, which has none yet. The next two checkpoints
    // each find a full file with a change in it and start the third and the fourth.
    for (int i = 0; i < 3; ++i)
    {
        Clock.Advance(milliseconds(50));
        Writer->Checkpoint(Clock.Now());
        Writer->Record(Event(RecordKind::Change));
        ASSERT_TRUE(Writer->Flush()) << Writer->ErrorText();
    }

    const std::vector<std::string> names = FileNames(Folder.PathOf("recordings"));
    ASSERT_EQ(4u, names.size());
    EXPECT_EQ((std::vector<std::string>{"recording", "configuration", "rotated"}),
              TypesOf(RecordsOf(ReadText(PathOf(names[0])))));
    for (size_t f = 1; f < names.size(); ++f)
    {
        std::vector<std::string> expected = {"recording", "configuration", "state", "change"};
        if (f + 1 < names.size())
            expected.push_back("rotated");
        EXPECT_EQ(expected, TypesOf(RecordsOf(ReadText(PathOf(names[f]))))) << names[f];
    }
}

TEST_F(RecordFiles, AFileEndsOnceItHasGrownBeyondTheSizeLimitNotWhenItHasReachedItExactly)
{
    // CSV ends a file with no record of its own, so its size is all that counts: a header
    // row, then change rows of equal length, one a poll step.
    Format = MakeRecordFormat(FormatKind::Csv);
    // One event is recorded again and again with the clock standing still, so every row has the
    // same length and the sizes below can be calculated exactly.
    RecordEvent change = Event(RecordKind::Change);
    change.Label = "UCE Slave 1";
    change.Hex = "05";
    change.Bits = "00000101";
    // In CSV the format turns a FileStart event into the header row, so this is the size of a file
    // before its first change.
    const uint64_t header = Format->Format(Event(RecordKind::FileStart)).size();
    const uint64_t row = Format->Format(change).size();
    const struct
    {
        uint64_t Limit;
        size_t RowsInTheFirstFile;
    } cases[] = {
        {header + 3 * row - 1, 3}, // beyond the limit after three rows
        {header + 3 * row, 4},     // exactly at the limit after three: the fourth still goes in
        {header + 3 * row + 1, 4},
    };
    for (const auto& c : cases)
    {
        // Clears the files of the case before, so that names[0] is the first file of this one.
        fs::remove_all(Folder.PathOf("recordings"));
        StartWriting({c.Limit, TimeRotation::None, 0});
        // Eight rows are enough for a second file in each case: 3, 3 and 2 rows with the first
        // limit, 4 and 4 with the other two.
        for (int step = 0; step < 8; ++step)
        {
            Writer->Checkpoint(Clock.Now());
            Writer->Record(change);
            ASSERT_TRUE(Writer->Flush()) << Writer->ErrorText();
        }
        const std::vector<std::string> names = FileNames(Folder.PathOf("recordings"));
        ASSERT_GE(names.size(), 2u) << c.Limit;
        const std::string first = ReadText(PathOf(names[0]));
        EXPECT_EQ(header + c.RowsInTheFirstFile * row, first.size()) << "limit " << c.Limit;
        Writer.reset(); // closes the file, so that the folder can be removed on Windows too
        Output.reset();
    }
}

TEST_F(RecordFiles, TheClockStartsAFileAtEveryFullHourAlsoWhenNothingHappens)
{
    StartWriting({0, TimeRotation::Hourly, 0});
    RecordChanges(3);
    Clock.Advance(std::chrono::minutes(41) + std::chrono::seconds(44) + milliseconds(873)); // 09:59:59.999
    Writer->Checkpoint(Clock.Now());
    ASSERT_TRUE(Writer->Flush());
    // One millisecond before the hour: the checkpoint must not start the next file yet.
    EXPECT_EQ(1u, FileNames(Folder.PathOf("recordings")).size());

    Clock.Advance(milliseconds(1));
    Writer->Checkpoint(Clock.Now());
    ASSERT_TRUE(Writer->Flush());
    Clock.Advance(std::chrono::hours(1));
    Writer->Checkpoint(Clock.Now());
    ASSERT_TRUE(Writer->Flush());
    EXPECT_EQ(
        (std::vector<std::string>{"quorvane-20261216T091815.123Z-001.jsonl", "quorvane-20261216T100000.000Z-001.jsonl",
                                  "quorvane-20261216T110000.000Z-001.jsonl"}),
        FileNames(Folder.PathOf("recordings")));
    const std::vector<Json> ten = RecordsOf(ReadText(PathOf("quorvane-20261216T100000.000Z-001.jsonl")));
    // Nothing happened in this hour, yet its file is ended at eleven. Rotation by time also ends a
    // file that holds only its opening records, while rotation by size does not.
    EXPECT_EQ((std::vector<std::string>{"recording", "configuration", "state", "rotated"}), TypesOf(ten));
}

TEST_F(RecordFiles, TheClockStartsAFileAtMidnightUtcWhenDaily)
{
    StartWriting({0, TimeRotation::Daily, 0});
    // 23:18:15, still the same day in UTC. The hour added below leads to 00:18:15 on the 17th.
    Clock.Advance(std::chrono::hours(14));
    Writer->Checkpoint(Clock.Now());
    EXPECT_EQ(1u, FileNames(Folder.PathOf("recordings")).size());
    Clock.Advance(std::chrono::hours(1));
    Writer->Checkpoint(Clock.Now());
    ASSERT_TRUE(Writer->Flush());
    EXPECT_EQ((std::vector<std::string>{"quorvane-20261216T091815.123Z-001.jsonl",
                                        "quorvane-20261217T001815.123Z-001.jsonl"}),
              FileNames(Folder.PathOf("recordings")))
        << "started by the first tick after midnight";
}

TEST_F(RecordFiles, AReopenAfterTheFileWasMovedStartsAFreshFileUnderTheSameName)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows does not move a file that is open, and has no reopen request";
#endif
    StartWriting({});
    RecordChanges(5);
    const std::string name = "quorvane-20261216T091815.123Z-001.jsonl";
    // What logrotate does. An open file keeps its identity when it is renamed, so the writer's
    // next record goes into the moved file.
    fs::rename(PathOf(name), PathOf(name + ".1"));
    RecordEvent change = Event(RecordKind::Change); // written into the moved file, still open
    Writer->Record(change);
    ASSERT_TRUE(Writer->Flush());

    ASSERT_TRUE(Writer->Reopen(Clock.Now())) << Writer->ErrorText();
    Writer->Record(Event(RecordKind::Change));
    ASSERT_TRUE(Writer->Flush());

    const std::vector<Json> moved = RecordsOf(ReadText(PathOf(name + ".1")));
    // The five changes from RecordChanges and the one written after the move: nothing is lost
    // between the move and the reopen.
    EXPECT_EQ(6u, OfType(moved, "change").size());
    const std::vector<Json> fresh = RecordsOf(ReadText(PathOf(name)));
    // The name was free again, so the reopen made a new file, and it begins with the configuration
    // and the state to be readable without the moved one.
    EXPECT_EQ((std::vector<std::string>{"recording", "configuration", "state", "change"}), TypesOf(fresh));

    // A reopen of a file still in place goes on at its end.
    ASSERT_TRUE(Writer->Reopen(Clock.Now()));
    Writer->Record(Event(RecordKind::Change));
    ASSERT_TRUE(Writer->Flush());
    EXPECT_EQ((std::vector<std::string>{"recording", "configuration", "state", "change", "change"}),
              TypesOf(RecordsOf(ReadText(PathOf(name)))));
}

TEST_F(RecordFiles, AFolderThatCannotBeMadeIsAnErrorWithTheReason)
{
    // A plain file where a folder would have to be, so that no folder can be made below it.
    Folder.Write("plain-file", "");
    FolderOutput output(Folder.PathOf("plain-file/recordings"), "jsonl", {}, [](const std::string&) {});
    RecordWriter writer(*Format, output, RecordingInfo{"127.0.0.1:2323", false, 0}, Clock.Now());
    EXPECT_FALSE(writer.Start());
    // Only the beginning is compared, since the reason after the colon is the system's own text.
    EXPECT_EQ(0u, writer.ErrorText().rfind("cannot create the folder " + Folder.PathOf("plain-file/recordings") + ": "))
        << writer.ErrorText();
}

TEST(RecordFile, AWriteTheSystemRefusesIsReportedAndLeavesTheFileAsItWas)
{
    RecordFile file;
    std::string error;
    // A Linux device that can be opened like a file but refuses every write as if the disk were
    // full.
    ASSERT_TRUE(file.Open("/dev/full", error)) << error;
    EXPECT_FALSE(file.Append(std::string(100000, 'x'), error));
    EXPECT_EQ("cannot write /dev/full: No space left on device", error);
    // The size counts what was really written, so a refused append does not add to it.
    EXPECT_EQ(0u, file.Size());
}

TEST(RecordWriter, AfterAWriteErrorNothingMoreIsWrittenAndTheErrorIsKept)
{
    MemoryOutput output;
    const std::unique_ptr<RecordFormat> format = MakeRecordFormat(FormatKind::Jsonl);
    ManualClock clock;
    RecordWriter writer(*format, output, RecordingInfo{"127.0.0.1:2323", false, 0}, clock.Now());
    ASSERT_TRUE(writer.Start());
    RecordEvent attempt;
    attempt.Kind = RecordKind::Attempt;
    attempt.Stamp = clock.Now();
    // Held back by the writer until the flush, which is where the failing output is first noticed.
    writer.Record(attempt);
    output.Failing = true;
    EXPECT_FALSE(writer.Flush());
    EXPECT_TRUE(writer.Failed());
    EXPECT_EQ("cannot write memory: No space left on device", writer.ErrorText());
    // The output works again, but the writer stays failed: it takes no more records and keeps
    // refusing to flush. The recording therefore ends at the last record written whole and has no
    // gap in the middle.
    output.Failing = false;
    writer.Record(attempt);
    EXPECT_FALSE(writer.Flush());
    EXPECT_EQ((std::vector<std::string>{"recording"}), TypesOf(RecordsOf(output.Text)));
}

TEST(RecordWriter, TheCountEndsTheChangesAtExactlyThatMany)
{
    MemoryOutput output;
    const std::unique_ptr<RecordFormat> format = MakeRecordFormat(FormatKind::Jsonl);
    ManualClock clock;
    auto table = std::make_unique<IoDatabase>();
    // Set directly without BuildRows: the changes name row 0, and one row is enough for that.
    table->RowCount = 1;
    // The last field is the number of changes to record, here 3; the other tests pass 0 for no
    // limit.
    RecordWriter writer(*format, output, RecordingInfo{"127.0.0.1:2323", false, 3}, clock.Now());
    ASSERT_TRUE(writer.Start());
    RecordEvent change;
    change.Kind = RecordKind::Change;
    change.Stamp = clock.Now();
    change.Table = table.get();
    for (int i = 0; i < 5; ++i)
    {
        // Asked before each Record, so it is false for i = 0 to 2 and true from i = 3 on. The two
        // changes recorded after that must be neither written nor counted.
        EXPECT_EQ(i >= 3, writer.CountReached()) << i;
        writer.Record(change);
    }
    ASSERT_TRUE(writer.Flush());
    EXPECT_EQ(3u, OfType(RecordsOf(output.Text), "change").size());
    EXPECT_EQ(3, writer.Changes());
}

TEST(ReconnectBackoff, WaitsDoubleFromOneSecondToAMinuteEachShortenedByAtMostAFifth)
{
    // The longest waits. Each is double the one before until 32000, whose double of 64000 is cut
    // to 60000.
    const long long bases[] = {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000};
    bool varied = false;
    for (uint32_t seed = 1; seed <= 20; ++seed)
    {
        ReconnectBackoff backoff(seed);
        for (const long long base : bases)
        {
            const long long wait = backoff.Next().count();
            EXPECT_LE(wait, base);
            // The shortest wait is a fifth less: 800 to 1000 ms for the first, 48000 to 60000 at
            // the end.
            EXPECT_GE(wait, base - base / 5);
            varied = varied || wait != base;
        }
        backoff.Reset();
        // A reset goes back to the first wait and not just one step: without it the next would be
        // at least 48000. The second is again from the base of 2000, so at least 1600.
        EXPECT_LE(backoff.Next().count(), 1000);
        EXPECT_GE(backoff.Next().count(), 1600);
    }
    // A backoff that returned the bases unchanged would pass the limits above, so at least one
    // wait has to differ.
    EXPECT_TRUE(varied) << "jitter";
}

TEST_F(RecordFiles, EverySignalsFileIsAWholeDumpThatStartsFromTheValuesAsTheyStood)
{
    // Replaced before StartWriting, which takes the file extension from it.
    Format = MakeRecordFormat(FormatKind::Vcd);
    StartWriting({0, TimeRotation::Hourly, 0});
    Writer->Record(Event(RecordKind::Configuration));
    // Pairs of row and first byte in, recorded at 10, 20 and 30 ms. Row 0 goes from 05 to 30, so
    // the second file must start from its latest value.
    const uint8_t values[][2] = {{0, 0x05}, {1, 0x80}, {0, 0x30}};
    for (const auto& [row, value] : values)
    {
        Clock.Advance(milliseconds(10));
        Writer->Checkpoint(Clock.Now());
        // Hex is made from the table, so the byte has to be set first, and after the checkpoint,
        // as in RecordChanges.
        Table->Rows[row].DataIn[0] = value;
        RecordEvent change = Event(RecordKind::Change);
        change.Row = row;
        change.Hex = RowHex(*Table, row, false);
        Writer->Record(change);
    }
    Clock.Advance(std::chrono::minutes(42)); // past 10:00 UTC
    Writer->Checkpoint(Clock.Now());
    Clock.Advance(milliseconds(7));
    Table->Rows[1].DataIn[0] = 0x81;
    RecordEvent change = Event(RecordKind::Change);
    change.Row = 1;
    change.Hex = RowHex(*Table, 1, false);
    Writer->Record(change);
    RecordEvent stopped = Event(RecordKind::Stopped);
    stopped.Reason = "SIGTERM";
    Writer->Record(stopped);
    ASSERT_TRUE(Writer->Flush()) << Writer->ErrorText();

    const std::vector<std::string> names = FileNames(Folder.PathOf("recordings"));
    ASSERT_EQ(2u, names.size());
    // 09:18:15.153 and 42 minutes. With hourly rotation the file starts at the first checkpoint
    // past the hour and is named by that moment.
    EXPECT_EQ("quorvane-20261216T100015.153Z-001.vcd", names[1]);
    const Dump first = ReadDump(ReadText(PathOf(names[0])));
    const Dump second = ReadDump(ReadText(PathOf(names[1])));
    ASSERT_EQ("", first.Problem);
    ASSERT_EQ("", second.Problem);
    EXPECT_EQ(first.Signals, second.Signals) << "each file declares the whole table";
    EXPECT_EQ("2026-12-16T10:00:15.153Z", second.Date);
    // The second file starts with the link up and the bytes as they stood: 30 00 and 80.
    std::map<std::string, char> expected;
    for (const std::string& signal : second.Signals)
        expected[signal] = '0';
    // 30 has bits 4 and 5 set and 80 has bit 7; with the link, these are the signals that start at
    // 1.
    for (const char* one : {"link", "r000_in[4]", "r000_in[5]", "r001_in[7]"})
        expected[one] = '1';
    EXPECT_EQ(expected, second.Initial);
    // 80 became 81 seven milliseconds into the file, which changes bit 0 alone.
    EXPECT_EQ((std::vector<DumpChange>{{7, "r001_in[0]", '1'}}), second.Changes) << "time 0 is the file's start";
    // 30 ms up to the last change and 42 minutes, 2520000 ms, to the checkpoint.
    EXPECT_EQ(2520030, first.EndTime) << "the first file ends where the second starts";
}

TEST_F(RecordFiles, ASignalsFileStartedRightBeforeAReceivedTextStartsFromTheValuesItsFirstMillisecondEndedWith)
{
    Format = MakeRecordFormat(FormatKind::Vcd);
    StartWriting({0, TimeRotation::Hourly, 0});
    Writer->Record(Event(RecordKind::Configuration));
    // Sets the byte and records the change without moving the clock, so that calls in a row fall
    // into one millisecond.
    auto change = [this](int row, uint8_t value)
    {
        Table->Rows[row].DataIn[0] = value;
        RecordEvent event = Event(RecordKind::Change);
        event.Row = row;
        event.Hex = RowHex(*Table, row, false);
        Writer->Record(event);
    };
    Clock.Advance(milliseconds(10));
    change(0, 0x05);
    // Past 10:00 UTC: the checkpoint before a received text starts the next file, and the
    // text's changes come within the same millisecond.
    Clock.Advance(std::chrono::minutes(42));
    Writer->Checkpoint(Clock.Now());
    change(0, 0x04);
    change(1, 0x80);
    Clock.Advance(milliseconds(3));
    change(1, 0x00);
    Clock.Advance(milliseconds(2));
    Writer->Record(Event(RecordKind::Stopped));
    ASSERT_TRUE(Writer->Flush()) << Writer->ErrorText();

    const std::vector<std::string> names = FileNames(Folder.PathOf("recordings"));
    ASSERT_EQ(2u, names.size());
    const Dump second = ReadDump(ReadText(PathOf(names[1])));
    ASSERT_EQ("", second.Problem) << "one value per signal at each time, and times that only increase";
    EXPECT_EQ('1', second.Initial.at("link"));
    EXPECT_EQ('0', second.Initial.at("r000_in[0]")) << "05 became 04 within the first millisecond";
    // 04 has bit 2 set and 80 has bit 7, so both changes of the first millisecond are part of the
    // starting values.
    EXPECT_EQ('1', second.Initial.at("r000_in[2]"));
    EXPECT_EQ('1', second.Initial.at("r001_in[7]"));
    // Only the change 3 ms after the start is left. The two at time 0 are not listed again, as
    // that would give a signal two values at one time.
    EXPECT_EQ((std::vector<DumpChange>{{3, "r001_in[7]", '0'}}), second.Changes);
    // The stop comes 2 ms after the last change, 3 ms into the file, and ends the dump at 5.
    EXPECT_EQ(5, second.EndTime);
}
