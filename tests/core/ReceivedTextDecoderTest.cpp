// The device's text as a byte stream: lines cut anywhere across received texts are joined,
// and a line the device never ends is decoded after the hold time or when released.
#include "database/ReceivedTextDecoder.h"

#include "TableTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
using Clock = ReceivedTextDecoder::Clock;
using std::chrono::milliseconds;

wxDateTime At(const char* timeOfDay)
{
    wxDateTime time = wxDateTime::Today();
    time.ParseTime(timeOfDay);
    return time;
}

/// The two rows of the worked example: row 0 In 0..1, Out 2; row 1 In 3, Out 4.
std::unique_ptr<IoDatabase> TwoSlaves()
{
    return TableOf({{"UCE Slave 1", 0, 2, 2, 1}, {"UCE Slave 2", 3, 1, 4, 1}});
}

std::vector<uint8_t> BytesOf(const IoDatabase& table)
{
    std::vector<uint8_t> bytes;
    for (int k = 0; k < table.RowCount; ++k)
    {
        bytes.insert(bytes.end(), table.Rows[k].DataIn, table.Rows[k].DataIn + table.Rows[k].InLength);
        bytes.insert(bytes.end(), table.Rows[k].DataOut, table.Rows[k].DataOut + table.Rows[k].OutLength);
    }
    return bytes;
}

std::vector<std::string> SortedLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    std::sort(lines.begin(), lines.end());
    return lines;
}

const wxString Example = "Data in 1:05 2:30 4:FF\r\nDatabase changed: 3:81\r\n";
} // namespace

TEST(ReceivedTextDecoder, ALineCutBetweenTwoTextsIsDecodedWhole)
{
    auto table = TwoSlaves();
    ReceivedTextDecoder decoder;
    const Clock::time_point t0 = Clock::now();
    EXPECT_EQ("", Utf8(decoder.Receive(*table, "Data in 1:05 2:3", false, At("14:05:33"), t0)));
    EXPECT_EQ("14:05:34: UCE Slave 1 in > 00110000 00000101\n"
              "14:05:34: UCE Slave 2 in > 11111111\n",
              Utf8(decoder.Receive(*table, "0 4:FF\r\n", false, At("14:05:34"), t0 + milliseconds(90))));
    EXPECT_EQ(0x30, table->Rows[0].DataIn[1]) << "not 0x03";
    EXPECT_EQ(0xFF, table->Rows[1].DataIn[0]) << "the update after the cut is not lost";
    EXPECT_EQ("", decoder.HeldLine());
}

TEST(ReceivedTextDecoder, EveryCutPointGivesTheBytesAndLinesOfTheWholeText)
{
    auto whole = TwoSlaves();
    ReceivedTextDecoder wholeDecoder;
    const Clock::time_point t0 = Clock::now();
    const auto expectedLines = SortedLines(Utf8(wholeDecoder.Receive(*whole, Example, false, At("14:05:33"), t0)));

    for (size_t cut = 0; cut <= Example.length(); ++cut)
    {
        auto table = TwoSlaves();
        ReceivedTextDecoder decoder;
        wxString lines = decoder.Receive(*table, Example.Left(cut), false, At("14:05:33"), t0);
        lines += decoder.Receive(*table, Example.Mid(cut), false, At("14:05:33"), t0);
        EXPECT_EQ(BytesOf(*whole), BytesOf(*table)) << "cut at " << cut;
        EXPECT_EQ(expectedLines, SortedLines(Utf8(lines))) << "cut at " << cut;
    }
}

TEST(ReceivedTextDecoder, AnUnterminatedLineWaitsForTheHoldTimeThenDecodesAsItStands)
{
    auto table = TwoSlaves();
    ReceivedTextDecoder decoder;
    const Clock::time_point t0 = Clock::now();
    decoder.Receive(*table, Example, false, At("14:05:33"), t0);

    EXPECT_EQ("", Utf8(decoder.Receive(*table, "Data out 5:1 3:81", false, At("14:05:40"), t0)));
    EXPECT_EQ("Data out 5:1 3:81", decoder.HeldLine());
    EXPECT_FALSE(decoder.HoldExpired(t0 + ReceivedTextDecoder::HoldTime - milliseconds(1)));
    EXPECT_TRUE(decoder.HoldExpired(t0 + ReceivedTextDecoder::HoldTime));
    EXPECT_LE(ReceivedTextDecoder::HoldTime, milliseconds(900)) << "the line must reach the log within a second";
    EXPECT_GE(ReceivedTextDecoder::HoldTime, milliseconds(200)) << "long enough for a delayed acknowledgement";

    EXPECT_EQ("14:05:41: UCE Slave 2 out > 00000001\n", Utf8(decoder.Release(*table, false, At("14:05:41"))));
    EXPECT_EQ("", decoder.HeldLine());
    EXPECT_FALSE(decoder.HoldExpired(t0 + milliseconds(5000))) << "nothing is held any more";
    EXPECT_EQ("", Utf8(decoder.Release(*table, false, At("14:05:42"))));
}

TEST(ReceivedTextDecoder, EachNewPieceRestartsTheHoldTime)
{
    auto table = TwoSlaves();
    ReceivedTextDecoder decoder;
    const Clock::time_point t0 = Clock::now();
    decoder.Receive(*table, "Data in 1:", false, At("14:05:33"), t0);
    decoder.Receive(*table, "0", false, At("14:05:33"), t0 + milliseconds(400));
    EXPECT_FALSE(decoder.HoldExpired(t0 + milliseconds(800)));
    EXPECT_TRUE(decoder.HoldExpired(t0 + milliseconds(400) + ReceivedTextDecoder::HoldTime));
    EXPECT_EQ("Data in 1:0", decoder.HeldLine());
}

TEST(ReceivedTextDecoder, AHeldLineIsNeverJoinedPastOneReadsLength)
{
    auto table = TwoSlaves();
    ReceivedTextDecoder decoder;
    const Clock::time_point t0 = Clock::now();
    const wxString longLine = "Data in 1:05" + wxString(' ', ReceivedTextDecoder::MaxLineLength - 12);
    ASSERT_EQ(ReceivedTextDecoder::MaxLineLength, longLine.length());

    EXPECT_EQ("", Utf8(decoder.Receive(*table, longLine, false, At("14:05:33"), t0)));
    EXPECT_EQ(longLine, decoder.HeldLine()) << "one read's length is still held";
    decoder.Receive(*table, " 2:06\r", false, At("14:05:33"), t0);
    EXPECT_EQ(0x05, table->Rows[0].DataIn[0]) << "the held line was decoded on its own";
    EXPECT_EQ(0x00, table->Rows[0].DataIn[1]) << "its continuation starts no data line";
}

TEST(ReceivedTextDecoder, NulCharactersAreDropped)
{
    auto table = TwoSlaves();
    ReceivedTextDecoder decoder;
    wxString text = "Data in 1:";
    text += wxChar(0);
    text += "05 2:";
    text += wxChar(0);
    text += "30\r";
    decoder.Receive(*table, text, false, At("14:05:33"), Clock::now());
    EXPECT_EQ(0x05, table->Rows[0].DataIn[0]);
    EXPECT_EQ(0x30, table->Rows[0].DataIn[1]);
}

TEST(ReceivedTextDecoder, LineEndsOfEveryKindCompleteALineAtOnce)
{
    for (const char* end : {"\r", "\n", "\r\n"})
    {
        auto table = TwoSlaves();
        ReceivedTextDecoder decoder;
        decoder.Receive(*table, wxString("Status OK") + end + "Data in 1:05" + end, false, At("14:05:33"),
                        Clock::now());
        EXPECT_EQ(0x05, table->Rows[0].DataIn[0]) << "line end of " << std::strlen(end) << " characters";
        EXPECT_EQ("", decoder.HeldLine());
    }
}

TEST(ReceivedTextDecoder, DropForgetsTheHeldLine)
{
    auto table = TwoSlaves();
    ReceivedTextDecoder decoder;
    decoder.Receive(*table, "Data in 1:05", false, At("14:05:33"), Clock::now());
    decoder.Drop();
    EXPECT_EQ("", Utf8(decoder.Release(*table, false, At("14:05:34"))));
    EXPECT_EQ(0, table->Rows[0].DataIn[0]);
}
