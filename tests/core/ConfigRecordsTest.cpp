#include "link/ConfigCommands.h"
#include "link/DeviceConfig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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

TEST(ConfigRecords, NodeFieldsSitAtTheirOffsetsLittleEndian)
{
    std::vector<uint8_t> raw(sizeof(NodeConfig), 0);
    raw[0] = 4;   // node type
    raw[14] = 2;  // slave count
    raw[15] = 12; // first slave's identifier
    raw[65] = 0x34;
    raw[66] = 0x12; // first slave's data-out start, at an odd offset
    raw[165] = 3;
    raw[215 + 2] = 0xFF;
    raw[215 + 3] = 0xFF; // second slave's data-in start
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

    node.InStart[7] = 0xABCD;
    EXPECT_EQ(0xCD, reinterpret_cast<const uint8_t*>(&node)[215 + 14]);
    EXPECT_EQ(0xAB, reinterpret_cast<const uint8_t*>(&node)[215 + 15]);
}

TEST(ConfigRecords, RecordIsCopiedFromByteThirteen)
{
    uint8_t reply[64];
    std::memcpy(reply, "Get config 0 ABCDEFGHIJKLMxyz\r", 30);
    ConfigHeader header;
    CopyReplyRecord(reply, 30, &header, sizeof header);
    EXPECT_EQ(0, std::memcmp(&header, "ABCDEFGHIJKLM", 13));
    EXPECT_EQ('E', header.NodeCount);
}

TEST(ConfigRecords, RecordBytesBeyondAShortLineAreZero)
{
    uint8_t reply[64];
    std::memset(reply, 0xEE, sizeof reply); // leftovers of an earlier reply
    std::memcpy(reply, "Get config 0 AB\r", 16);
    ConfigHeader header;
    CopyReplyRecord(reply, 16, &header, sizeof header);
    const uint8_t expected[13] = {'A', 'B', '\r', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(&header, expected, 13));

    CopyReplyRecord(reply, 13, &header, sizeof header);
    const uint8_t zeros[13] = {};
    EXPECT_EQ(0, std::memcmp(&header, zeros, 13));
}
