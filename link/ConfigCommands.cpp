/*
 * Builds the fetch's command messages and expected reply prefixes, and cuts the fixed-size records
 * out of the reply lines.
 */
#include "link/ConfigCommands.h"

#include "link/Crc16.h"

#include <algorithm>
#include <cstring>

ConfigStep ConfigStepFor(char selector)
{
    const std::string which(1, selector);
    // This prefix carries no trailing blank, and no record is read behind it.
    if (selector == 'S')
        return {"get config S", "Get config S OK"};
    return {"get config " + which, "Get config " + which + " "};
}

void BuildCommandMessage(const std::string& commandText, uint8_t message[CommandMessageLength])
{
    // Shorter text is padded with blanks, and the CRC covers the padding too.
    std::memset(message, ' ', CommandTextLength);
    std::memcpy(message, commandText.data(), std::min(commandText.size(), CommandTextLength));
    const uint16_t crc = ComputeCrc16(message, CommandTextLength, 0);
    message[CommandTextLength] = static_cast<uint8_t>(crc >> 8);
    message[CommandTextLength + 1] = static_cast<uint8_t>(crc & 0xFF);
}

void CopyReplyRecord(const uint8_t* reply, size_t lineLength, void* record, size_t recordSize)
{
    auto* out = static_cast<uint8_t*>(record);
    // A 20-byte line supplies 7 bytes of a 13-byte record; the other 6 stay zero.
    std::memset(out, 0, recordSize);
    if (lineLength > RecordOffset)
        std::memcpy(out, reply + RecordOffset, std::min(recordSize, lineLength - RecordOffset));
}
