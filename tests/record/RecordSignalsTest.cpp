// The signals form: a Value Change Dump of the table, read back by the tests' own reader of
// the format (DumpReading), in this process.
#include "DumpReading.h"
#include "RecordTestSupport.h"

#include "RecordFormat.h"
#include "RecordWriter.h"
#include "UtcTime.h"
#include "VcdSignals.h"

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
namespace fs = std::filesystem;

/// Two slaves with the same label, as two UCE slaves of the same identifier on two nodes
/// have: row 0 with 2 bytes in and 1 out, row 1 with 1 byte in and none out.
std::vector<RecordedRow> TwoRows()
{
    // With the link signal this makes 1 + 16 + 8 + 8 = 33 wires. Row 1 has no output bytes, so it
    // covers the case of a direction without wires.
    return {{{0, 0, 2, 2, 1}, "UCE Slave 1"}, {{0, 3, 1, 0, 0}, "UCE Slave 1"}};
}

/// Builds records at steady offsets, their wall times as given.
class Records
{
public:
    RecordingRecord At(RecordType type, long long ms) const
    {
        RecordingRecord record;
        record.Type = type;
        record.Ms = ms;
        // Steady and wall time agree here by construction. A test that wants them to differ
        // overwrites Time afterwards.
        record.Time = TestWallStart() + std::chrono::milliseconds(ms);
        return record;
    }
    RecordingRecord Start(long long ms, int file = 1) const
    {
        RecordingRecord record = At(RecordType::FileStart, ms);
        record.Version = 1;
        record.Program = "quorvane-record 1.0";
        record.Device = "192.168.1.1:23";
        // The start of the recording stays the same whatever the file's own offset is, so a second
        // file made with ms 5000 still tells when the whole recording began.
        record.Started = IsoUtcText(TestWallStart());
        record.File = file;
        return record;
    }
    RecordingRecord Configuration(long long ms, std::vector<RecordedRow> rows, bool repeated = false) const
    {
        RecordingRecord record = At(RecordType::Configuration, ms);
        record.Rows = std::move(rows);
        // Set for the configuration that a later file repeats at its head, as opposed to one that
        // was just read from the device.
        record.Repeated = repeated;
        return record;
    }
    RecordingRecord Change(long long ms, int row, bool isOut, const char* hex) const
    {
        RecordingRecord record = At(RecordType::Change, ms);
        record.Row = row;
        record.IsOut = isOut;
        // The hex text holds the row's full value in that direction, first byte first, not just
        // the byte that changed.
        record.Hex = hex;
        return record;
    }
};

std::string Written(RecordFormat& format, const std::vector<RecordingRecord>& records)
{
    // The format keeps state from one record to the next, so the records must be written in order
    // and by the same object. The tests look at the joined text, so it does not matter with which
    // record a given part comes out.
    std::string text;
    for (const RecordingRecord& record : records)
        text += format.Write(record);
    return text;
}

std::vector<DumpChange> ChangesOf(const std::string& text)
{
    const Dump dump = ReadDump(text);
    // This check does not end the test, so a faulty dump reports its problem here and the caller's
    // comparison still shows which changes were read.
    EXPECT_EQ("", dump.Problem);
    return dump.Changes;
}
} // namespace

TEST(RecordSignals, EveryBitIsAWireOfItsRowNamedInTheBitOrderOfTheMonitor)
{
    const Records at;
    const std::unique_ptr<RecordFormat> vcd = MakeRecordFormat(FormatKind::Vcd);
    EXPECT_STREQ("vcd", vcd->Extension());
    const Dump dump =
        ReadDump(Written(*vcd, {at.Start(0), at.Configuration(40, TwoRows()), at.At(RecordType::Stopped, 90)}));
    ASSERT_EQ("", dump.Problem);
    EXPECT_EQ("2026-12-16T09:18:15.123Z", dump.Date) << "the wall-clock start of the file";
    EXPECT_EQ("1ms", dump.Timescale);
    // One scope per row, named by its number and its label: the two rows stay apart.
    EXPECT_EQ((std::vector<std::string>{"quorvane", "r000_UCE_Slave_1", "r001_UCE_Slave_1"}), dump.Scopes);
    // The link comes first, then each row's inputs and its outputs, each from the highest bit
    // down. Bits 15 to 8 are the second byte of row 0, bits 7 to 0 its first. Row 1 adds no output
    // names.
    std::vector<std::string> expected = {"link"};
    for (int bit = 15; bit >= 0; --bit)
        expected.push_back("r000_in[" + std::to_string(bit) + "]");
    for (int bit = 7; bit >= 0; --bit)
        expected.push_back("r000_out[" + std::to_string(bit) + "]");
    for (int bit = 7; bit >= 0; --bit)
        expected.push_back("r001_in[" + std::to_string(bit) + "]");
    EXPECT_EQ(expected, dump.Signals);
    EXPECT_EQ("quorvane", dump.ScopeOf.at("link"));
    EXPECT_EQ("r001_UCE_Slave_1", dump.ScopeOf.at("r001_in[0]"));
    // The link is included: the configuration came at 40 ms, so at time 0 the link still counts as
    // down.
    for (const std::string& signal : expected)
        EXPECT_EQ('0', dump.Initial.at(signal)) << signal;
    EXPECT_EQ(90, dump.EndTime) << "the end of the recording";
}

TEST(RecordSignals, LabelsBecomeNamesOfLettersDigitsAndUnderscores)
{
    // Each byte that is not a letter or a digit becomes one underscore. The umlaut takes two bytes
    // in UTF-8, so together with the space before it there are three. Runs are not merged, and an
    // empty label stays empty.
    const struct
    {
        const char* Label;
        const char* Name;
    } cases[] = {{"UCE Slave 12", "UCE_Slave_12"},
                 {"In/Out $end #1", "In_Out__end__1"},
                 {"Pumpe \xC3\xB6l", "Pumpe___l"},
                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(c.Name, VcdSafeName(c.Label)) << c.Label;
}

TEST(RecordSignals, ChangesShowAtTheirSteadyMillisecondWhereTheyEndedIt)
{
    const Records at;
    const std::unique_ptr<RecordFormat> vcd = MakeRecordFormat(FormatKind::Vcd);
    // 81 sets bits 0 and 7 of the output byte. Its wall time lies an hour before the start, so a
    // dump that took its times from the wall clock would run backwards here.
    RecordingRecord late = at.Change(250, 0, true, "81");
    late.Time = TestWallStart() - std::chrono::hours(1); // the system clock set back: no matter
    const std::string text = Written(
        *vcd, {at.Start(0), at.At(RecordType::Attempt, 1), at.At(RecordType::Connected, 30),
               at.Configuration(100, TwoRows()), at.Change(250, 0, false, "0530"), at.Change(250, 1, false, "FF"),
               at.Change(250, 1, false, "00"), late, at.Change(251, 1, false, "01"), at.Change(400, 0, false, "0430"),
               at.At(RecordType::Disconnected, 500), at.At(RecordType::Stopped, 600)});
    // The link rises with the configuration at 100 ms, not with the connect at 30 ms. At 400 ms
    // the row goes from 05 30 to 04 30, so of its sixteen bits just bit 0 is written again.
    const std::vector<DumpChange> expected = {
        {100, "link", '1'},
        // 05 30: bits 0 and 2 of the first byte, 4 and 5 of the second; row 1 went to FF and
        // back within the millisecond, and shows nothing.
        {250, "r000_in[0]", '1'},
        {250, "r000_in[2]", '1'},
        {250, "r000_in[12]", '1'},
        {250, "r000_in[13]", '1'},
        {250, "r000_out[0]", '1'},
        {250, "r000_out[7]", '1'},
        {251, "r001_in[0]", '1'},
        {400, "r000_in[0]", '0'},
        {500, "link", '0'},
    };
    EXPECT_EQ(expected, ChangesOf(text));
    EXPECT_EQ(600, ReadDump(text).EndTime);
}

TEST(RecordSignals, EveryConnectStartsFromTheTableAsBuilt)
{
    const Records at;
    const std::unique_ptr<RecordFormat> vcd = MakeRecordFormat(FormatKind::Vcd);
    // The disconnect leaves the bit that was set by 80 as it is; the link signal alone falls. It
    // is the configuration at 1050 ms that puts the table back to zero, so both the link's rise
    // and the bit's fall carry that time.
    const std::string text = Written(*vcd, {at.Start(0), at.Configuration(10, TwoRows()), at.Change(20, 1, false, "80"),
                                            at.At(RecordType::Disconnected, 30), at.At(RecordType::Attempt, 1030),
                                            at.At(RecordType::Connected, 1040), at.Configuration(1050, TwoRows()),
                                            at.At(RecordType::Stopped, 1100)});
    const std::vector<DumpChange> expected = {
        {10, "link", '1'}, {20, "r001_in[7]", '1'}, {30, "link", '0'}, {1050, "link", '1'}, {1050, "r001_in[7]", '0'}};
    EXPECT_EQ(expected, ChangesOf(text)) << "the same table: the dump goes on";
}

TEST(RecordSignals, AFileStartsWithTheValuesAsTheyStoodAndItsOwnTimeZero)
{
    const Records at;
    const std::unique_ptr<RecordFormat> vcd = MakeRecordFormat(FormatKind::Vcd);
    RecordingRecord state = at.At(RecordType::State, 5000);
    // One entry per row, each with its input bytes and then its output bytes: row 0 has 01 00 in
    // and 80 out, row 1 has 00 in and nothing out.
    state.Bytes = {{{0x01, 0x00}, {0x80}}, {{0x00}, {}}};
    const Dump dump = ReadDump(Written(*vcd, {at.Start(5000, 2), at.Configuration(5000, TwoRows(), true), state,
                                              at.Change(5007, 1, false, "02"), at.At(RecordType::Rotated, 5010)}));
    ASSERT_EQ("", dump.Problem);
    // The link is up from time 0 because the file starts in the middle of a connection, with a
    // repeated configuration and the state of its bits.
    EXPECT_EQ('1', dump.Initial.at("link"));
    EXPECT_EQ('1', dump.Initial.at("r000_in[0]"));
    EXPECT_EQ('0', dump.Initial.at("r000_in[8]"));
    EXPECT_EQ('1', dump.Initial.at("r000_out[7]"));
    // Times count from the file's start: 5007 - 5000 = 7 for the change and 5010 - 5000 = 10 for
    // the end. The value 02 is bit 1.
    EXPECT_EQ((std::vector<DumpChange>{{7, "r001_in[1]", '1'}}), dump.Changes);
    EXPECT_EQ(10, dump.EndTime);
    EXPECT_NE(std::string::npos, dump.Comments.at(0).find("file 2"));
}

TEST(RecordSignals, ChangesInAFilesFirstMillisecondAreWhereItsBitsStartNotSecondValuesAtTimeZero)
{
    // A file starts at a checkpoint right before a received text: the text's changes share
    // the file's first millisecond.
    const Records at;
    const std::unique_ptr<RecordFormat> vcd = MakeRecordFormat(FormatKind::Vcd);
    RecordingRecord state = at.At(RecordType::State, 5000);
    state.Bytes = {{{0x01, 0x00}, {0x80}}, {{0x00}, {}}};
    // Two changes share the 5000 ms of the file's start. They must be merged into the initial
    // values, since the state before them and their own values would otherwise both stand at time
    // 0.
    const Dump dump = ReadDump(Written(*vcd, {at.Start(5000, 2), at.Configuration(5000, TwoRows(), true), state,
                                              at.Change(5000, 0, false, "0000"), at.Change(5000, 1, false, "02"),
                                              at.Change(5003, 1, false, "00"), at.At(RecordType::Rotated, 5010)}));
    ASSERT_EQ("", dump.Problem) << "one value per signal at each time, and times that only increase";
    EXPECT_EQ('1', dump.Initial.at("link"));
    // The state had this bit set by 01 and the change to 0000 cleared it within the same
    // millisecond. The output bits had no change, so they keep the 80 of the state.
    EXPECT_EQ('0', dump.Initial.at("r000_in[0]")) << "as the first millisecond ended";
    EXPECT_EQ('1', dump.Initial.at("r000_out[7]"));
    EXPECT_EQ('1', dump.Initial.at("r001_in[1]"));
    EXPECT_EQ((std::vector<DumpChange>{{3, "r001_in[1]", '0'}}), dump.Changes);
    EXPECT_EQ(10, dump.EndTime);
}

TEST(RecordSignals, ANewTableStartsANewFileEachAWholeDump)
{
    const ScratchFolder files;
    ManualClock clock;
    const std::unique_ptr<RecordFormat> vcd = MakeRecordFormat(FormatKind::Vcd);
    FolderOutput output(files.PathOf("vcd"), vcd->Extension(), FolderRotation{}, [](const std::string&) {});
    RecordWriter writer(*vcd, output, RecordingInfo{"192.168.1.1:23", false, 0}, clock.Now());
    ASSERT_TRUE(writer.Start());

    DeviceConfig config{};
    // The labels are equal and the lengths differ, so the number of input bytes is what makes the
    // second table a new one.
    IoDatabase first, second;
    first.RowCount = 1;
    first.Rows[0].InLength = 1;
    first.Rows[0].Label = "UCE Slave 1";
    second.RowCount = 1;
    second.Rows[0].InLength = 2;
    second.Rows[0].Label = "UCE Slave 1";
    auto record = [&](RecordKind kind, const IoDatabase* table)
    {
        // Each call moves the clock by 100 ms first, so the four records below stand at 100, 200,
        // 300 and 400 ms.
        clock.Advance(std::chrono::milliseconds(100));
        RecordEvent event;
        event.Kind = kind;
        event.Stamp = clock.Now();
        event.Config = &config;
        event.Table = table;
        writer.Record(event);
    };
    record(RecordKind::Configuration, &first);
    record(RecordKind::Disconnected, nullptr);
    record(RecordKind::Configuration, &second); // another device answers at the address
    record(RecordKind::Stopped, nullptr);
    // The files are read back from the disk below, so what the writer still holds has to be
    // written out first.
    ASSERT_TRUE(writer.Flush()) << writer.ErrorText();

    std::vector<std::string> paths;
    for (const fs::directory_entry& entry : fs::directory_iterator(files.PathOf("vcd")))
        paths.push_back(entry.path().string());
    // The directory iterator gives its entries in no particular order. Sorting by name puts the
    // first file first.
    std::sort(paths.begin(), paths.end());
    ASSERT_EQ(2u, paths.size());
    const Dump one = ReadDump(ReadText(paths[0]));
    const Dump two = ReadDump(ReadText(paths[1]));
    ASSERT_EQ("", one.Problem);
    ASSERT_EQ("", two.Problem);
    EXPECT_EQ((std::vector<std::string>{"link", "r000_in[7]", "r000_in[6]", "r000_in[5]", "r000_in[4]", "r000_in[3]",
                                        "r000_in[2]", "r000_in[1]", "r000_in[0]"}),
              one.Signals);
    EXPECT_EQ(17u, two.Signals.size()) << "the new table's 16 bits";
    EXPECT_EQ((std::vector<DumpChange>{{100, "link", '1'}, {200, "link", '0'}}), one.Changes);
    EXPECT_EQ(300, one.EndTime) << "the first file ends where the second starts";
    // The new table's connect is the file's first millisecond: the link starts up.
    EXPECT_EQ('1', two.Initial.at("link")) << "its time 0 is its start";
    EXPECT_EQ(std::vector<DumpChange>{}, two.Changes);
    // The second file starts at 300 ms with its configuration and the recording stops at 400 ms,
    // which leaves 100 ms on its own time scale.
    EXPECT_EQ(100, two.EndTime);
    // The recording's start at 15.123 plus the 300 ms until this file began: each file carries its
    // own start as its date.
    EXPECT_EQ("2026-12-16T09:18:15.423Z", two.Date);
}

TEST(RecordSignals, OnStandardOutputANewTableEndsTheDumpWithACommentAndAnError)
{
    ManualClock clock;
    const std::unique_ptr<RecordFormat> vcd = MakeRecordFormat(FormatKind::Vcd);
    // This output is one continuous text, so a second dump with other wires cannot be put in a
    // file of its own as in the folder case.
    MemoryOutput output;
    RecordWriter writer(*vcd, output, RecordingInfo{"192.168.1.1:23", false, 0}, clock.Now());
    ASSERT_TRUE(writer.Start());
    DeviceConfig config{};
    IoDatabase first, second;
    first.RowCount = 1;
    first.Rows[0].InLength = 1;
    // A second row alone makes the table a different one; its lengths are left as they are.
    second.RowCount = 2;
    for (const IoDatabase* table : {&first, &second})
    {
        clock.Advance(std::chrono::milliseconds(100));
        RecordEvent event;
        event.Kind = RecordKind::Configuration;
        event.Stamp = clock.Now();
        event.Config = &config;
        event.Table = table;
        writer.Record(event);
    }
    EXPECT_TRUE(writer.Failed());
    // The second configuration comes after two steps of 100 ms, so the wall time is 15.123 + 0.200
    // = 15.323.
    EXPECT_NE(std::string::npos, writer.ErrorText().find("the device's table changed at 2026-12-16T09:18:15.323Z"))
        << writer.ErrorText();
    const Dump dump = ReadDump(output.Text);
    EXPECT_EQ("", dump.Problem);
    ASSERT_EQ(2u, dump.Comments.size()) << "the header's comment and the one at the end";
    EXPECT_NE(std::string::npos, dump.Comments.back().find("table changed"));
    // The dump is ended at the moment of the new table, so the part up to there remains a whole
    // dump that the reader accepts.
    EXPECT_EQ(200, dump.EndTime);
}
