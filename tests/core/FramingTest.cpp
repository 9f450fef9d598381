/*
 * These tests check both directions of the link's text protocol on plain byte vectors, with no
 * socket involved. Outgoing commands pass through BuildFrame and are compared byte for byte.
 * Incoming data is given as a list of reads, which FeedAll hands in order to one ReplyAssembler,
 * and ResultOf folds its verdict into a signed length. The assembler keeps an unfinished line
 * between reads and writes into a buffer the test owns, so the order of the reads and the size
 * passed for that buffer both decide the outcome.
 */
#include "link/CommandFrame.h"
#include "link/ConfigCommands.h"
#include "link/ReplyAssembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// Gives BuildFrame a buffer of the full FrameCapacity, then cuts it to the length BuildFrame
// returns, so a comparison also checks the length. The size is cast to 16 bits, so a command must
// stay below 65536 bytes.
Bytes Frame(const Bytes& command)
{
    Bytes frame(FrameCapacity(static_cast<uint16_t>(command.size())));
    frame.resize(BuildFrame(command.data(), static_cast<uint16_t>(command.size()), frame.data()));
    return frame;
}

Bytes B(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}
} // namespace

// The 12 characters are followed by two more message bytes and then CR LF: 12 + 2 + 2 = 16. None
// of the 14 message bytes needs an escape, so the frame is just two bytes longer than the message.
TEST(Framing, GetConfigSGoesOutAsSixteenBytes)
{
    uint8_t message[CommandMessageLength];
    BuildCommandMessage("get config S", message);
    const Bytes expected = {0x67, 0x65, 0x74, 0x20, 0x63, 0x6F, 0x6E, 0x66,
                            0x69, 0x67, 0x20, 0x53, 0xBA, 0x6C, 0x0D, 0x0A};
    EXPECT_EQ(expected, Frame(Bytes(message, message + CommandMessageLength)));
}

TEST(Framing, OnlyLineEndsAndTheEscapeByteAreEscaped)
{
    // An escape puts 0x10 in front and leaves the byte itself unchanged; the closing CR LF is not
    // escaped, which is how it differs from a literal line end.
    EXPECT_EQ((Bytes{0x10, 0x10, 0x0D, 0x0A}), Frame({0x10}));
    EXPECT_EQ((Bytes{0x10, 0x0D, 0x0D, 0x0A}), Frame({0x0D}));
    EXPECT_EQ((Bytes{0x10, 0x0A, 0x0D, 0x0A}), Frame({0x0A}));
    // 0x0B and 0x11 lie right beside escaped values, 0x00 and 0xFF at the ends of the range; all
    // four must pass unchanged.
    EXPECT_EQ((Bytes{0x0B, 0x11, 0x00, 0xFF, 0x0D, 0x0A}), Frame({0x0B, 0x11, 0x00, 0xFF}));
    EXPECT_EQ((Bytes{0x0D, 0x0A}), Frame({}));
}

TEST(Framing, EveryByteEscapedFillsTheFrameCapacity)
{
    // Twenty escaped bytes take 40, and CR LF makes 42. Frame cuts its buffer to the built length,
    // so equality shows that the capacity covers the worst case with nothing to spare.
    const Bytes command(20, 0x10);
    EXPECT_EQ(FrameCapacity(20), Frame(command).size());
}

namespace
{
struct ScanCase
{
    const char* Name;
    std::vector<Bytes> Reads; ///< what each read from the device returned, in order
    // A reply's length counts its line end, a refusal's does not: "Get config S OK" with its CR
    // gives 16, "Error: abcde" with its CR gives -12.
    int Result;
    std::string Reply; ///< what reply holds from its start (for a refusal: up to its NUL)
};

// The tests pass its length to the assembler as a literal 15, so a change to this text must change
// that number too.
const char* const Prefix = "Get config S OK";

// Puts the 0x10 and the byte after it in as they are; nothing in before or after gets escaped, so
// a CR in after really ends the line.
Bytes WithDle(const std::string& before, uint8_t escaped, const std::string& after)
{
    Bytes bytes = B(before);
    bytes.push_back(0x10);
    bytes.push_back(escaped);
    const Bytes rest = B(after);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

// The last piece may be shorter: 17 characters in pieces of 7 give 7, 7 and 3. The piece size must
// not be 0, or the loop would never advance.
std::vector<Bytes> Pieces(const std::string& text, size_t pieceSize)
{
    std::vector<Bytes> pieces;
    for (size_t i = 0; i < text.size(); i += pieceSize)
        pieces.push_back(B(text.substr(i, pieceSize)));
    return pieces;
}

// LinesEnded adds up over all reads fed in one call, while Result and LineContinued describe the
// last of them.
struct Fed
{
    int Result = 0; ///< as the exchange returns it: + reply length, - refusal length, 0 undecided
    int LinesEnded = 0;
    bool LineContinued = false; ///< of the last read
};

int ResultOf(const ReplyAssembler::ReadOutcome& outcome)
{
    // The length is made signed before a refusal negates it; negating the unsigned value would
    // wrap round.
    const int length = static_cast<int>(outcome.LineLength);
    switch (outcome.Decision)
    {
    case ReplyAssembler::Verdict::Reply: return length;
    case ReplyAssembler::Verdict::Refusal: return -length;
    case ReplyAssembler::Verdict::Undecided: break;
    }
    return 0;
}

// Takes the assembler by reference, so a line left open by one call is carried on by the next.
// Tests use this to look at the state between reads.
Fed FeedAll(ReplyAssembler& assembler, const std::vector<Bytes>& reads)
{
    Fed fed;
    for (const Bytes& read : reads)
    {
        const ReplyAssembler::ReadOutcome outcome = assembler.Feed(read.data(), read.size());
        fed.LinesEnded += outcome.LinesEnded;
        fed.Result = ResultOf(outcome);
        fed.LineContinued = outcome.LineContinued;
        // Stops at the first decision, as a later undecided read would overwrite Result with 0.
        if (fed.Result != 0)
            break;
    }
    return fed;
}
} // namespace

TEST(Framing, ReplyScanAcrossReads)
{
    // An escape byte is not stored or counted: 15 prefix characters, a literal CR, "x" and the
    // closing CR make 18. When a line is open, a read that starts like the reply or a refusal
    // drops the open fragment. "Get con" is too short to show that, so the line grows to "Data in
    // 7:Get config S OK", which does not begin with the prefix, and the result stays 0.
    const ScanCase cases[] = {
        {"the reply with its CR counts the CR", {B("Get config S OK\r\n")}, 16, "Get config S OK\r"},
        {"a leftover LF before the reply is passed over", {B("\nGet config S OK\r\n")}, 16, "Get config S OK\r"},
        {"a leftover CR before the reply is passed over", {B("\rGet config S OK\r\n")}, 16, "Get config S OK\r"},
        {"an LF also ends the line", {B("Get config S OK\n")}, 16, "Get config S OK\n"},
        {"text after the prefix is kept", {B("Get config S OK now\r")}, 20, "Get config S OK now\r"},
        {"a line without its end decides nothing", {B("Get config S OK")}, 0, ""},
        {"a reply cut in two reads is joined", {B("Get conf"), B("ig S OK\r\n")}, 16, "Get config S OK\r"},
        {"a reply in 1-byte reads is joined", Pieces("Get config S OK\r\n", 1), 16, "Get config S OK\r"},
        {"a reply in 7-byte reads is joined", Pieces("Get config S OK now\r\n", 7), 20, "Get config S OK now\r"},
        {"a data line before the reply is passed over",
         {B("Data in 1:05\r\nGet config S OK\r\n")},
         16,
         "Get config S OK\r"},
        {"a status line in its own read is passed over",
         {B("Status OK\r\n"), B("Get config S OK\r\n")},
         16,
         "Get config S OK\r"},
        {"lines cut anywhere before the reply", Pieces("Hello\r\nData in 1:05\r\nGet config S OK\r\n", 5), 16,
         "Get config S OK\r"},
        {"the reply's line ends at the first line end", {B("Get config S OK\rError: x\r")}, 16, "Get config S OK\r"},
        {"an error line gives minus its length", {B("Error: abcde\r")}, -12, "Error: abcde"},
        {"an error line cut in two reads", {B("Err"), B("or: abcde\r")}, -12, "Error: abcde"},
        {"an error line after another line", {B("Data in 1:05\r\nError: abcde\r")}, -12, "Error: abcde"},
        {"Error: with nothing after the blank", {B("Error: \r")}, -7, "Error: "},
        {"Error: without the blank is passed over", {B("Error:abcde\r")}, 0, ""},
        {"Error without the colon is passed over", {B("Error abcde\r")}, 0, ""},
        {"an unknown command ends the exchange",
         {B("Unknown command get config Q\r\n")},
         -28,
         "Unknown command get config Q"},
        {"a DLE makes a line end literal",
         {WithDle("Get config S OK", 0x0D, "x\r")},
         18,
         std::string("Get config S OK\rx\r", 18)},
        {"a DLE at the end of one read escapes the first byte of the next",
         {B("Get config S OK\x10"), B("\rx\r")},
         18,
         std::string("Get config S OK\rx\r", 18)},
        {"a DLE before a DLE keeps one",
         {WithDle("Get config S OK", 0x10, "\r")},
         17,
         std::string("Get config S OK\x10\r", 17)},
        {"a line shorter than the prefix is passed over", {B("Get\r")}, 0, ""},
        {"a fragment left open is dropped when a read begins with the reply",
         {B("Data in 7:"), B("Get config S OK\r\n")},
         16,
         "Get config S OK\r"},
        {"a fragment left open is dropped when a read begins with an error line",
         {B("Data in 7:"), B("Error: abcde\r")},
         -12,
         "Error: abcde"},
        {"a fragment left open is dropped when a read begins with an unknown command",
         {B("Data in 7:"), B("Unknown command\r")},
         -15,
         "Unknown command"},
        {"a read too short to show a reply start carries the fragment on",
         {B("Data in 7:"), B("Get con"), B("fig S OK\r\n")},
         0,
         ""},
        {"a read that begins a reply behind an escape carries the open line on",
         {B("Data\x10"), B("Get config S OK\r\n")},
         0,
         ""},
        {"a reply cut inside its prefix right after a fragment began is joined",
         {B("Get c"), B("Get config S OK\r")},
         16,
         "Get config S OK\r"},
        {"a read that only looks like a reply start at first is joined",
         {B("Data in 7:"), B("Get going\r"), B("Get config S OK\r")},
         16,
         "Get config S OK\r"},
    };
    for (const ScanCase& c : cases)
    {
        // Each case gets a zeroed buffer and a new assembler, so no open line or old text reaches
        // the next case.
        uint8_t reply[1024] = {};
        ReplyAssembler assembler(Prefix, 15, reply, sizeof reply);
        const int result = FeedAll(assembler, c.Reads).Result;
        EXPECT_EQ(c.Result, result) << c.Name;
        // A reply is compared by length because it may hold a literal CR. A refusal is read up to
        // its NUL, which must stand right behind the text, at index 12 for "Error: abcde".
        if (result > 0)
            EXPECT_EQ(c.Reply, std::string(reinterpret_cast<char*>(reply), result)) << c.Name;
        else if (result < 0)
        {
            EXPECT_EQ(c.Reply, std::string(reinterpret_cast<char*>(reply))) << c.Name;
            EXPECT_EQ(0, reply[-result]) << c.Name << ": the text is NUL-ended";
        }
    }
}

// A refusal may be longer than the prefix the command expects: "Unknown command" has 15
// characters, the header's prefix "Get config 0 " 13. Its start is still seen in whole.
TEST(Framing, ARefusalLongerThanTheExpectedPrefixEndsAFragmentLeftOpen)
{
    uint8_t reply[1024] = {};
    ReplyAssembler assembler("Get config 0 ", 13, reply, sizeof reply);
    // Were the fragment kept, the line would read "Data in 7:Unknown command", which does not
    // start as a refusal, and the result would be 0.
    EXPECT_EQ(-15, FeedAll(assembler, {B("Data in 7:"), B("Unknown command\r")}).Result);
    EXPECT_EQ("Unknown command", std::string(reinterpret_cast<char*>(reply)));
}

// One assembler serves the whole test, so each expectation depends on the reads before it and the
// steps cannot be reordered.
TEST(Framing, ReadsThatOnlyCarryOnALineEndNoLine)
{
    uint8_t reply[1024];
    ReplyAssembler assembler(Prefix, 15, reply, sizeof reply);

    EXPECT_EQ(0, FeedAll(assembler, {B("Get con")}).LinesEnded);
    EXPECT_TRUE(assembler.LineOpen());
    EXPECT_EQ(0, FeedAll(assembler, {B("fig X")}).LinesEnded);
    // The joined line is "Get config X OK", which misses the prefix at the X, so it ends without
    // deciding anything.
    const Fed fed = FeedAll(assembler, {B(" OK\r\nHel")});
    EXPECT_EQ(0, fed.Result);
    EXPECT_EQ(2, fed.LinesEnded) << "CR LF ends a line and an empty one";
    EXPECT_TRUE(assembler.LineOpen()) << "the next line has begun";
    EXPECT_EQ(1, FeedAll(assembler, {B("lo\r")}).LinesEnded);
    EXPECT_FALSE(assembler.LineOpen());

    EXPECT_FALSE(FeedAll(assembler, {B("Data")}).LineContinued) << "a line begun in this read";
    EXPECT_TRUE(FeedAll(assembler, {B(" in")}).LineContinued) << "the same line carried on";
    // LineContinued tells about the line the read stops in, not the one it started in: the read
    // finishes "Data in 7:01" but leaves off in a new line.
    EXPECT_FALSE(FeedAll(assembler, {B(" 7:01\rGet con")}).LineContinued) << "a line ended, the next begun";
    const Fed replied = FeedAll(assembler, {B("fig S OK\r")});
    EXPECT_EQ(16, replied.Result);
    EXPECT_TRUE(replied.LineContinued) << "the reply began in the read before";
    EXPECT_FALSE(FeedAll(assembler, {B("Data in 7:01\r")}).LineContinued) << "nothing decided, nothing open";
    EXPECT_FALSE(assembler.LineOpen());

    EXPECT_EQ(0, FeedAll(assembler, {Bytes{0x10}}).LinesEnded);
    EXPECT_TRUE(assembler.LineOpen()) << "an escape waiting for its byte is part of a line";
    // The waiting escape makes the G literal, which it is anyway, so the length is still 16. Only
    // LineContinued shows that the line was already open.
    const Fed escapedStart = FeedAll(assembler, {B("Get config S OK\r")});
    EXPECT_EQ(16, escapedStart.Result);
    EXPECT_TRUE(escapedStart.LineContinued) << "a line whose only byte so far was its escape began before";
}

TEST(Framing, AnEmptyPrefixTakesTheFirstLineAndAnEmptyReadChangesNothing)
{
    // Found by fuzzing: an empty read behind an open line, with an empty prefix, compared
    // no bytes at no address.
    uint8_t reply[64];
    // With no prefix to match, a finished line counts as the reply, but "Data in 7:" has no end
    // yet and so decides nothing.
    ReplyAssembler assembler("", 0, reply, sizeof reply);
    EXPECT_EQ(0, FeedAll(assembler, {B("Data in 7:"), Bytes()}).Result);
    EXPECT_TRUE(assembler.LineOpen());
    // Text always begins with an empty prefix, so this read starts a new line: "ok" and CR give 3,
    // not the 13 of the joined line.
    EXPECT_EQ(3, FeedAll(assembler, {B("ok\r")}).Result) << "a read that begins a reply ends the open line";
}

TEST(Framing, ALineThatFillsTheReplyBufferEndsTheAttemptWithoutWritingPastIt)
{
    // Eight guard bytes lie behind the 16 that the assembler is told about, so a write past its
    // limit shows up without leaving the vector.
    Bytes reply(16 + 8, 0xEE);
    ReplyAssembler assembler("Gx", 2, reply.data(), 16);
    // The first read leaves 6 bytes free and the second brings 1014. An overflow gives the result
    // 0, like an undecided line, so Overflowed has to tell the two apart.
    EXPECT_EQ(0, FeedAll(assembler, {Bytes(10, 'G'), Bytes(1014, 'G')}).Result);
    EXPECT_TRUE(assembler.Overflowed());
    for (size_t i = 16; i < reply.size(); ++i)
        EXPECT_EQ(0xEE, reply[i]) << "byte " << i;

    Bytes untouched(8, 0xEE);
    ReplyAssembler none(Prefix, 15, untouched.data(), 0);
    EXPECT_EQ(0, FeedAll(none, {B("Get config S OK\r\n")}).Result);
    EXPECT_TRUE(none.Overflowed()) << "no line fits a buffer of no bytes";
    EXPECT_EQ(Bytes(8, 0xEE), untouched) << "written through a buffer of no bytes";

    // 12 + 4 bytes fill the buffer exactly, line end included; that is not yet an overflow.
    ReplyAssembler fits(Prefix, 15, reply.data(), 16);
    EXPECT_EQ(16, FeedAll(fits, {B("Get config S"), B(" OK\r")}).Result) << "a line with its end that fills it";
    EXPECT_FALSE(fits.Overflowed());
}
