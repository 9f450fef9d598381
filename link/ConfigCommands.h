#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// The configuration commands: 12 characters of text, then their CRC-16 high byte first.
constexpr size_t CommandTextLength = 12;
constexpr size_t CommandMessageLength = CommandTextLength + 2;
/// A record starts right after the 13-character reply prefix.
constexpr size_t RecordOffset = 13;
/// The reply buffer of the configuration fetch, also the size of one read.
constexpr uint16_t ReplyBufferSize = 1024;
/// How often the fetch sends each command at most.
constexpr uint8_t ConfigAttempts = 3;

/// One command of the fetch and the prefix its reply begins with.
struct ConfigStep
{
    std::string Command; ///< "get config S", "get config 0", "get config 1" ... "get config E", "get config D"
    std::string Prefix;  ///< "Get config S OK", "Get config 0 ", ...
};

/// The step for a selector: 'S', 'E', 'D' or a node number digit ('0' is the header).
ConfigStep ConfigStepFor(char selector);

/// The 14-byte command message: the 12 text bytes, then the CRC-16/ARC (initial value 0)
/// of those bytes, high byte first.
void BuildCommandMessage(const std::string& commandText, uint8_t message[CommandMessageLength]);

/// Copies the record that starts at byte 13 of a reply line of `lineLength` bytes.
/// Bytes of the record beyond the line are zero, never leftovers of an earlier reply.
void CopyReplyRecord(const uint8_t* reply, size_t lineLength, void* record, size_t recordSize);
