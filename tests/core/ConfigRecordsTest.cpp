/*
 * Checks how a configuration is read step by step and how each reply line becomes a record,
 * without any connection. The first tests cover the command and prefix of a step, the byte layout
 * of a node record and the copying of a record out of a line. The later ones run ReadConfigRecords
 * against ScriptedSteps, which supplies the reply lines and notes the selectors asked for, so that
 * both the order of the steps and the stored bytes can be compared.
 */
#include "link/ConfigRecords.h"
#include "link/ConfigCommands.h"
#include "link/DeviceConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// The prefixes of 0, 4, E and D end in a blank and are 13 characters long, which is why a record
// starts at byte 13 of its line. The S prefix ends in OK instead, and its reply carries no record.
TEST(ConfigRecords, ConfigurationStepsAndTheirReplyPrefixes)
{
    EXPECT_EQ("get config S", ConfigStepFor('S').Command);
    EXPECT_EQ("Get config S OK", ConfigStepFor('S').Prefix);
    EXPECT_EQ("get config 0", ConfigStepFor('0').Command);
    EXPECT_EQ("Get config 0 ", ConfigStepFor('0').Prefix);
    EXPECT_EQ("get config 4", ConfigStepFor('4').Command);
    EXPECT_EQ("Get config 4 ", ConfigStepFor('4').Prefix);
    EXPECT_EQ("Get config E ", ConfigStepFor('E').Prefix);
    EXPECT_EQ("Get config D ", ConfigStepFor('D').Prefix);
}

// Copies raw bytes over the struct, so it fails if the compiler inserts padding or a field moves.
// The data-out starts begin at 65 with two bytes per slave, and the lengths follow at 165, which
// leaves room for 50 slaves.
TEST(ConfigRecords, NodeFieldsSitAtTheirOffsetsLittleEndian)
{
    std::vector<uint8_t> raw(sizeof(NodeConfig), 0);
    raw[0] = 4;   // node type
    raw[14] = 2;  // slave count
    raw[15] = 12; // first slave's identifier
    raw[65] = 0x34;
    raw[66] = 0x12; // first slave's data-out start, at an odd offset
    raw[165] = 3;
    // The data-in starts begin at 215 with two bytes each, so the second slave's is at 217 and
    // 218.
    raw[215 + 2] = 0xFF;
    raw[215 + 3] = 0xFF; // second slave's data-in start
    // The data-in lengths begin at 315 with one byte each, so this is the second slave's.
    raw[316] = 255;

    NodeConfig node;
    std::memcpy(&node, raw.data(), sizeof node);
    EXPECT_EQ(4, node.NodeType);
    EXPECT_EQ(2, node.SlaveCount);
    EXPECT_EQ(12, node.SlaveId[0]);
    EXPECT_EQ(0x1234, node.OutStart[0]);
    EXPECT_EQ(3, node.OutLength[0]);
    EXPECT_EQ(0xFFFF, node.InStart[1]);
    EXPECT_EQ(255, node.InLength[1]);

    // The same layout in the other direction: entry 7 lies at 215 + 2 * 7 = 229, low byte first.
    node.InStart[7] = 0xABCD;
    EXPECT_EQ(0xCD, reinterpret_cast<const uint8_t*>(&node)[215 + 14]);
    EXPECT_EQ(0xAB, reinterpret_cast<const uint8_t*>(&node)[215 + 15]);
}

TEST(ConfigRecords, RecordIsCopiedFromByteThirteen)
{
    uint8_t reply[64];
    // The 30 bytes are 13 of prefix, 13 for the header, the surplus "xyz" and the CR. Only as many
    // bytes as the record has are copied.
    std::memcpy(reply, "Get config 0 ABCDEFGHIJKLMxyz\r", 30);
    ConfigHeader header;
    CopyReplyRecord(reply, 30, &header, sizeof header);
    EXPECT_EQ(0, std::memcmp(&header, "ABCDEFGHIJKLM", 13));
    // The node count is the fifth byte of the header, at offset 4.
    EXPECT_EQ('E', header.NodeCount);
}

TEST(ConfigRecords, RecordBytesBeyondAShortLineAreZero)
{
    uint8_t reply[64];
    std::memset(reply, 0xEE, sizeof reply); // leftovers of an earlier reply
    std::memcpy(reply, "Get config 0 AB\r", 16);
    ConfigHeader header;
    // Of the 16 bytes, 13 are prefix, so only A, B and the CR reach the record. The 0xEE bytes
    // behind them lie beyond the given length and must not be copied.
    CopyReplyRecord(reply, 16, &header, sizeof header);
    const uint8_t expected[13] = {'A', 'B', '\r', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(&header, expected, 13));

    // A line of just the prefix has no record bytes: the header is all zeros, although the buffer
    // still holds "AB" at byte 13.
    CopyReplyRecord(reply, 13, &header, sizeof header);
    const uint8_t zeros[13] = {};
    EXPECT_EQ(0, std::memcmp(&header, zeros, 13));
}

namespace
{
/// Answers the steps of a configuration read from reply lines by selector; a selector with
/// no line fails its step. Keeps the selectors asked for, in order.
struct ScriptedSteps
{
    std::map<char, std::string> Lines;
    std::string Asked;

    ConfigStepReader Reader()
    {
        // The reader refers to this object and hands out pointers into the strings of Lines, so
        // the object must outlive it and Lines must not change while a line is in use.
        return [this](char selector, const uint8_t*& line, size_t& lineLength)
        {
            // Noted before the lookup, so a step that fails appears in Asked as well.
            Asked += selector;
            const auto found = Lines.find(selector);
            if (found == Lines.end())
                return false;
            line = reinterpret_cast<const uint8_t*>(found->second.data());
            lineLength = found->second.size();
            return true;
        };
    }
};

/// A reply line as the reply scan leaves it: the step's prefix, the record, the CR.
std::string ReplyLine(char selector, const std::string& record)
{
    return ConfigStepFor(selector).Prefix + record + "\r";
}

bool AllBytesAre(const void* record, size_t size, uint8_t value)
{
    const auto* bytes = static_cast<const uint8_t*>(record);
    return std::all_of(bytes, bytes + size, [value](uint8_t byte) { return byte == value; });
}
} // namespace

TEST(ConfigRecords, StepsFollowTheHeadersNodeCountUpToSix)
{
    struct Case
    {
        uint8_t NodeCount;
        const char* Steps;
    };
    // Counts above six, here 7 and 255, ask for the same six nodes as 6 does, yet the header keeps
    // the count it was sent.
    const Case cases[] = {{0, "S0ED"}, {2, "S012ED"}, {6, "S0123456ED"}, {7, "S0123456ED"}, {255, "S0123456ED"}};
    for (const Case& c : cases)
    {
        ScriptedSteps steps;
        for (const char selector : std::string("S0123456ED"))
            steps.Lines[selector] = ReplyLine(selector, "");
        // Four zero bytes put the count at offset 4 of the header; the CR follows it, and the rest
        // of the record is filled with zeros.
        steps.Lines['0'] = ReplyLine('0', std::string(4, '\0') + static_cast<char>(c.NodeCount));
        DeviceConfig config;
        EXPECT_TRUE(ReadConfigRecords(config, steps.Reader())) << int(c.NodeCount);
        EXPECT_EQ(c.Steps, steps.Asked) << int(c.NodeCount);
        EXPECT_EQ(c.NodeCount, config.Header.NodeCount);
    }
}

TEST(ConfigRecords, EachRecordLandsInItsPlaceAndAFailedStepKeepsTheOnesBefore)
{
    std::string header(13, 'h');
    header[4] = 2; // two nodes
    std::string secondNode(sizeof(NodeConfig), 'n');
    const std::string trailer(24, 't');

    struct Case
    {
        char FailingStep; ///< NUL: none
        const char* Steps;
    };
    // A failure at D and no failure at all ask for the same steps, because D is the last one; only
    // the return value tells them apart.
    const Case cases[] = {{'\0', "S012ED"}, {'S', "S"}, {'0', "S0"}, {'2', "S012"}, {'E', "S012E"}, {'D', "S012ED"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("failing step ") + c.FailingStep);
        ScriptedSteps steps;
        steps.Lines = {{'S', ReplyLine('S', "")},          {'0', ReplyLine('0', header)},
                       {'1', ReplyLine('1', "\x04short")}, {'2', ReplyLine('2', secondNode)},
                       {'E', ReplyLine('E', trailer)},     {'D', ReplyLine('D', "")}};
        // For the case without a failure the key is NUL, which the map does not hold, so nothing
        // is removed.
        steps.Lines.erase(c.FailingStep);
        DeviceConfig config;
        std::memset(&config, 0xEE, sizeof config); // an earlier read's bytes

        EXPECT_EQ(c.FailingStep == '\0', ReadConfigRecords(config, steps.Reader()));
        EXPECT_EQ(c.Steps, steps.Asked);
        // A record counts as read only if its step was asked for and had a line. When 0 fails, for
        // example, E still has a line but is never reached, so the trailer must keep its 0xEE
        // bytes.
        const auto read = [&](char selector)
        { return steps.Lines.count(selector) != 0 && steps.Asked.find(selector) != std::string::npos; };

        if (read('0'))
            EXPECT_EQ(0, std::memcmp(&config.Header, header.data(), sizeof config.Header));
        else
            EXPECT_TRUE(AllBytesAre(&config.Header, sizeof config.Header, 0xEE));
        if (read('1'))
        {
            // A short line: its terminator is part of the record, the bytes beyond it are zero.
            EXPECT_EQ(0, std::memcmp(&config.Nodes[0], "\x04short\r", 7));
            // The 0x04, the five letters of "short" and the CR are 7 bytes; the rest of the node
            // must be zeros, not 0xEE.
            EXPECT_TRUE(AllBytesAre(reinterpret_cast<const uint8_t*>(&config.Nodes[0]) + 7, sizeof(NodeConfig) - 7, 0));
        }
        else
            EXPECT_TRUE(AllBytesAre(&config.Nodes[0], sizeof(NodeConfig), 0xEE));
        if (read('2'))
            EXPECT_EQ(0, std::memcmp(&config.Nodes[1], secondNode.data(), sizeof(NodeConfig)));
        else
            EXPECT_TRUE(AllBytesAre(&config.Nodes[1], sizeof(NodeConfig), 0xEE));
        // The header names two nodes, so the other four records stay untouched in every case.
        for (int n = 2; n < MaxNodes; ++n)
            EXPECT_TRUE(AllBytesAre(&config.Nodes[n], sizeof(NodeConfig), 0xEE)) << "node " << n + 1;
        if (read('E'))
            EXPECT_EQ(0, std::memcmp(config.Trailer, trailer.data(), sizeof config.Trailer));
        else
            EXPECT_TRUE(AllBytesAre(config.Trailer, sizeof config.Trailer, 0xEE));
    }
}
