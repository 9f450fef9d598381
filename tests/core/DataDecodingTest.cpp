#include "database/ChangeLog.h"
#include "database/DataLines.h"
#include "database/ReceivedTextDecoder.h"
#include "database/TableSnapshot.h"
#include "database/UpdateList.h"

#include "TableTestSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
/// Decodes one received text on its own into the table, as the main window's ProcessData
/// does, with a fixed time, and returns the change lines.
std::string Receive(IoDatabase& table, const wxString& text, bool lsbOnLeft = false, const wxString& time = "14:05:33")
{
    wxDateTime at = wxDateTime::Today();
    at.ParseTime(time);
    return Utf8(ReceivedTextDecoder().ReceiveToEnd(table, text, lsbOnLeft, at));
}

/// The two rows of the worked example: row 0 In 0..1, Out 2; row 1 In 3, Out 4.
std::unique_ptr<IoDatabase> TwoSlaves()
{
    return TableOf({{"UCE Slave 1", 0, 2, 2, 1}, {"UCE Slave 2", 3, 1, 4, 1}});
}

using ByteValues = std::vector<std::pair<int, int>>; ///< byte index, value

/// The bytes that are not zero in the first `length` bytes of a store.
ByteValues NonZero(const uint8_t* bytes, int length)
{
    ByteValues values;
    for (int i = 0; i < length; ++i)
        if (bytes[i] != 0)
            values.push_back({i, bytes[i]});
    return values;
}
} // namespace

TEST(DataDecoding, TwoLinesOfTheExampleLogThreeChangesThenOne)
{
    auto table = TwoSlaves();
    EXPECT_EQ("14:05:33: UCE Slave 1 in > 00110000 00000101\n"
              "14:05:33: UCE Slave 1 out > 10000001\n"
              "14:05:33: UCE Slave 2 in > 11111111\n",
              Receive(*table, "Data in 1:05 2:30 4:FF\r\nDatabase changed: 3:81\r\n"));
    EXPECT_EQ(0x05, table->Rows[0].DataIn[0]);
    EXPECT_EQ(0x30, table->Rows[0].DataIn[1]);
    EXPECT_EQ(0x81, table->Rows[0].DataOut[0]);
    EXPECT_EQ(0xFF, table->Rows[1].DataIn[0]);

    // Address 3 gets the value it already holds: only row 1's data out changes.
    EXPECT_EQ("14:05:40: UCE Slave 2 out > 00000001\n", Receive(*table, "Data out 5:1 3:81", false, "14:05:40"));
    EXPECT_EQ(0x01, table->Rows[1].DataOut[0]);
    EXPECT_EQ(0x81, table->Rows[0].DataOut[0]);
}

TEST(DataDecoding, SingleReceivedLines)
{
    struct Case
    {
        const char* Line;
        ByteValues In;  ///< DataIn bytes expected non-zero (window from address 1)
        ByteValues Out; ///< DataOut bytes expected non-zero (window from address 256)
    };
    const Case cases[] = {
        {"Data in 1:05", {{0, 0x05}}, {}},
        {"Data out 1:05", {{0, 0x05}}, {}},
        {"Database changed: 1:05", {{0, 0x05}}, {}},
        {"Data in:1:05", {{0, 0x05}}, {}},
        {"Data in1:05", {}, {}},
        {"Data out:1:05", {{0, 0x05}}, {}},
        {"Data out1:05", {}, {}},
        {"Database changed::1:05", {{0, 0x05}}, {}},
        {"Database changed:1:05", {}, {}},
        {"data in 1:05", {}, {}},
        {"Data in 1:05,2:06", {{0, 0x05}}, {}},
        {"Data in 1:05 2:06", {{0, 0x05}, {1, 0x06}}, {}},
        {"Data in 1:1FF", {{0, 0xFF}}, {}},
        {"Data in 1:0x1F", {{0, 0x1F}}, {}},
        {"Data in 0:05", {}, {}},
        {"Data in -1:05", {}, {}},
        {"Data in 1:", {}, {}},
        {"Data in 100:000001F", {{99, 0x01}}, {}},
        // Further forms the device might send.
        {"Data in 1:0XaB", {{0, 0xAB}}, {}},
        {"Data in +2:7", {{1, 0x07}}, {}},
        {"Data in 1:05:06", {{0, 0x05}}, {}},
        {"Data in 1:zz 2:06", {{1, 0x06}}, {}},
        {"Data in :05 1 05 2:06", {{1, 0x06}}, {}},
        {"Data in 1:05\t2:06", {{0, 0x05}}, {}},
        {"Data in    1:05     2:06   ", {{0, 0x05}, {1, 0x06}}, {}},
        {" \t Data in 1:05", {{0, 0x05}}, {}},
        {"Data in 1:05 1:07", {{0, 0x07}}, {}},
        {"Data in 255:AB 256:CD", {{254, 0xAB}}, {{0, 0xCD}}},
        {"Data in", {}, {}},
        {"Data in \t ", {}, {}},
        {"Data in 1-05 2=06", {}, {}},
        // A keyword begins a new message wherever it falls: the text before it is a line of
        // its own, never glued to the message (1:05Data would read as 0x5DA).
        {"x Data in 1:05", {{0, 0x05}}, {}},
        {"Data in 1:05Data out 2:06", {{0, 0x05}, {1, 0x06}}, {}},
        {"Data in 1:0DData in 2:06", {{0, 0x0D}, {1, 0x06}}, {}},
        {"Database changed 1:05", {}, {}},
        {"Data", {}, {}},
        // A CR or an LF alone ends a line that is not a data line.
        {"Status OK\rData in 1:05\r", {{0, 0x05}}, {}},
        {"Status OK\nData in 1:05\n", {{0, 0x05}}, {}},
    };
    for (const Case& c : cases)
    {
        auto table = TableOf({{"S", 0, 255, 255, 255}});
        Receive(*table, c.Line);
        EXPECT_EQ(c.In, NonZero(table->Rows[0].DataIn, 256)) << '"' << c.Line << '"';
        EXPECT_EQ(c.Out, NonZero(table->Rows[0].DataOut, 256)) << '"' << c.Line << '"';
    }
}

TEST(DataDecoding, CrLfAndCrLfLineEndsDecodeTheSame)
{
    std::string reports[3];
    std::vector<uint8_t> bytes[3];
    const char* ends[] = {"\r", "\n", "\r\n"};
    for (int e = 0; e < 3; ++e)
    {
        auto table = TwoSlaves();
        const wxString end = ends[e];
        reports[e] = Receive(*table, "Data in 1:05" + end + "Data out 3:81" + end + "Database changed: 5:02" + end);
        bytes[e] = {table->Rows[0].DataIn[0], table->Rows[0].DataOut[0], table->Rows[1].DataOut[0]};
    }
    EXPECT_EQ((std::vector<uint8_t>{0x05, 0x81, 0x02}), bytes[0]);
    EXPECT_EQ(bytes[0], bytes[1]);
    EXPECT_EQ(bytes[0], bytes[2]);
    EXPECT_EQ("14:05:33: UCE Slave 1 in > 00000000 00000101\n"
              "14:05:33: UCE Slave 1 out > 10000001\n"
              "14:05:33: UCE Slave 2 out > 00000010\n",
              reports[0]);
    EXPECT_EQ(reports[0], reports[1]);
    EXPECT_EQ(reports[0], reports[2]);
}

TEST(DataDecoding, ALineCutOffAtTheEndOfATextIsDecodedAsFarAsItArrived)
{
    auto table = TwoSlaves();
    EXPECT_EQ("14:05:33: UCE Slave 1 in > 00000011 00000101\n", Receive(*table, "Data in 1:05 2:3"));
    // The rest of the line arrives without its keyword and is dropped.
    EXPECT_EQ("", Receive(*table, "0 4:FF\r\n"));
    EXPECT_EQ(0x03, table->Rows[0].DataIn[1]);
    EXPECT_EQ(0x00, table->Rows[1].DataIn[0]);
}

TEST(DataDecoding, AnAddressInSeveralWindowsWritesEveryOne)
{
    // Address 3 is byte 2 of A's data in, byte 0 of B's data in and byte 0 of B's data out.
    auto table = TableOf({{"A", 0, 4, 100, 1}, {"B", 2, 2, 2, 1}, {"C", 3, 1, 0, 0}});
    EXPECT_EQ("14:05:33: A in > 00000000 10101010 00000000 00000000\n"
              "14:05:33: B in > 00000000 10101010\n"
              "14:05:33: B out > 10101010\n",
              Receive(*table, "Data in 3:AA"));
    EXPECT_EQ(0, table->Rows[2].DataIn[0]);
}

TEST(DataDecoding, ABytesSetAndRestoredWithinOneTextLogsNothing)
{
    auto table = TwoSlaves();
    table->Rows[0].DataIn[0] = 0x05;
    EXPECT_EQ("", Receive(*table, "Data in 1:FF\r\nData out 1:05\r\n"));
    EXPECT_EQ("", Receive(*table, "Data in 1:00 1:05 4:7 4:0"));
    EXPECT_EQ("", Receive(*table, "Status OK\r\nData in 9:01\r\n"));
    EXPECT_EQ(0x05, table->Rows[0].DataIn[0]);
}

TEST(DataDecoding, AnEmptyTableStoresAndLogsNothing)
{
    auto table = TableOf({});
    table->Rows[0].InLength = 4; // a row not in use
    EXPECT_EQ("", Receive(*table, "Data in 1:05 2:06\r\n"));
    EXPECT_EQ(0, table->Rows[0].DataIn[0]);
}

TEST(DataDecoding, ChangeLinesFollowTheBitOrder)
{
    auto table = TwoSlaves();
    EXPECT_EQ("14:05:33: UCE Slave 1 in > 01001000 00101100\n", Receive(*table, "Data in 1:12 2:34", true));
    EXPECT_EQ("14:05:33: UCE Slave 1 in > 00110101 00010010\n", Receive(*table, "Data in 2:35", false));
}

TEST(DataDecoding, UpdatesReachWindowsBeyondAddress65535)
{
    auto table = TableOf({{"High", 65535, 255, 65280, 255}});
    Receive(*table, "Data in 65536:AA 65790:BB 65791:CC 65281:11 65535:22");
    const DatabaseRow& row = table->Rows[0];
    EXPECT_EQ((ByteValues{{0, 0xAA}, {254, 0xBB}}), NonZero(row.DataIn, 256));
    EXPECT_EQ((ByteValues{{0, 0x11}, {254, 0x22}}), NonZero(row.DataOut, 256));
}

TEST(DataDecoding, ParsesOnlyTheFirstTenCharactersOfAnUpdate)
{
    struct Case
    {
        const wchar_t* Token;
        bool Reads;
        int Address;
        unsigned Value;
    };
    const Case cases[] = {
        {L"1:05", true, 1, 0x05},
        {L"123456789:", false, 0, 0},
        {L"12345678:F", true, 12345678, 0xF},
        {L"9999999999", false, 0, 0},
        {L"-99999999:", false, 0, 0},
        {L"-9999999:1", true, -9999999, 1},
        {L"1:FFFFFFFF", true, 1, 0xFFFFFFFF},
        {L" 1: 0x2 ", true, 1, 2},
        {L"", false, 0, 0},
    };
    for (const Case& c : cases)
    {
        int address = 0;
        unsigned value = 0;
        EXPECT_EQ(c.Reads, ParseUpdate(c.Token, address, value)) << c.Token;
        if (c.Reads)
        {
            EXPECT_EQ(c.Address, address) << c.Token;
            EXPECT_EQ(c.Value, value) << c.Token;
        }
    }
}

TEST(DataDecoding, ChangedRowsInTableOrderInBeforeOut)
{
    auto table = TableOf({{"A", 0, 1, 1, 1}, {"B", 2, 0, 3, 0}, {"C", 4, 1, 5, 1}});
    const TableSnapshot before(*table);
    table->Rows[2].DataIn[0] = 1;
    table->Rows[2].DataOut[0] = 1;
    table->Rows[0].DataOut[0] = 1;
    table->Rows[1].DataIn[0] = 1; // length 0: never a change
    table->Rows[0].DataIn[1] = 1; // beyond the window
    EXPECT_EQ((std::vector<RowChange>{{0, true}, {2, false}, {2, true}}), ChangedRows(*table, before));
}

TEST(ChangeLog, TimeOfDayOnTheTwentyFourHourClock)
{
    EXPECT_EQ("14:05:33", Utf8(TimeOfDayText(wxDateTime(14, 5, 33))));
    EXPECT_EQ("09:05:07", Utf8(TimeOfDayText(wxDateTime(9, 5, 7))));
    EXPECT_EQ("00:00:00", Utf8(TimeOfDayText(wxDateTime(0, 0, 0))));
    EXPECT_EQ("23:59:59", Utf8(TimeOfDayText(wxDateTime(23, 59, 59))));
}

TEST(ChangeLog, LineNamesTimeRowDirectionAndBits)
{
    EXPECT_EQ("14:05:33: UCE Slave 1 in > 00000101\n", Utf8(ChangeLine("14:05:33", "UCE Slave 1", false, "00000101")));
    EXPECT_EQ("14:05:33: Host Slave 0 out > \n", Utf8(ChangeLine("14:05:33", "Host Slave 0", true, "")));
    // A label is printed as it is, never read as a format.
    EXPECT_EQ("01:02:03: %s %d out > 1\n", Utf8(ChangeLine("01:02:03", "%s %d", true, "1")));
}
