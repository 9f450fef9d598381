// The device's text as a byte stream: lines cut anywhere across received texts are joined,
// a held line meets a new message's keyword and is decoded on its own, and a line the device
// never ends is decoded after the hold time or when released.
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
    EXPECT_EQ("", Utf8(ReceiveAndLog(decoder, *table, "Data in 1:05 2:3", false, At("14:05:33"), t0)));
    EXPECT_EQ("14:05:34: UCE Slave 1 in > 00110000 00000101\n"
              "14:05:34: UCE Slave 2 in > 11111111\n",
              Utf8(ReceiveAndLog(decoder, *table, "0 4:FF\r\n", false, At("14:05:34"), t0 + milliseconds(90))));
    EXPECT_EQ(0x30, table->Rows[0].DataIn[1]) << "not 0x03";
    EXPECT_EQ(0xFF, table->Rows[1].DataIn[0]) << "the update after the cut is not lost";
    EXPECT_EQ("", decoder.HeldLine());
}

TEST(ReceivedTextDecoder, EveryCutPointGivesTheBytesAndLinesOfTheWholeText)
{
    auto whole = TwoSlaves();
    ReceivedTextDecoder wholeDecoder;
    const Clock::time_point t0 = Clock::now();
    const auto expectedLines =
        SortedLines(Utf8(ReceiveAndLog(wholeDecoder, *whole, Example, false, At("14:05:33"), t0)));

    for (size_t cut = 0; cut <= Example.length(); ++cut)
    {
        auto table = TwoSlaves();
        ReceivedTextDecoder decoder;
        wxString lines = ReceiveAndLog(decoder, *table, Example.Left(cut), false, At("14:05:33"), t0);
        lines += ReceiveAndLog(decoder, *table, Example.Mid(cut), false, At("14:05:33"), t0);
        EXPECT_EQ(BytesOf(*whole), BytesOf(*table)) << "cut at " << cut;
        EXPECT_EQ(expectedLines, SortedLines(Utf8(lines))) << "cut at " << cut;
    }
}

TEST(ReceivedTextDecoder, AnUnterminatedLineWaitsForTheHoldTimeThenDecodesAsItStands)
{
    auto table = TwoSlaves();
    ReceivedTextDecoder decoder;
    const Clock::time_point t0 = Clock::now();
    ReceiveAndLog(decoder, *table, Example, false, At("14:05:33"), t0);

    EXPECT_EQ("", Utf8(ReceiveAndLog(decoder, *table, "Data out 5:1 3:81", false, At("14:05:40"), t0)));
    EXPECT_EQ("Data out 5:1 3:81", decoder.HeldLine());
    EXPECT_FALSE(decoder.HoldExpired(t0 + ReceivedTextDecoder::HoldTime - milliseconds(1)));
    EXPECT_TRUE(decoder.HoldExpired(t0 + ReceivedTextDecoder::HoldTime));
    EXPECT_LE(ReceivedTextDecoder::HoldTime, milliseconds(900)) << "the line must reach the log within a second";
    EXPECT_GE(ReceivedTextDecoder::HoldTime, milliseconds(200)) << "long enough for a delayed acknowledgement";

    EXPECT_EQ("14:05:41: UCE Slave 2 out > 00000001\n", Utf8(ReleaseAndLog(decoder, *table, false, At("14:05:41"))));
    EXPECT_EQ("", decoder.HeldLine());
    EXPECT_FALSE(decoder.HoldExpired(t0 + milliseconds(5000))) << "nothing is held any more";
    EXPECT_EQ("", Utf8(ReleaseAndLog(decoder, *table, false, At("14:05:42"))));
}

TEST(ReceivedTextDecoder, EachNewPieceRestartsTheHoldTime)
{
    auto table = TwoSlaves();
    ReceivedTextDecoder decoder;
    const Clock::time_point t0 = Clock::now();
    ReceiveAndLog(decoder, *table, "Data in 1:", false, At("14:05:33"), t0);
    ReceiveAndLog(decoder, *table, "0", false, At("14:05:33"), t0 + milliseconds(400));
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

    EXPECT_EQ("", Utf8(ReceiveAndLog(decoder, *table, longLine, false, At("14:05:33"), t0)));
    EXPECT_EQ(longLine, decoder.HeldLine()) << "one read's length is still held";
    ReceiveAndLog(decoder, *table, " 2:06\r", false, At("14:05:33"), t0);
    EXPECT_EQ(0x05, table->Rows[0].DataIn[0]) << "the held line was decoded on its own";
    EXPECT_EQ(0x00, table->Rows[0].DataIn[1]) << "its continuation starts no data line";
}

TEST(ReceivedTextDecoder, ANulEndsTheLineBeforeItAndWhatFollowsIsANewText)
{
    auto table = TwoSlaves();
    ReceivedTextDecoder decoder;
    wxString text = "Data in 1:";
    text += wxChar(0);
    text += "05 2:30\rData in 4:F";
    text += wxChar(0);
    text += wxChar(0);
    text += "F";
    ReceiveAndLog(decoder, *table, text, false, At("14:05:33"), Clock::now());
    EXPECT_EQ(0x00, table->Rows[0].DataIn[0]) << "\"Data in 1:\" ended at its NUL";
    EXPECT_EQ(0x00, table->Rows[0].DataIn[1]) << "what follows a NUL is no continuation of the line before";
    EXPECT_EQ(0x0F, table->Rows[1].DataIn[0]) << "4:F ended at the NULs";
    EXPECT_EQ("F", decoder.HeldLine());
}

TEST(ReceivedTextDecoder, LineEndsOfEveryKindCompleteALineAtOnce)
{
    for (const char* end : {"\r", "\n", "\r\n"})
    {
        auto table = TwoSlaves();
        ReceivedTextDecoder decoder;
        ReceiveAndLog(decoder, *table, wxString("Status OK") + end + "Data in 1:05" + end, false, At("14:05:33"),
                      Clock::now());
        EXPECT_EQ(0x05, table->Rows[0].DataIn[0]) << "line end of " << std::strlen(end) << " characters";
        EXPECT_EQ("", decoder.HeldLine());
    }
}

TEST(ReceivedTextDecoder, ATableWhoseWindowsAreAllEmptyTakesEveryTextAndLogsNothing)
{
    // A slave with no data bytes: the device's messages land nowhere, whichever way each
    // text ends and is reported.
    auto table = TableOf({{"UCE Slave 1", 0, 0, 0, 0}});
    ReceivedTextDecoder decoder;
    wxString text = "Data in 1:05\r\nData out 1:06Data in 1:07";
    text += wxChar(0);
    text += "Database changed: 2:08";
    wxString log = ReceiveAndLog(decoder, *table, text, false, At("14:05:33"), Clock::now());
    log += ReleaseAndLog(decoder, *table, false, At("14:05:34"));
    log += ReceiveToEndAndLog(decoder, *table, "Data in 1:09", false, At("14:05:35"));
    EXPECT_EQ("", Utf8(log));
    EXPECT_EQ(0, table->Rows[0].DataIn[0]);
    EXPECT_EQ(0, table->Rows[0].DataOut[0]);
}

TEST(ReceivedTextDecoder, DropForgetsTheHeldLine)
{
    auto table = TwoSlaves();
    ReceivedTextDecoder decoder;
    ReceiveAndLog(decoder, *table, "Data in 1:05", false, At("14:05:33"), Clock::now());
    decoder.Drop();
    EXPECT_EQ("", Utf8(ReleaseAndLog(decoder, *table, false, At("14:05:34"))));
    EXPECT_EQ(0, table->Rows[0].DataIn[0]);
}

namespace
{
/// One received text and when it arrived, in milliseconds from the first.
struct Arrival
{
    std::string Text;
    int AtMs;
};

/// A sequence of received texts and the change lines (without time stamps) the monitor
/// must log for them, in order.
struct StreamCase
{
    const char* Name;
    std::vector<Arrival> Texts;
    std::vector<std::string> ChangeLines;
    bool LsbOnLeft = false;
};

void PrintTo(const StreamCase& c, std::ostream* out)
{
    *out << c.Name;
}

/// Feeds the texts as the poll cycle does: a line whose hold time has run out by the time
/// the next text arrives is released first, and after the last text the hold time runs out.
/// Returns the change lines without their time stamps.
std::vector<std::string> Decode(IoDatabase& table, const StreamCase& c)
{
    ReceivedTextDecoder decoder;
    const Clock::time_point t0 = Clock::now();
    const wxDateTime at = At("14:05:33");
    wxString log;
    for (const Arrival& arrival : c.Texts)
    {
        const Clock::time_point now = t0 + milliseconds(arrival.AtMs);
        if (decoder.HoldExpired(now))
            log += ReleaseAndLog(decoder, table, c.LsbOnLeft, at);
        log += ReceiveAndLog(decoder, table, wxString(arrival.Text.data(), wxConvISO8859_1, arrival.Text.size()),
                             c.LsbOnLeft, at, now);
    }
    const Clock::time_point end = t0 + milliseconds(c.Texts.back().AtMs) + ReceivedTextDecoder::HoldTime;
    if (decoder.HoldExpired(end))
        log += ReleaseAndLog(decoder, table, c.LsbOnLeft, at);

    std::vector<std::string> lines;
    const std::string text = Utf8(log);
    const std::string stamp = "14:05:33: ";
    for (size_t start = 0, stop; (stop = text.find('\n', start)) != std::string::npos; start = stop + 1)
    {
        const std::string line = text.substr(start, stop - start);
        lines.push_back(line.compare(0, stamp.size(), stamp) == 0 ? line.substr(stamp.size()) : line);
    }
    return lines;
}

/// "Data in" and blanks up to one read's length with `tail` at its end.
std::string LineOfOneReadsLengthEndingIn(const std::string& tail)
{
    return "Data in" + std::string(ReceivedTextDecoder::MaxLineLength - 7 - tail.size(), ' ') + tail;
}

const std::string TwoNuls("\0\0", 2);

class ReceivedStream : public ::testing::TestWithParam<StreamCase>
{
};
} // namespace

TEST_P(ReceivedStream, LogsWhatTheDeviceSentAndNothingElse)
{
    auto table = TwoSlaves();
    EXPECT_EQ(GetParam().ChangeLines, Decode(*table, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceivedStream,
    ::testing::Values(
        // The worked example's two texts from a device that leaves its messages unterminated.
        StreamCase{"UnterminatedMessages200msApart",
                   {{"Data out 5:1 3:81", 0}, {"Data in 1:05 2:30 4:FF", 200}},
                   {"UCE Slave 1 out > 10000001", "UCE Slave 2 out > 00000001", "UCE Slave 1 in > 00110000 00000101",
                    "UCE Slave 2 in > 11111111"}},
        StreamCase{"AKeywordAfterBlanksEndsTheHeldLine",
                   {{"Data in 4:FF", 0}, {" \t Database changed: 4:00\r\n", 100}},
                   {"UCE Slave 2 in > 11111111", "UCE Slave 2 in > 00000000"}},
        StreamCase{"AKeywordCutAcrossTextsEndsTheHeldLineOnceWhole",
                   {{"Data out 3:81", 0}, {"Dat", 100}, {"a in 4:FF\r\n", 150}},
                   {"UCE Slave 1 out > 10000001", "UCE Slave 2 in > 11111111"}},
        StreamCase{"AKeywordCutAfterALetterThatIsAlsoHex",
                   {{"Data out 3:8", 0}, {"D", 100}, {"ata in 4:FF\r\n", 150}},
                   {"UCE Slave 1 out > 00001000", "UCE Slave 2 in > 11111111"}},
        StreamCase{"AHexLetterThatIsNoKeywordCarriesTheValueOn",
                   {{"Data out 3:8", 0}, {"D 4:FF\r\n", 100}},
                   {"UCE Slave 1 out > 10001101", "UCE Slave 2 in > 11111111"}},
        StreamCase{
            "DigitsCarryAListOn", {{"Data in 1:0", 0}, {"5 2:30\r\n", 90}}, {"UCE Slave 1 in > 00110000 00000101"}},
        StreamCase{"ABlankThenItemsCarryAListOn",
                   {{"Data in 1:05", 0}, {" 2:30\r\n", 90}},
                   {"UCE Slave 1 in > 00110000 00000101"}},
        StreamCase{"TextsOfNulsOnlyDoNotRestartTheHoldTime",
                   {{"Data out 5:1", 0}, {TwoNuls, 300}, {TwoNuls, 450}, {"3:81\r\n", 600}},
                   {"UCE Slave 2 out > 00000001"}},
        StreamCase{"AByteTheHeldLineSetsAndTheNextMessageResetsLogsBoth",
                   {{"Data in 4:FF", 0}, {"Data in 4:00\r\n", 100}},
                   {"UCE Slave 2 in > 11111111", "UCE Slave 2 in > 00000000"}},
        // The line before an unterminated message is reported before it, not with it.
        StreamCase{"ALineEndedBeforeAMessageThatAKeywordEndsIsReportedFirst",
                   {{"Data in 4:FF\r\nData in 4:00Data in 1:05", 0}},
                   {"UCE Slave 2 in > 11111111", "UCE Slave 2 in > 00000000", "UCE Slave 1 in > 00000000 00000101"}},
        // The "D" that might have begun a keyword ends with its line: what follows is
        // followed afresh.
        StreamCase{"ALetterEndingALineBeginsNoKeywordInTheLinesAfterIt",
                   {{"Data out 5:1 3:8D\r\nData in 4:FFData in 4:00", 0}},
                   {"UCE Slave 1 out > 10001101", "UCE Slave 2 out > 00000001", "UCE Slave 2 in > 11111111",
                    "UCE Slave 2 in > 00000000"}},
        StreamCase{"AHeldLineOfOneReadsLengthEndsThere",
                   {{LineOfOneReadsLengthEndingIn("2:1"), 0}, {"6\r\n", 50}},
                   {"UCE Slave 1 in > 00000001 00000000"}},
        StreamCase{"TheRestOfALineAfterTheHoldTimeStartsNoDataLine",
                   {{"Data in 4:F", 0}, {"0 1:05\r\n", 700}},
                   {"UCE Slave 2 in > 00001111"}},
        // The device meant 3:8D: a lone letter that may begin a keyword is data
        // once the next text shows it begins none, or nothing follows it.
        StreamCase{"ALoneLetterThenTheNextMessage",
                   {{"Data out 5:1 3:8", 0}, {"D", 150}, {"Data in 1:05 2:30 4:FF", 300}},
                   {"UCE Slave 1 out > 10001101", "UCE Slave 2 out > 00000001", "UCE Slave 1 in > 00110000 00000101",
                    "UCE Slave 2 in > 11111111"}},
        StreamCase{"ALoneLetterThenSilence",
                   {{"Data out 5:1 3:8", 0}, {"D", 150}},
                   {"UCE Slave 1 out > 10001101", "UCE Slave 2 out > 00000001"}},
        // Read whole, as the device sent it, "3:8Dat" is 0x8DA; cut where the
        // keyword might have begun it would read as 0x08.
        StreamCase{"APartialKeywordThenSilence",
                   {{"Data out 5:1 3:8", 0}, {"Dat", 150}},
                   {"UCE Slave 1 out > 11011010", "UCE Slave 2 out > 00000001"}},
        StreamCase{"ALoneLetterThenTheNextMessageAfterANul",
                   {{"Data out 5:1 3:8", 0}, {std::string("D\0Data in 1:05 2:30 4:FF\0", 25), 150}},
                   {"UCE Slave 1 out > 10001101", "UCE Slave 2 out > 00000001", "UCE Slave 1 in > 00110000 00000101",
                    "UCE Slave 2 in > 11111111"}},
        StreamCase{"TwoNulEndedMessagesInOneRead",
                   {{std::string("Data out 5:1 3:8D\0Data in 1:05 2:30 4:FF\0", 41), 0}},
                   {"UCE Slave 1 out > 10001101", "UCE Slave 2 out > 00000001", "UCE Slave 1 in > 00110000 00000101",
                    "UCE Slave 2 in > 11111111"}},
        StreamCase{"TwoUnterminatedMessagesInOneRead",
                   {{"Data out 5:1 3:81Data in 1:05 2:30 4:FF", 0}},
                   {"UCE Slave 1 out > 10000001", "UCE Slave 2 out > 00000001", "UCE Slave 1 in > 00110000 00000101",
                    "UCE Slave 2 in > 11111111"}},
        StreamCase{"AKeywordAfterBlanksInTheMiddleOfARead",
                   {{"Data in 4:FF \t Data in 4:00", 0}},
                   {"UCE Slave 2 in > 11111111", "UCE Slave 2 in > 00000000"}},
        StreamCase{"ANulEndsALineHeldFromTheReadBefore",
                   {{"Data in 1:05", 0}, {std::string("\0", 1), 100}, {"0 4:FF\r\n", 150}},
                   {"UCE Slave 1 in > 00000000 00000101"}},
        // A NUL ends a text: the lines before it are reported on their own.
        StreamCase{"ANulEndsTheTextItsLinesAreReportedIn",
                   {{std::string("Data in 4:FF\r\n\0\0Data in 4:00\r\n", 30), 0}},
                   {"UCE Slave 2 in > 11111111", "UCE Slave 2 in > 00000000"}},
        // Terminated lines of one text are one report, the keyword at a line's
        // start after blanks begins no report of its own.
        StreamCase{"ALineSetAndResetWithinOneTextLogsNothing", {{"Data in 4:FF\r\n  Data in 4:00\r\n", 0}}, {}},
        StreamCase{"AKeywordLeftPartlyInAtOneReadsLengthStartsTheNextLine",
                   {{LineOfOneReadsLengthEndingIn("1:05Dat"), 0}, {"a in 4:FF\r\n", 50}},
                   {"UCE Slave 1 in > 00000000 00000101", "UCE Slave 2 in > 11111111"}},
        StreamCase{"ALineReleasedByTheHoldTimeFollowsTheBitOrder",
                   {{"Data in 1:12 2:34", 0}},
                   {"UCE Slave 1 in > 01001000 00101100"},
                   true}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.Name); });

TEST(ReceivedTextDecoder, EachMessageAKeywordEndsIsReportedOnItsOwnInTheOrderSent)
{
    // One byte each way per slave: addresses 1 and 2 are slave 1's, 3 and 4 slave 2's.
    const auto table = [] { return TableOf({{"UCE Slave 1", 0, 1, 1, 1}, {"UCE Slave 2", 2, 1, 3, 1}}); };
    struct Case
    {
        std::string Text;
        std::vector<std::string> ChangeLines;
    };
    const Case cases[] = {
        // The second message's row comes first in the grid, yet is logged second.
        {"Data in 3:01 Data in 1:01\r\n", {"UCE Slave 2 in > 00000001", "UCE Slave 1 in > 00000001"}},
        // Changed and changed back: once with each value.
        {"Data in 3:FF Data in 3:00\r\n", {"UCE Slave 2 in > 11111111", "UCE Slave 2 in > 00000000"}},
    };
    for (const Case& c : cases)
    {
        auto inOneRead = table();
        EXPECT_EQ(c.ChangeLines, Decode(*inOneRead, {"OneRead", {{c.Text, 0}}, {}})) << c.Text;
        // The log does not depend on where the network cut the text.
        for (size_t cut = 1; cut < c.Text.size(); ++cut)
        {
            auto inTwoReads = table();
            EXPECT_EQ(c.ChangeLines,
                      Decode(*inTwoReads, {"TwoReads", {{c.Text.substr(0, cut), 0}, {c.Text.substr(cut), 50}}, {}}))
                << c.Text << " cut at " << cut;
        }
    }
}
