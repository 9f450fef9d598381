/*
 * Checks how data bytes are written out as bits, first for plain byte arrays and then for the rows
 * of a table. Short hand-written cases fix both bit orders, and 255 bytes check the longest text.
 * With bit 0 on the right, the last byte stands first; the other order is the exact mirror image,
 * with the first byte first and its bit 0 on the left. The row tests add the choice of data in or
 * data out, the window lengths and the table's bounds.
 */
#include "database/BitText.h"

#include "TableTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

TEST(BitText, BytesInBothOrders)
{
    struct Case
    {
        std::vector<uint8_t> Bytes;
        const char* LsbRight;
        const char* LsbLeft;
    };
    // With bit 0 on the right, 0x12 0x34 reads like the number 0x3412: 0x34 gives 00110100, then
    // 0x12 gives 00010010. No bytes at all give an empty text.
    const Case cases[] = {
        {{0x12, 0x34}, "00110100 00010010", "01001000 00101100"},
        {{0x34, 0x12}, "00010010 00110100", "00101100 01001000"},
        {{0x01, 0x80}, "10000000 00000001", "10000000 00000001"},
        {{0x01}, "00000001", "10000000"},
        {{0xFF, 0x00, 0xA5}, "10100101 00000000 11111111", "11111111 00000000 10100101"},
        {{}, "", ""},
    };
    for (const Case& c : cases)
    {
        const int count = static_cast<int>(c.Bytes.size());
        EXPECT_EQ(c.LsbRight, Utf8(BitText(c.Bytes.data(), count, false)));
        EXPECT_EQ(c.LsbLeft, Utf8(BitText(c.Bytes.data(), count, true)));
    }
}

TEST(BitText, LongestTextAndTheLeftOrderIsTheRightOneReversed)
{
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(255);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());

    const std::string right = Utf8(BitText(bytes.data(), 255, false));
    const std::string left = Utf8(BitText(bytes.data(), 255, true));
    // 255 bytes give 255 * 8 = 2040 digits and 254 blanks between them, 2294 characters in all.
    ASSERT_EQ(2294u, right.size());
    ASSERT_EQ(2294u, left.size());
    EXPECT_EQ(std::string(right.rbegin(), right.rend()), left);
    for (size_t i = 0; i < right.size(); ++i)
    {
        const char expected = (i % 9 == 8) ? ' ' : right[i];
        ASSERT_EQ(expected, right[i]) << "blank only between bytes, at " << i;
        ASSERT_TRUE(right[i] == ' ' || right[i] == '0' || right[i] == '1') << i;
    }
    // The last character is bit 0 of the first byte, the first is bit 7 of the last.
    EXPECT_EQ((bytes[0] & 1) ? '1' : '0', right.back());
    EXPECT_EQ((bytes[254] & 0x80) ? '1' : '0', right.front());
}

TEST(BitText, RowTextUsesTheRowsLengthAndDirection)
{
    // Row A has two bytes of data in and one of data out; row B has no data in and 255 bytes of
    // data out.
    auto table = TableOf({{"A", 0, 2, 0, 1}, {"B", 0, 0, 0, 255}});
    DatabaseRow& a = table->Rows[0];
    a.DataIn[0] = 0x12;
    a.DataIn[1] = 0x34;
    a.DataIn[2] = 0xFF; // beyond the window: never shown
    a.DataOut[0] = 0x01;
    a.DataOut[1] = 0xFF;

    wxString text = "old";
    ASSERT_TRUE(RowBitText(*table, 0, false, false, text));
    EXPECT_EQ("00110100 00010010", Utf8(text));
    ASSERT_TRUE(RowBitText(*table, 0, true, false, text));
    EXPECT_EQ("00000001", Utf8(text));
    ASSERT_TRUE(RowBitText(*table, 0, false, true, text));
    EXPECT_EQ("01001000 00101100", Utf8(text));
    ASSERT_TRUE(RowBitText(*table, 1, false, false, text));
    EXPECT_EQ("", Utf8(text));
    ASSERT_TRUE(RowBitText(*table, 1, true, false, text));
    EXPECT_EQ(2294u, text.length());
}

TEST(BitText, RowsOutsideTheTableAreRefusedAndTheTextKept)
{
    auto table = TableOf({});
    // One zero byte in the last row's window makes its text eight zeros, which cannot be confused
    // with an empty text.
    table->Rows[299].InLength = 1;
    wxString text = "kept";
    for (int row : {300, -1, 100000, INT32_MIN, INT32_MAX})
    {
        EXPECT_FALSE(RowBitText(*table, row, false, false, text)) << row;
        EXPECT_FALSE(RowBitText(*table, row, true, true, text)) << row;
        EXPECT_EQ("kept", Utf8(text)) << row;
    }
    // The last row answers even beyond RowCount: only the table's bounds are checked.
    EXPECT_TRUE(RowBitText(*table, 299, false, false, text));
    EXPECT_EQ("00000000", Utf8(text));
}
