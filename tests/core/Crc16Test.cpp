/*
 * Checks the checksum that goes with each command: its published check value, its behaviour on
 * empty input, and its place in the built messages. The initial value is passed in by the caller,
 * and the device's variant starts from 0.
 */
#include "link/CConfigProtocol.h"
#include "link/ConfigCommands.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Crc16, PublishedCheckValueOfCrc16Arc)
{
    // The array also holds a terminating NUL; the length 9 leaves it out.
    const char digits[] = "123456789";
    EXPECT_EQ(0xBB3D, CConfigProtocol::Crc16(reinterpret_cast<const uint8_t*>(digits), 9, 0));
}

TEST(Crc16, EmptyInputGivesTheInitialValue)
{
    // With length 0 the null pointer is never read.
    EXPECT_EQ(0x1234, CConfigProtocol::Crc16(nullptr, 0, 0x1234));
}

TEST(Crc16, CommandMessagesCarryTheirCrcHighByteFirst)
{
    struct Case
    {
        const char* Command;
        uint8_t High;
        uint8_t Low;
    };
    // For "get config S" the CRC is 0xBA6C, sent as 0xBA and then 0x6C, right behind the 12
    // characters of text.
    const Case cases[] = {
        {"get config S", 0xBA, 0x6C}, {"get config 0", 0x93, 0x2C}, {"get config 1", 0x53, 0xED},
        {"get config 2", 0x52, 0xAD}, {"get config 3", 0x92, 0x6C}, {"get config 4", 0x50, 0x2D},
        {"get config 5", 0x90, 0xEC}, {"get config 6", 0x91, 0xAC}, {"get config E", 0x74, 0xED},
        {"get config D", 0xB4, 0x2C},
    };
    for (const Case& c : cases)
    {
        uint8_t message[CommandMessageLength];
        BuildCommandMessage(c.Command, message);
        EXPECT_EQ(0, std::memcmp(message, c.Command, CommandTextLength)) << c.Command;
        EXPECT_EQ(c.High, message[12]) << c.Command;
        EXPECT_EQ(c.Low, message[13]) << c.Command;
    }
}

TEST(Crc16, TheModbusVariantDiffers)
{
    // Initial value 0xFFFF is CRC-16/MODBUS: not what the device checks.
    const uint8_t* text = reinterpret_cast<const uint8_t*>("get config S");
    EXPECT_EQ(0xBA6C, CConfigProtocol::Crc16(text, 12, 0));
    EXPECT_NE(0xBA6C, CConfigProtocol::Crc16(text, 12, 0xFFFF));
}
