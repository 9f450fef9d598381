// The forms a recording takes: the times, the JSON Lines records (read back by the
// simulator's replay reader, which is the schema's other side), CSV and text.
#include "RecordTestSupport.h"

#include "RecordFormat.h"
#include "RecordText.h"
#include "UtcTime.h"

#include "ReplayRecording.h"
#include "database/ChangeLog.h"
#include "database/ReceivedTextDecoder.h"
#include "database/TableBuild.h"
#include "link/ByteText.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using std::chrono::hours;
using std::chrono::milliseconds;
using WallClock = std::chrono::system_clock;

// WallTime{} is the clock's epoch, so a negative count gives a time before 1970; the -1 case of
// the calendar test relies on that.
WallTime AtMs(long long sinceEpoch)
{
    return WallTime{} + milliseconds(sinceEpoch);
}

/// One UCE Slave node with two slaves: slave 1 in at 0-1 and out at 2, slave 2 in at 3 and
/// out at 4 (0-based), as the worked example of the change lines.
DeviceConfig TwoSlaveConfig()
{
    // The braces zero every field that is not set below. The configuration test compares the whole
    // structure with memcmp, so the unused nodes need known contents too.
    DeviceConfig config{};
    config.Header.NodeCount = 1;
    NodeConfig& node = config.Nodes[0];
    node.NodeType = 4;
    node.SlaveCount = 2;
    node.SlaveId[0] = 1;
    node.SlaveId[1] = 2;
    // Starts count from 0, while the received texts number their bytes from 1: "4:FF" in the
    // worked example lands at offset 3, which is the second slave's input.
    node.InStart[0] = 0;
    node.InLength[0] = 2;
    node.OutStart[0] = 2;
    node.OutLength[0] = 1;
    node.InStart[1] = 3;
    node.InLength[1] = 1;
    node.OutStart[1] = 4;
    node.OutLength[1] = 1;
    config.Trailer[0] = 0x10; // a byte the framing escapes: stays as it is here
    config.Trailer[23] = 0xFF;
    return config;
}

class RecordForms : public ::testing::Test
{
protected:
    // Runs before each TEST_F, so no test sees bytes that another one decoded. A failed ASSERT
    // here keeps the test body from running on a table without rows.
    void SetUp() override
    {
        Table = std::make_unique<IoDatabase>();
        ASSERT_EQ(BuildOutcome::Built, BuildRows(Config, *Table));
    }

    // The event only points at the fixture's table and configuration. It must not outlive the
    // fixture, and it shows whatever the table holds when it is formatted, not when it was made.
    // The stamp and the offset 4321 are the values the expected records below repeat.
    RecordEvent Event(RecordKind kind) const
    {
        RecordEvent event;
        event.Kind = kind;
        event.Stamp = {TestWallStart(), {}};
        event.OffsetMs = 4321;
        event.Table = Table.get();
        event.Config = &Config;
        return event;
    }

    /// The worked example's first text, decoded as the monitor decodes it.
    std::string DecodeWorkedExample()
    {
        TableChanges changes;
        // Besides collecting the changes this writes the bytes into the fixture's table: 05 and 30
        // become slave 1's input, FF slave 2's input and 81 slave 1's output. The state test calls
        // this helper for that effect alone.
        ReceivedTextDecoder().ReceiveToEnd(*Table, "Data in 1:05 2:30 4:FF\r\nDatabase changed: 3:81\r\n", changes);
        return ChangeLines(*Table, changes, false, TimeOfDayText(TestWallStart())).utf8_string();
    }

    /// A change event as the session makes it of the monitor's change line.
    RecordEvent Change(int row, bool isOut, const char* bits, const char* hex) const
    {
        RecordEvent event = Event(RecordKind::Change);
        event.Row = row;
        event.IsOut = isOut;
        // The labels must agree with those in Labels and with what the change lines print, since
        // the text test compares these events with the monitor's own output.
        event.Label = row == 0 ? "UCE Slave 1" : "UCE Slave 2";
        event.Bits = bits;
        event.Hex = hex;
        return event;
    }

    DeviceConfig Config = TwoSlaveConfig();
    std::unique_ptr<IoDatabase> Table;
    // In row order: index 0 is the label of table row 0. The configuration record pairs them with
    // the rows by position.
    std::vector<std::string> Labels = {"UCE Slave 1", "UCE Slave 2"};
};
} // namespace

// The cases sit on the edges of calendar arithmetic. One millisecond before the epoch must round
// down to 23:59:59.999 of the previous day, not towards zero; 2000 and 2024 have a 29 February,
// and 2100 has none. The file stamp is the same time without hyphens and colons, as a colon is not
// allowed in a Windows file name.
TEST(RecordTimes, CalendarTimesAreUtcIsoTextWithMilliseconds)
{
    const struct
    {
        long long SinceEpochMs;
        const char* Iso;
        const char* FileStamp;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z", "19700101T000000.000Z"},
        {-1, "1969-12-31T23:59:59.999Z", "19691231T235959.999Z"},
        {951782400000, "2000-02-29T00:00:00.000Z", "20000229T000000.000Z"},
        {1709251199999, "2024-02-29T23:59:59.999Z", "20240229T235959.999Z"},
        {1797412695123, "2026-12-16T09:18:15.123Z", "20261216T091815.123Z"},
        {4107542400000, "2100-03-01T00:00:00.000Z", "21000301T000000.000Z"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.Iso, IsoUtcText(AtMs(c.SinceEpochMs))) << c.SinceEpochMs;
        EXPECT_EQ(c.FileStamp, FileStampText(AtMs(c.SinceEpochMs))) << c.SinceEpochMs;
    }
    // Ties the shared start time to the literal that the record tests below expect, so a change to
    // it shows up here first.
    EXPECT_EQ("2026-12-16T09:18:15.123Z", IsoUtcText(TestWallStart()));
}

// The next time is strictly later than the given one: exactly 10:00:00.000 gives 11:00, not 10:00
// again, which would make a rotation due at the moment it was done. The other cases carry into the
// next day, the next year and a leap day.
TEST(RecordTimes, RotationTimesAreTheNextFullHourOrMidnightUtc)
{
    const struct
    {
        WallTime From;
        TimeRotation By;
        const char* Next;
    } cases[] = {
        {UtcAt(2026, 12, 16, 9, 18, 15, 123), TimeRotation::Hourly, "2026-12-16T10:00:00.000Z"},
        {UtcAt(2026, 12, 16, 10, 0, 0, 0), TimeRotation::Hourly, "2026-12-16T11:00:00.000Z"},
        {UtcAt(2026, 12, 16, 23, 59, 59, 999), TimeRotation::Hourly, "2026-12-17T00:00:00.000Z"},
        {UtcAt(2026, 12, 16, 9, 18, 15, 123), TimeRotation::Daily, "2026-12-17T00:00:00.000Z"},
        {UtcAt(2026, 12, 31, 23, 59, 59, 999), TimeRotation::Daily, "2027-01-01T00:00:00.000Z"},
        {UtcAt(2028, 2, 28, 0, 0, 0, 0), TimeRotation::Daily, "2028-02-29T00:00:00.000Z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Next, IsoUtcText(NextRotationAfter(c.From, c.By))) << IsoUtcText(c.From);
    // Without time rotation the result is the largest time there is, so a caller can compare the
    // clock with it and needs no special case.
    EXPECT_EQ(WallTime::max(), NextRotationAfter(TestWallStart(), TimeRotation::None));
}

TEST_F(RecordForms, EveryJsonRecordCarriesItsTypeTheUtcTimeAndTheOffset)
{
    const std::unique_ptr<RecordFormat> jsonl = MakeRecordFormat(FormatKind::Jsonl);
    EXPECT_STREQ("jsonl", jsonl->Extension());
    for (RecordKind kind :
         {RecordKind::FileStart, RecordKind::Attempt, RecordKind::ConnectFailed, RecordKind::Connected,
          RecordKind::Configuration, RecordKind::ConfigFailed, RecordKind::State, RecordKind::Received,
          RecordKind::Change, RecordKind::Disconnected, RecordKind::Rotated, RecordKind::Stopped})
    {
        RecordEvent event = Event(kind);
        event.Text = "x";
        event.Labels = &Labels;
        const std::string text = jsonl->Format(event);
        // Has to stop the test here, because back() on an empty string is undefined.
        ASSERT_FALSE(text.empty());
        EXPECT_EQ('\n', text.back());
        // The first line end must also be the last character, so a line end inside a value has to
        // be escaped; a raw one would split the record in two for a line reader.
        EXPECT_EQ(text.size() - 1, text.find('\n')) << "one line per record: " << text;
        // ordered_json keeps the keys as written. The plain json type sorts them, which would put
        // "ms" before "type" and defeat the check of the first key.
        const nlohmann::ordered_json record = nlohmann::ordered_json::parse(text);
        EXPECT_EQ("2026-12-16T09:18:15.123Z", record.at("time")) << text;
        EXPECT_EQ(4321, record.at("ms")) << text;
        EXPECT_EQ(record.begin().key(), "type") << "the type comes first: " << text;
    }
}

TEST_F(RecordForms, TheFirstRecordNamesTheSchemaVersionTheDeviceAndWhetherTextsAreIn)
{
    RecordEvent event = Event(RecordKind::FileStart);
    event.Device = "192.168.1.1:23";
    event.Raw = true;
    event.FileNumber = 3;
    event.StartedAt = "2026-12-14T18:00:00.000Z";
    const Json record = Json::parse(MakeRecordFormat(FormatKind::Jsonl)->Format(event));
    EXPECT_EQ("recording", record.at("type"));
    EXPECT_EQ(1, record.at("version"));
    EXPECT_EQ("192.168.1.1:23", record.at("device"));
    EXPECT_EQ(true, record.at("raw"));
    EXPECT_EQ(3, record.at("file"));
    EXPECT_EQ("2026-12-14T18:00:00.000Z", record.at("started"));
    // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
    // version text after it free.
    EXPECT_EQ(0u, record.at("program").get<std::string>().rfind("quorvane-record ", 0));
}

// Hex and bits run in opposite directions. Hex lists the bytes in address order, while bits put
// the highest byte on the left: bytes 05, 30 are "0530" in hex but "00110000 00000101" in bits.
TEST_F(RecordForms, AChangeRecordHoldsTheRowsWholeNewBytesInHexAndBits)
{
    const std::unique_ptr<RecordFormat> jsonl = MakeRecordFormat(FormatKind::Jsonl);
    const struct
    {
        int Row;
        bool IsOut;
        const char* Bits;
        const char* Json;
    } cases[] = {
        {0, false, "00110000 00000101",
         R"({"row":0,"label":"UCE Slave 1","dir":"in","hex":"0530","bits":"00110000 00000101"})"},
        {0, true, "10000001", R"({"row":0,"label":"UCE Slave 1","dir":"out","hex":"81","bits":"10000001"})"},
        {1, false, "11111111", R"({"row":1,"label":"UCE Slave 2","dir":"in","hex":"FF","bits":"11111111"})"},
    };
    for (const auto& c : cases)
    {
        const RecordEvent event = Change(c.Row, c.IsOut, c.Bits, HexOfBits(c.Bits).c_str());
        Json record = Json::parse(jsonl->Format(event));
        // With the common fields removed the rest is compared as a whole object, so an extra field
        // fails the test as surely as a wrong value.
        for (const char* common : {"type", "time", "ms"})
            record.erase(common);
        EXPECT_EQ(Json::parse(c.Json), record);
    }
}

// The groups are read from right to left, so the last one becomes the first byte. Anything other
// than groups of eight binary digits parted by a space gives an empty result: seven digits, a
// digit 2 or a hyphen. Empty input gives the same, so the result alone does not tell the two
// apart.
TEST(RecordText, BitStringsAreReadBackIntoTheirBytes)
{
    const struct
    {
        const char* Bits;
        const char* Hex;
    } cases[] = {
        {"00110000 00000101", "0530"},
        {"10000001", "81"},
        {"", ""},
        {"00000000 11111111 00000001", "01FF00"},
        {"0011000", ""},
        {"00110002", ""},
        {"00110000-00000101", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Hex, HexOfBits(c.Bits)) << c.Bits;
}

TEST_F(RecordForms, TheConfigurationRecordReadsBackAsTheSameRecordsAndRows)
{
    RecordEvent event = Event(RecordKind::Configuration);
    event.Labels = &Labels;
    event.Device = "192.168.1.1:23";
    const std::string text = MakeRecordFormat(FormatKind::Jsonl)->Format(event);
    const Json record = Json::parse(text);
    EXPECT_EQ("192.168.1.1:23", record.at("device"));
    EXPECT_EQ(1u, record.at("nodes").size()) << "the node records fetched: min(NodeCount, 6)";
    // Both keys are left out when they do not apply, rather than written as null or false.
    EXPECT_FALSE(record.contains("error"));
    EXPECT_FALSE(record.contains("repeated"));
    EXPECT_EQ(Json::parse(R"([{"label":"UCE Slave 1","in_start":0,"in_length":2,"out_start":2,"out_length":1},
                              {"label":"UCE Slave 2","in_start":3,"in_length":1,"out_start":4,"out_length":1}])"),
              record.at("rows"));

    // The replay reader makes the same configuration of it, byte for byte.
    ReplayRecord read;
    std::string error;
    // The reader is handed one line without its line end, so the final character is cut off.
    ASSERT_TRUE(ParseReplayRecord(text.substr(0, text.size() - 1), read, error)) << error;
    EXPECT_EQ(ReplayRecord::Kind::Configuration, read.Type);
    EXPECT_EQ(4321, read.Ms);
    // Covers the nodes beyond NodeCount and the trailer as well. Only one node is in the record,
    // so the reader has to leave the others zero for this to match.
    EXPECT_EQ(0, std::memcmp(&Config, &read.Config, sizeof Config));
    // Must be an ASSERT, as the lines below index the second row.
    ASSERT_EQ(2u, read.Rows.size());
    EXPECT_EQ(3, read.Rows[1].Window.InStart);
    EXPECT_EQ(4, read.Rows[1].Window.OutStart);

    // A refused configuration keeps the monitor's line; one repeated at a file start says so.
    event.BuildError = "Config error: Node count too high";
    event.Repeated = true;
    const Json refused = Json::parse(MakeRecordFormat(FormatKind::Jsonl)->Format(event));
    EXPECT_EQ("Config error: Node count too high", refused.at("error"));
    EXPECT_EQ(true, refused.at("repeated"));
}

TEST_F(RecordForms, AReceivedTextComesBackByteForByteWhateverItHolds)
{
    std::string every;
    // The counter is an int because an 8-bit one would wrap at 255 and never end the loop. Zero is
    // left out; the run covers 1 to 255.
    for (int byte = 1; byte < 256; ++byte)
        every += static_cast<char>(byte);
    // The second text mixes 0x10 with line ends, and the third holds bytes from 0x80 up that are
    // not valid UTF-8 in this order. JSON text has to be UTF-8, so such bytes cannot be written as
    // they are.
    for (const std::string& bytes : {std::string("Data in 1:05\r\n"), std::string("\x10\r\x10\n\x10\x10"), every})
    {
        RecordEvent event = Event(RecordKind::Received);
        event.Text = bytes;
        const std::string text = MakeRecordFormat(FormatKind::Jsonl)->Format(event);
        ReplayRecord read;
        std::string error;
        ASSERT_TRUE(ParseReplayRecord(text.substr(0, text.size() - 1), read, error)) << error << ": " << text;
        EXPECT_EQ(ReplayRecord::Kind::Received, read.Type);
        EXPECT_EQ(bytes, read.Text);
    }
    // What the link hands over becomes those bytes again.
    EXPECT_EQ(every, ReceivedBytes(ReceivedText(reinterpret_cast<const uint8_t*>(every.data()), every.size())));
}

TEST_F(RecordForms, TheStateRecordHoldsEveryRowsBytes)
{
    // The returned lines are not needed; the call fills the table that the event points to.
    DecodeWorkedExample();
    const std::string text = MakeRecordFormat(FormatKind::Jsonl)->Format(Event(RecordKind::State));
    // Slave 2's output was not in the received text, yet its row still carries it, as "00". The
    // record is the full state and not a list of changes.
    EXPECT_EQ(Json::parse(R"([{"in":"0530","out":"81"},{"in":"FF","out":"00"}])"), Json::parse(text).at("rows"));
    ReplayRecord read;
    std::string error;
    ASSERT_TRUE(ParseReplayRecord(text.substr(0, text.size() - 1), read, error)) << error;
    ASSERT_EQ(2u, read.Bytes.size());
    EXPECT_EQ((std::vector<uint8_t>{0x05, 0x30}), read.Bytes[0].first);
    EXPECT_EQ((std::vector<uint8_t>{0x81}), read.Bytes[0].second);
}

TEST_F(RecordForms, CsvHasAHeaderRowThenOneQuotedWhereNeededRowPerChange)
{
    const std::unique_ptr<RecordFormat> csv = MakeRecordFormat(FormatKind::Csv);
    EXPECT_STREQ("csv", csv->Extension());
    // The file start yields the column names, so a new file begins with its header without the
    // caller writing one.
    EXPECT_EQ("time,ms,row,label,direction,hex,bits\r\n", csv->Format(Event(RecordKind::FileStart)));
    // A field that holds a comma, a quote or a line end (CR, LF or both) is quoted, so that a
    // row label holding one stays one field of its row.
    const struct
    {
        const char* Label;
        const char* Field;
    } labels[] = {
        {"UCE Slave 1", "UCE Slave 1"},       {"Odd, \"quoted\" label", "\"Odd, \"\"quoted\"\" label\""},
        {"Two\rlines", "\"Two\rlines\""},     {"Two\nlines", "\"Two\nlines\""},
        {"Two\r\nlines", "\"Two\r\nlines\""},
    };
    // One event serves all labels; only Label changes between rounds, so a difference in the row
    // comes from the quoting. A quote inside a quoted field is doubled.
    RecordEvent change = Change(0, false, "00110000 00000101", "0530");
    for (const auto& c : labels)
    {
        change.Label = c.Label;
        EXPECT_EQ("2026-12-16T09:18:15.123Z,4321,0," + std::string(c.Field) + ",in,0530,00110000 00000101\r\n",
                  csv->Format(change))
            << c.Label;
    }
    // An empty string means there is nothing to write for this kind; it is not an error.
    for (RecordKind kind : {RecordKind::Attempt, RecordKind::Connected, RecordKind::Configuration, RecordKind::Received,
                            RecordKind::Disconnected, RecordKind::Stopped})
        EXPECT_EQ("", csv->Format(Event(kind))) << "CSV keeps the changes only";
}

TEST_F(RecordForms, TextLinesAreTheMonitorsOwnWithTheDateInFront)
{
    const std::string monitorLines = DecodeWorkedExample();
    const std::unique_ptr<RecordFormat> text = MakeRecordFormat(FormatKind::Text);
    EXPECT_STREQ("txt", text->Extension());

    // The change lines, in the monitor's order, as the monitor's decoding wrote them.
    std::string recorded;
    // The order is by row, with input before output, and not the order of arrival: the text
    // brought slave 2's FF before slave 1's 81.
    for (const RecordEvent& event : {Change(0, false, "00110000 00000101", "0530"), Change(0, true, "10000001", "81"),
                                     Change(1, false, "11111111", "FF")})
    {
        const std::string line = text->Format(event);
        ASSERT_EQ(0u, line.rfind("2026-12-16 ", 0)) << line;
        // "2026-12-16 " is 11 characters long, so this leaves the line as the monitor shows it,
        // starting with the time of day.
        recorded += line.substr(11);
    }
    EXPECT_EQ(monitorLines, recorded);
    EXPECT_EQ("09:18:15: UCE Slave 1 in > 00110000 00000101\n", monitorLines.substr(0, monitorLines.find('\n') + 1));

    RecordEvent failed = Event(RecordKind::ConnectFailed);
    failed.Reason = "Failed to connect to 127.0.0.1:2323.";
    // Shown in seconds with one decimal, so 1940 ms reads "1.9 s". The event gives two lines, each
    // with its own date and time.
    failed.RetryInMs = 1940;
    EXPECT_EQ("2026-12-16 09:18:15: Failed to connect to 127.0.0.1:2323.\n"
              "2026-12-16 09:18:15: Next attempt in 1.9 s\n",
              text->Format(failed));
    EXPECT_EQ("2026-12-16 09:18:15: Connected\n2026-12-16 09:18:15: Fetching configuration...\n",
              text->Format(Event(RecordKind::Connected)));
    RecordEvent received = Event(RecordKind::Received);
    // Line ends and other unprintable bytes are written as escapes, which keeps a received text on
    // one line: CR becomes \r, LF becomes \n and the rest \x with two capital hex digits.
    received.Text = "Data in 1:05\r\n\x10\xB5";
    EXPECT_EQ("2026-12-16 09:18:15: Received \"Data in 1:05\\r\\n\\x10\\xB5\"\n", text->Format(received));
}
