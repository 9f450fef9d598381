// The recording schema module: its record types and names, and the JSON Lines it writes and
// reads, whichever way a record goes (the quick way of change records or the JSON writer's).
#include "RecordTestSupport.h"

#include "RecordingJson.h"
#include "RecordingLines.h"
#include "RecordingSchema.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

TEST(RecordingSchema, EveryRecordTypeHasItsNameAndBack)
{
    // Casting each number from 0 up relies on the known types being numbered without gaps below
    // KnownRecordTypes.
    for (int type = 0; type < KnownRecordTypes; ++type)
    {
        const auto known = static_cast<RecordType>(type);
        EXPECT_EQ(known, RecordTypeNamed(RecordTypeName(known))) << RecordTypeName(known);
    }
    // The round trip alone would still pass if a name changed, so two names are pinned as
    // literals. An unknown name gives Other.
    EXPECT_STREQ("recording", RecordTypeName(RecordType::FileStart));
    EXPECT_STREQ("connect_failed", RecordTypeName(RecordType::ConnectFailed));
    EXPECT_EQ(RecordType::Other, RecordTypeNamed("pressure"));
    EXPECT_EQ(1, RecordingSchemaVersion);
}

// The expected line comes from an ordered_json, which keeps its fields in the order given here, so
// the comparison covers field order and escaping byte for byte. The line is then read back and
// written again.
TEST(RecordingSchema, AChangeRecordIsWrittenAsTheJsonWriterWritesItWhateverItsTexts)
{
    // Quote, backslash and tab must be escaped, while the two UTF-8 bytes of the umlaut and the
    // byte 7F pass unchanged. The empty label must still be written as a field.
    const char* const labels[] = {
        "UCE Slave 1", "Quote \" and \\ backslash", "Tab\there", "Pumpe \xC3\xB6l", "~\x7F", ""};
    for (const char* label : labels)
        for (const bool isOut : {false, true})
        {
            RecordingRecord change;
            change.Type = RecordType::Change;
            change.Time = TestWallStart();
            // Larger than 32 bits can hold, so a narrowed millisecond count would show up in the
            // line.
            change.Ms = 123456789012;
            change.Row = 299;
            change.IsOut = isOut;
            change.Label = label;
            change.Hex = "0530";
            // The hex text gives the first byte first, the bits give it last: 05 is 00000101 on
            // the right, 30 is 00110000 on the left.
            change.Bits = "00110000 00000101";
            const nlohmann::ordered_json expected = {{"type", "change"},   {"time", "2026-12-16T09:18:15.123Z"},
                                                     {"ms", 123456789012}, {"row", 299},
                                                     {"label", label},     {"dir", isOut ? "out" : "in"},
                                                     {"hex", "0530"},      {"bits", "00110000 00000101"}};
            const std::string line = RecordLine(change);
            EXPECT_EQ(expected.dump() + "\n", line) << label;

            RecordingRecord read;
            std::string error;
            // ReadRecord is given the line without its final newline.
            ASSERT_TRUE(ReadRecord(line.substr(0, line.size() - 1), read, error)) << error;
            // Writing the record again also covers the fields not compared one by one below, such
            // as Ms, Hex and Bits.
            EXPECT_EQ(line, RecordLine(read)) << label;
            EXPECT_EQ(label, read.Label);
            EXPECT_EQ(isOut, read.IsOut);
            EXPECT_EQ(299, read.Row);
            EXPECT_EQ(TestWallStart(), read.Time);
        }
}

// The pairs sit on either side of a rule: 29 February passes in 2024 but not in 2023, and the year
// 1900 passes but not 1899. Hour 24, a missing Z, a space for the T and missing milliseconds are
// all refused.
TEST(RecordingSchema, TimesAreReadBackOnlyInTheirOneForm)
{
    const struct
    {
        const char* Text;
        bool Valid;
    } cases[] = {
        {"2026-12-16T09:18:15.123Z", true},  {"2024-02-29T23:59:59.999Z", true},  {"1900-01-01T00:00:00.000Z", true},
        {"2200-12-31T23:59:59.999Z", true},  {"2023-02-29T00:00:00.000Z", false}, {"2026-13-01T00:00:00.000Z", false},
        {"2026-12-16T24:00:00.000Z", false}, {"2026-12-16T09:18:15.123", false},  {"2026-12-16 09:18:15.123Z", false},
        {"2026-12-16T09:18:15Z", false},     {"1899-12-31T23:59:59.999Z", false}, {"2026-12-16T09:18:1a.123Z", false},
    };
    for (const auto& c : cases)
    {
        WallTime time{};
        EXPECT_EQ(c.Valid, ParseIsoUtcText(c.Text, time)) << c.Text;
        if (c.Valid)
        {
            // Acceptance alone would not show a wrongly computed time; writing it back must give
            // the same text.
            EXPECT_EQ(c.Text, IsoUtcText(time));
        }
    }
}

TEST(RecordingSchema, ALineIsReadWithoutItsLineEndAndCutOnlyWhenItsOwnBytesPassTheLimit)
{
    // Exactly as long as a line may be, so one more byte of its own makes it too long, while a
    // line end does not count.
    const std::string full(MaxRecordingLineLength, 'x');
    struct Case
    {
        const char* What;
        std::string Input;
        std::string Line;
        bool Complete;
        bool TooLong;
    };
    // A CR just past the limit can be judged only by what follows. Before an LF, or at the end of
    // the input, it is dropped and the line is not too long; before a "y" it belongs to the line,
    // which is then cut to the limit and flagged.
    const Case cases[] = {
        {"LF", "abc\nnext\n", "abc", true, false},
        {"CR LF", "abc\r\nnext\n", "abc", true, false},
        {"no line end", "abc", "abc", false, false},
        {"a lone CR within the line", "a\rb\nnext\n", "a\rb", true, false},
        {"the limit, LF", full + "\nnext\n", full, true, false},
        {"the limit, CR LF across it", full + "\r\nnext\n", full, true, false},
        {"the limit, then a CR and no LF", full + "\r", full, false, false},
        {"one byte past the limit, CR LF", full + "y\r\nnext\n", full, true, true},
        {"a CR past the limit that is not a line end", full + "\ry\nnext\n", full, true, true},
    };
    for (const Case& c : cases)
    {
        std::istringstream input(c.Input);
        std::string line;
        bool complete = false;
        bool tooLong = false;
        // A last line without a line end still counts as read, with complete left false.
        ASSERT_TRUE(ReadRecordingLine(input, line, complete, tooLong)) << c.What;
        EXPECT_EQ(c.Line.size(), line.size()) << c.What;
        // Comparing inside EXPECT_TRUE keeps a failure from printing texts of the full limit; the
        // sizes above show the difference.
        EXPECT_TRUE(c.Line == line) << c.What;
        EXPECT_EQ(c.Complete, complete) << c.What;
        EXPECT_EQ(c.TooLong, tooLong) << c.What;
        if (c.Complete)
        {
            // The second read shows that the remainder of a cut line was consumed up to its LF and
            // that the flag does not carry over into the text of the next line.
            ASSERT_TRUE(ReadRecordingLine(input, line, complete, tooLong)) << c.What;
            EXPECT_EQ("next", line) << c.What << ": the next line is read whole";
        }
    }
}
