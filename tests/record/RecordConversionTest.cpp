// The conversion of recordings already made (--from), in this process: a recording written
// by the recorder's own writer, read back through the recording schema and written again.
#include "DumpReading.h"
#include "RecordTestSupport.h"

#include "RecordConversion.h"
#include "RecordingJson.h"

#include "database/TableBuild.h"
#include "support/ConfigBuilder.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace
{
using std::chrono::milliseconds;

/// A recording made as the recorder makes it: its writer, its events, JSON Lines.
class MadeRecording
{
public:
    // Format is made in the initializer list because the body hands it to the writer. The writer
    // is started here too, so the recording record comes before whatever events a caller adds.
    MadeRecording() : Format(MakeRecordFormat(FormatKind::Jsonl))
    {
        // Two slaves, so that the table gets rows 0 and 1, the two rows EveryKindOfRecord changes.
        // Table starts out empty and stays so until a Configuration event fills it from this
        // Config.
        Config = ConfigBuilder().Node(4, {{1, 0, 2, 2, 1}, {2, 3, 1, 4, 1}}).Build();
        Table = std::make_unique<IoDatabase>();
        Writer = std::make_unique<RecordWriter>(*Format, Output, RecordingInfo{"192.168.1.1:23", true, 0}, Clock.Now());
        // EXPECT and not ASSERT: a fatal assertion returns from the function it stands in, which
        // Google Test does not allow in a constructor.
        EXPECT_TRUE(Writer->Start());
    }

    // Adds one event and returns the recording, so that calls chain. `fill` runs after the common
    // fields are set and before the event is recorded, so it can add to them or replace them.
    MadeRecording& Event(RecordKind kind, const std::function<void(RecordEvent&)>& fill = {})
    {
        // The clock moves before the stamp is taken, so no two events share a millisecond: the
        // first is at 37 ms, the second at 74, and the eleven of EveryKindOfRecord end at 407.
        Clock.Advance(milliseconds(37));
        RecordEvent event;
        event.Kind = kind;
        event.Stamp = Clock.Now();
        event.Table = Table.get();
        event.Config = &Config;
        // The rows have to be in the table before the writer gets the configuration event, which
        // points to it. Events before that carry a table without rows, as there is none before the
        // device has sent its configuration.
        if (kind == RecordKind::Configuration)
        {
            EXPECT_EQ(BuildOutcome::Built, BuildRows(Config, *Table));
        }
        if (fill)
            fill(event);
        Writer->Record(event);
        return *this;
    }

    // Hex and bits go into the record as given and are not taken from Table, whose bytes stay as
    // BuildRows left them. The caller keeps the two in step, as in "81" and "10000001". Labels
    // count from 1, so row 0 is "UCE Slave 1".
    MadeRecording& Change(int row, bool isOut, const char* hex, const char* bits)
    {
        return Event(RecordKind::Change,
                     [&](RecordEvent& event)
                     {
                         event.Row = row;
                         event.IsOut = isOut;
                         event.Label = "UCE Slave " + std::to_string(row + 1);
                         event.Hex = hex;
                         event.Bits = bits;
                     });
    }

    std::string Text()
    {
        // The writer holds records back until it is flushed, so Output.Text would lack the latest
        // events without this.
        EXPECT_TRUE(Writer->Flush());
        return Output.Text;
    }

private:
    ManualClock Clock;
    std::unique_ptr<RecordFormat> Format;
    MemoryOutput Output;
    DeviceConfig Config{};
    std::unique_ptr<IoDatabase> Table;
    // Declared after Format and Output, which it is built on, so it is destroyed before them.
    std::unique_ptr<RecordWriter> Writer;
};

/// A whole recording with every kind of record.
std::string EveryKindOfRecord()
{
    // Follows one connection from a failed attempt to the stop. The received text ends in a line
    // break and the single byte B5, which is not valid UTF-8 alone, so a round trip also tests how
    // such characters are written and read. The waits, the gap and the change count are set by
    // hand; the count of 2 has to match the two Change calls.
    MadeRecording recording;
    recording
        .Event(RecordKind::Attempt,
               [](RecordEvent& e)
               {
                   e.Device = "192.168.1.1:23";
                   e.Attempt = 1;
               })
        .Event(RecordKind::ConnectFailed,
               [](RecordEvent& e)
               {
                   e.Reason = "Failed to connect to 192.168.1.1:23.";
                   e.RetryInMs = 940;
               })
        .Event(RecordKind::Attempt,
               [](RecordEvent& e)
               {
                   e.Device = "192.168.1.1:23";
                   e.Attempt = 2;
               })
        .Event(RecordKind::Connected, [](RecordEvent& e) { e.GapMs = 1017; })
        .Event(RecordKind::Configuration, [](RecordEvent& e) { e.Device = "192.168.1.1:23"; })
        .Event(RecordKind::Received, [](RecordEvent& e) { e.Text = "Data in 1:05 2:30\r\n\xB5"; })
        .Change(0, false, "0530", "00110000 00000101")
        .Change(1, true, "81", "10000001")
        .Event(RecordKind::Disconnected, [](RecordEvent& e) { e.RetryInMs = 1000; })
        .Event(RecordKind::ConfigFailed, [](RecordEvent& e) { e.Reason = "No/Unknown response"; })
        .Event(RecordKind::Stopped,
               [](RecordEvent& e)
               {
                   e.Reason = "SIGTERM";
                   e.ChangeCount = 2;
               });
    return recording.Text();
}

/// A conversion in this process: the files' texts in, the output's text and the error lines out.
struct Converted
{
    // Neither of the results the tests expect (0 and 1), so a status that was not set cannot pass
    // for one.
    int Status = -1;
    std::string Output;
    std::string Errors;
};

// Runs the conversion over texts in memory. The inputs are named by position, file1.jsonl,
// file2.jsonl and on, and those are the names the tests look for in the error lines.
Converted Convert(const std::vector<std::string>& files, FormatKind kind)
{
    const ScratchFolder scratch;
    const std::string errorsPath = scratch.PathOf("errors.txt");
    std::FILE* errors = std::fopen(errorsPath.c_str(), "w");
    // Not ASSERT_NE, which can only stand in a function that returns void.
    EXPECT_NE(nullptr, errors);
    // Owns the streams while `inputs` holds plain pointers to them. Each stream has its own
    // allocation, so the pointers stay good when this vector grows, and it has to outlive the
    // conversion.
    std::vector<std::unique_ptr<std::istringstream>> streams;
    std::vector<std::pair<std::istream*, std::string>> inputs;
    for (size_t i = 0; i < files.size(); ++i)
    {
        streams.push_back(std::make_unique<std::istringstream>(files[i]));
        inputs.emplace_back(streams.back().get(), "file" + std::to_string(i + 1) + ".jsonl");
    }
    const std::unique_ptr<RecordFormat> format = MakeRecordFormat(kind);
    MemoryOutput output;
    Converted converted;
    converted.Status = ConvertRecordingStreams(inputs, *format, output, errors);
    // Closed before the file is read back, as error lines may still be in the stream's buffer
    // until then.
    std::fclose(errors);
    converted.Output = output.Text;
    converted.Errors = ReadText(errorsPath);
    return converted;
}

/// Lines of records written by the schema's own writer.
std::string Lines(const std::vector<RecordingRecord>& records)
{
    // RecordLine ends its line itself. The tests join these texts with + and count on that when
    // they expect an error at, say, the third line.
    std::string text;
    for (const RecordingRecord& record : records)
        text += RecordLine(record);
    return text;
}

// The base of the hand-made records. Ms and Time are derived from the same number so that they
// agree: the test clock's wall time starts at 09:18:15.123, so 400 ms gives 09:18:15.523.
RecordingRecord Record(RecordType type, long long ms)
{
    RecordingRecord record;
    record.Type = type;
    record.Ms = ms;
    record.Time = TestWallStart() + milliseconds(ms);
    return record;
}

// The record that opens a file. `file` counts from 1 within the recording; `version` is there for
// the test that passes one higher than this program reads.
RecordingRecord Start(long long ms, int file, int version = RecordingSchemaVersion)
{
    RecordingRecord start = Record(RecordType::FileStart, ms);
    start.Version = version;
    start.Program = "quorvane-record 1.0";
    start.Device = "192.168.1.1:23";
    start.File = file;
    return start;
}

/// A connect's configuration: a table of one row, `inLength` bytes in.
RecordingRecord Configuration(long long ms, uint8_t inLength)
{
    RecordingRecord record = Record(RecordType::Configuration, ms);
    // The third number is the count of bytes in. One byte gives a dump the signals r000_in[0] to
    // r000_in[7], two bytes go up to r000_in[15]; the tests tell the tables apart by that.
    record.Rows = {{{0, 0, inLength, 0, 0}, "UCE Slave 1"}};
    return record;
}

// Row and direction keep their defaults, which the dumps show as row 0, in. Bits holds no real
// bits, so the dump tests pass only when the signals' values come from Hex.
RecordingRecord ChangeAt(long long ms, const char* hex)
{
    RecordingRecord change = Record(RecordType::Change, ms);
    change.Label = "UCE Slave 1";
    change.Hex = hex;
    change.Bits = "x";
    return change;
}

/// The change records' hex fields in a CSV output, in order.
std::vector<std::string> CsvHexes(const std::string& csv)
{
    std::vector<std::string> hexes;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line); // the header row
    while (std::getline(lines, line))
    {
        // Hex is the last field but one, so it is found from the right, where commas in earlier
        // fields cannot shift it. A row ending in ",0530,00110000 00000101" gives "0530". An
        // output without rows gives an empty list.
        const size_t end = line.rfind(',');
        const size_t start = line.rfind(',', end - 1);
        hexes.push_back(line.substr(start + 1, end - start - 1));
    }
    return hexes;
}
} // namespace

TEST(RecordConversion, AJsonLinesRecordingComesBackByteForByte)
{
    // Equal bytes mean that reading loses no field and that writing keeps the order and form of
    // each of them. The errors are streamed into the status check so that a failure shows its
    // reason.
    const std::string recording = EveryKindOfRecord();
    const Converted converted = Convert({recording}, FormatKind::Jsonl);
    EXPECT_EQ(0, converted.Status) << converted.Errors;
    EXPECT_EQ("", converted.Errors);
    EXPECT_EQ(recording, converted.Output);
}

TEST(RecordConversion, EveryFormatTakesTheRecordingAsTheRecorderWouldHaveWrittenIt)
{
    const std::string recording = EveryKindOfRecord();
    // The expected text comes from the same reader and format, called line by line without the
    // conversion between them. This shows that the conversion itself adds, drops and reorders
    // nothing.
    for (const FormatKind kind : {FormatKind::Csv, FormatKind::Text})
    {
        // The records read back, written by the format directly.
        const std::unique_ptr<RecordFormat> format = MakeRecordFormat(kind);
        std::string expected;
        std::istringstream lines(recording);
        for (std::string line; std::getline(lines, line);)
        {
            // A new record for each line, so that no field of the line before is left in it.
            RecordingRecord record;
            std::string error;
            ASSERT_TRUE(ReadRecord(line, record, error)) << error;
            expected += format->Write(record);
        }
        const Converted converted = Convert({recording}, kind);
        EXPECT_EQ(0, converted.Status) << converted.Errors;
        EXPECT_EQ(expected, converted.Output);
    }
    // Fixed values as well, because the loop above would not notice a mistake that the reader or
    // the format makes on both sides of the comparison.
    const Converted csv = Convert({recording}, FormatKind::Csv);
    EXPECT_EQ((std::vector<std::string>{"0530", "81"}), CsvHexes(csv.Output));
    const Converted text = Convert({recording}, FormatKind::Text);
    EXPECT_NE(std::string::npos, text.Output.find("UCE Slave 2 out > 10000001\n")) << text.Output;
    EXPECT_NE(std::string::npos, text.Output.find("Recording 192.168.1.1:23 with quorvane-record 1.0"));
}

TEST(RecordConversion, TheFilesOfARotatedRecordingBecomeOneRecording)
{
    // Next names neither of the inputs Convert makes, so the files are joined by the order they
    // are given in. The second file starts at 300 ms, where this record ends the first.
    RecordingRecord rotated = Record(RecordType::Rotated, 300);
    rotated.Next = "quorvane-20261216T091815.423Z-001.jsonl";
    const std::string first = Lines({Start(0, 1), ChangeAt(100, "01"), ChangeAt(200, "02"), rotated});
    const std::string second = Lines({Start(300, 2), ChangeAt(400, "03"), Record(RecordType::Stopped, 500)});

    const Converted csv = Convert({first, second}, FormatKind::Csv);
    EXPECT_EQ(0, csv.Status) << csv.Errors;
    EXPECT_EQ((std::vector<std::string>{"01", "02", "03"}), CsvHexes(csv.Output)) << "one header row, every change";

    const Converted jsonl = Convert({first, second}, FormatKind::Jsonl);
    const std::vector<Json> records = RecordsOf(jsonl.Output);
    // Both records at the seam are gone: the rotated record of the first file and the recording
    // record of the second.
    EXPECT_EQ((std::vector<std::string>{"recording", "change", "change", "change", "stopped"}), TypesOf(records));
    EXPECT_EQ(1, records.at(0).at("file")) << "the first file's recording record starts the output";
}

TEST(RecordConversion, DamageIsNamedOnALineOfItsOwnAndWhatCameBeforeIsConverted)
{
    const std::string start = Lines({Start(0, 1)});
    const std::string one = Lines({ChangeAt(100, "01")});
    const std::string two = Lines({ChangeAt(200, "02")});
    // Most cases damage one line, and the changes on the good lines around it must still come out.
    // A newer schema version ends its file instead: the change after it is not converted. The row
    // check stands twice, once in an incomplete record and once in the recorder's full form, as
    // both ways of reading have to refuse it.
    const struct
    {
        const char* What;
        std::vector<std::string> Files;
        // A part of the error line; the program's name before it is checked separately.
        const char* Says;
        std::vector<std::string> Converted; ///< the changes' bytes in the output
    } cases[] = {
        {"a cut-off last line", {start + one + two.substr(0, 40)}, "file1.jsonl:3: cut off", {"01"}},
        {"a damaged line in the middle",
         {start + one + "{\"type\":\n" + two},
         "file1.jsonl:3: not a JSON object",
         {"01", "02"}},
        {"a record out of its form",
         {start +
          R"({"type":"change","time":"2026-12-16T09:18:15.123Z","ms":5,"row":900})"
          "\n" +
          two},
         "file1.jsonl:2: \"row\" is out of range",
         {"02"}},
        // In the form the recorder writes change records, which is read the quick way.
        {"a row past the table",
         {start +
          R"({"type":"change","time":"2026-12-16T09:18:15.223Z","ms":100,"row":300,"label":"UCE Slave 1","dir":"in","hex":"01","bits":"00000001"})"
          "\n" +
          two},
         "file1.jsonl:2: \"row\" is out of range (0 to 299)",
         {"02"}},
        {"a number with a leading zero, which JSON does not have",
         {start +
          R"({"type":"change","time":"2026-12-16T09:18:15.223Z","ms":0100,"row":0,"label":"UCE Slave 1","dir":"in","hex":"01","bits":"00000001"})"
          "\n" +
          two},
         "file1.jsonl:2: not a JSON object",
         {"02"}},
        {"a record of an unknown type",
         {start + one +
          R"({"type":"pressure","ms":150})"
          "\n" +
          two},
         "file1.jsonl:3: a record of a type this program does not know (\"pressure\")",
         {"01", "02"}},
        {"a newer schema version",
         {start + one, Lines({Start(300, 2, RecordingSchemaVersion + 1)}) + two},
         "file2.jsonl:1: a recording of schema version 2, newer than this program reads (1)",
         {"01"}},
        {"a file that is no recording", {one + two}, "file1.jsonl is not a recording of quorvane-record", {}},
        {"an empty file after the first",
         {start + one, ""},
         "file2.jsonl is not a recording of quorvane-record: it is empty",
         {"01"}},
    };
    for (const auto& c : cases)
    {
        const Converted converted = Convert(c.Files, FormatKind::Csv);
        // The status is 1 even when changes were converted, so a caller can tell a partial result
        // from a whole one.
        EXPECT_EQ(1, converted.Status) << c.What;
        EXPECT_NE(std::string::npos, converted.Errors.find(c.Says)) << c.What << ": " << converted.Errors;
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // error line begins with the program's name.
        EXPECT_EQ(0u, converted.Errors.rfind("quorvane-record: ", 0)) << c.What << ": " << converted.Errors;
        EXPECT_EQ(1, std::count(converted.Errors.begin(), converted.Errors.end(), '\n'))
            << c.What << ": " << converted.Errors;
        EXPECT_EQ(c.Converted, CsvHexes(converted.Output)) << c.What;
    }
}

TEST(RecordConversion, AFileAfterTheFirstBecomesADumpWithOneValuePerSignalAtEveryTime)
{
    // The file starts at a checkpoint right before a received text, whose changes come in
    // the file's first millisecond.
    RecordingRecord repeated = Configuration(5000, 1);
    repeated.Repeated = true;
    RecordingRecord state = Record(RecordType::State, 5000);
    // One row with the byte 01 in and nothing out.
    state.Bytes = {{{0x01}, {}}};
    const std::string file = Lines({Start(5000, 2), repeated, state, ChangeAt(5000, "02"), ChangeAt(5020, "03"),
                                    Record(RecordType::Stopped, 5100)});
    const Converted converted = Convert({file}, FormatKind::Vcd);
    EXPECT_EQ(0, converted.Status) << converted.Errors;
    const Dump dump = ReadDump(converted.Output);
    ASSERT_EQ("", dump.Problem) << converted.Output;
    EXPECT_EQ('0', dump.Initial.at("r000_in[0]")) << "the bits as the file's first millisecond ended them";
    EXPECT_EQ('1', dump.Initial.at("r000_in[1]"));
    // At 5000 ms the state 01 is replaced by 02, so the dump starts with bit 0 clear and bit 1
    // set. The step from 02 to 03 changes bit 0 alone, and 5020 less the file's start at 5000 is
    // time 20.
    EXPECT_EQ((std::vector<DumpChange>{{20, "r000_in[0]", '1'}}), dump.Changes);
}

TEST(RecordConversion, AnotherTableGoesOnInANewDumpInAFolderAndEndsTheDumpOnStandardOutput)
{
    // The second configuration is the fifth line, with two bytes in instead of one. Its 400 ms are
    // the 15.523 in the error expected below.
    const std::string recording =
        Lines({Start(0, 1), Configuration(100, 1), ChangeAt(200, "01"), Record(RecordType::Disconnected, 300),
               Configuration(400, 2), ChangeAt(500, "0102"), Record(RecordType::Stopped, 600)});

    // On standard output: the dump ends where the table changed, and says so.
    const Converted dump = Convert({recording}, FormatKind::Vcd);
    // A single stream cannot take a second dump, so the rest is left out and the status is 1. The
    // same recording gives 0 in the folder below.
    EXPECT_EQ(1, dump.Status);
    EXPECT_NE(std::string::npos,
              dump.Errors.find("file1.jsonl:5: the device's table changed at 2026-12-16T09:18:15.523Z"))
        << dump.Errors;
    EXPECT_NE(std::string::npos, dump.Output.find("$comment\n\tThe device's table changed here")) << dump.Output;
    EXPECT_EQ(std::string::npos, dump.Output.find("r000_in[15]")) << "nothing of the second table";

    // In a folder: a dump for each table, the second starting at the change.
    const ScratchFolder scratch;
    std::istringstream input(recording);
    const std::unique_ptr<RecordFormat> vcd = MakeRecordFormat(FormatKind::Vcd);
    // The default rotation sets no limit, so a second file can only come from the change of table.
    // The error file lies outside "out", which keeps it from the listing.
    FolderOutput folder(scratch.PathOf("out"), vcd->Extension(), FolderRotation{}, [](const std::string&) {});
    std::FILE* errors = std::fopen(scratch.PathOf("errors.txt").c_str(), "w");
    ASSERT_NE(nullptr, errors);
    EXPECT_EQ(0, ConvertRecordingStreams({{&input, "file1.jsonl"}}, *vcd, folder, errors));
    std::fclose(errors);
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.PathOf("out")))
        paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end()); // the names sort in the order the files started
    std::vector<std::string> files;
    for (const std::string& path : paths)
        files.push_back(ReadText(path));
    ASSERT_EQ(2u, files.size());
    // One byte in ends at bit 7, two bytes at bit 15, so each file declares the signals of its own
    // table.
    EXPECT_NE(std::string::npos, files[0].find("r000_in[7]")) << files[0];
    EXPECT_EQ(std::string::npos, files[0].find("r000_in[8]"));
    EXPECT_NE(std::string::npos, files[1].find("r000_in[15]")) << files[1];
    // The second file counts from the configuration at 400 ms, so the change at 500 is at time
    // 100.
    EXPECT_NE(std::string::npos, files[1].find("#100\n")) << "the change 100 ms after the file's start: " << files[1];
    const Dump first = ReadDump(files[0]);
    const Dump second = ReadDump(files[1]);
    ASSERT_EQ("", first.Problem) << files[0];
    ASSERT_EQ("", second.Problem) << files[1];
    EXPECT_EQ('1', second.Initial.at("link")) << "the connect of the new table is the file's start";
    ASSERT_FALSE(first.Comments.empty());
    ASSERT_FALSE(second.Comments.empty());
    EXPECT_NE(std::string::npos, first.Comments[0].find(", file 1")) << first.Comments[0];
    EXPECT_NE(std::string::npos, second.Comments[0].find(", file 2")) << second.Comments[0];
}
