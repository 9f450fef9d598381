#include "link/CommandFrame.h"
#include "link/ConfigCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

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

TEST(Framing, GetConfigSGoesOutAsSixteenBytes)
{
    uint8_t message[CommandMessageLength];
    BuildCommandMessage("get config S", message);
    const Bytes expected = {0x67, 0x65, 0x74, 0x20, 0x63, 0x6F, 0x6E, 0x66, 0x69, 0x67, 0x20, 0x53, 0xBA, 0x6C, 0x0D, 0x0A};
    EXPECT_EQ(expected, Frame(Bytes(message, message + CommandMessageLength)));
}

TEST(Framing, OnlyLineEndsAndTheEscapeByteAreEscaped)
{
    EXPECT_EQ((Bytes{0x10, 0x10, 0x0D, 0x0A}), Frame({0x10}));
    EXPECT_EQ((Bytes{0x10, 0x0D, 0x0D, 0x0A}), Frame({0x0D}));
    EXPECT_EQ((Bytes{0x10, 0x0A, 0x0D, 0x0A}), Frame({0x0A}));
    EXPECT_EQ((Bytes{0x0B, 0x11, 0x00, 0xFF, 0x0D, 0x0A}), Frame({0x0B, 0x11, 0x00, 0xFF}));
    EXPECT_EQ((Bytes{0x0D, 0x0A}), Frame({}));
}

TEST(Framing, EveryByteEscapedFillsTheFrameCapacity)
{
    const Bytes command(20, 0x10);
    EXPECT_EQ(FrameCapacity(20), Frame(command).size());
}

namespace
{
struct ScanCase
{
    const char* Name;
    Bytes Read;
    int Result;
    std::string Reply; ///< what reply holds from its start (for an error: up to its NUL)
};

const char* const Prefix = "Get config S OK";
} // namespace

TEST(Framing, ScanOfOneRead)
{
    const ScanCase cases[] = {
        {"the reply with its CR counts the CR", B("Get config S OK\r\n"), 16, "Get config S OK\r"},
        {"a leftover LF drops the whole read", B("\nGet config S OK\r\n"), 0, ""},
        {"a leftover CR drops the whole read", B("\rGet config S OK\r\n"), 0, ""},
        {"an LF also ends the line", B("Get config S OK\n"), 16, "Get config S OK\n"},
        {"text after the prefix is kept", B("Get config S OK now\r"), 20, "Get config S OK now\r"},
        {"a read without a line end is dropped", B("Get config S OK"), 0, ""},
        {"half of a split reply is dropped", B("Get conf"), 0, ""},
        {"the other half of a split reply is dropped", B("ig S OK\r\n"), 0, ""},
        {"another line is dropped", B("Hello\r\nGet config S OK\r\n"), 0, ""},
        {"an error line gives minus its length", B("Error: abcde\r"), -12, "Error: abcde"},
        {"Error: with nothing after the blank", B("Error: \r"), -7, "Error: "},
        {"Error: without the blank is dropped", B("Error:abcde\r"), 0, ""},
        {"Error without the colon is dropped", B("Error abcde\r"), 0, ""},
        {"an unknown command ends the exchange", B("Unknown command get config Q\r\n"), -28,
         "Unknown command get config Q"},
        {"a DLE makes a line end literal", Bytes{'G', 'e', 't', ' ', 'c', 'o', 'n', 'f', 'i', 'g', ' ', 'S', ' ',
                                                 'O', 'K', 0x10, 0x0D, 'x', 0x0D},
         18, std::string("Get config S OK\rx\r", 18)},
        {"a DLE before a DLE keeps one", Bytes{'G', 'e', 't', ' ', 'c', 'o', 'n', 'f', 'i', 'g', ' ', 'S', ' ', 'O',
                                                'K', 0x10, 0x10, 0x0D},
         17, std::string("Get config S OK\x10\r", 17)},
        {"a line shorter than the prefix is dropped", B("Get\r"), 0, ""},
    };
    for (const ScanCase& c : cases)
    {
        uint8_t reply[1024] = {};
        const int result = ScanReplyRead(c.Read.data(), c.Read.size(), Prefix, 15, reply, sizeof reply);
        EXPECT_EQ(c.Result, result) << c.Name;
        if (result > 0)
            EXPECT_EQ(c.Reply, std::string(reinterpret_cast<char*>(reply), result)) << c.Name;
        else if (result < 0)
        {
            EXPECT_EQ(c.Reply, std::string(reinterpret_cast<char*>(reply))) << c.Name;
            EXPECT_EQ(0, reply[-result]) << c.Name << ": the text is NUL-ended";
        }
    }
}

TEST(Framing, ScanNeverWritesPastTheReplyBuffer)
{
    const Bytes read(1024, 'G');
    Bytes reply(16 + 8, 0xEE);
    EXPECT_EQ(0, ScanReplyRead(read.data(), read.size(), "G", 1, reply.data(), 16));
    for (size_t i = 16; i < reply.size(); ++i)
        EXPECT_EQ(0xEE, reply[i]) << "byte " << i;
}
