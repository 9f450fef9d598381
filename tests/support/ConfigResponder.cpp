/*
 * Plays the device's side of the configuration exchange. The responder compares each raw request
 * with a table of complete frames, then answers from a stored configuration, or with the bytes a
 * test put in its place. Record bytes are escaped on the way out, so a binary value cannot be
 * taken for the end of the line. Afterwards a test can ask which commands arrived and in what
 * order.
 */
#include "support/ConfigResponder.h"

#include "support/ConfigBuilder.h"

#include <cstring>

namespace
{
constexpr uint8_t Dle = 0x10;
constexpr uint8_t Cr = 0x0D;
constexpr uint8_t Lf = 0x0A;

/// The command text before the CRC.
constexpr size_t CommandTextLength = 12;

/// A configuration command as the device must receive it, and the prefix of its reply.
struct KnownCommand
{
    char Selector;
    const char* Frame; ///< 16 bytes: the text, its CRC-16/ARC high byte first, CR LF
    const char* Prefix;
};

// Written out byte for byte instead of built with the link's CRC and framing code, so that
// a fault there gets an error line from this device rather than its agreement.
const KnownCommand KnownCommands[] = {
    {'S',
     "get config S"
     "\xBA\x6C"
     "\r\n",
     "Get config S OK"},
    {'0',
     "get config 0"
     "\x93\x2C"
     "\r\n",
     "Get config 0 "},
    {'1',
     "get config 1"
     "\x53\xED"
     "\r\n",
     "Get config 1 "},
    {'2',
     "get config 2"
     "\x52\xAD"
     "\r\n",
     "Get config 2 "},
    {'3',
     "get config 3"
     "\x92\x6C"
     "\r\n",
     "Get config 3 "},
    {'4',
     "get config 4"
     "\x50\x2D"
     "\r\n",
     "Get config 4 "},
    {'5',
     "get config 5"
     "\x90\xEC"
     "\r\n",
     "Get config 5 "},
    {'6',
     "get config 6"
     "\x91\xAC"
     "\r\n",
     "Get config 6 "},
    {'E',
     "get config E"
     "\x74\xED"
     "\r\n",
     "Get config E "},
    {'D',
     "get config D"
     "\xB4\x2C"
     "\r\n",
     "Get config D "},
};
constexpr size_t FrameLength = 16;

// Compares the request as it came over the wire, so a wrong CRC or line end counts as unknown. The
// length test comes first because the comparison reads 16 bytes.
const KnownCommand* FindCommand(const Bytes& request)
{
    if (request.size() != FrameLength)
        return nullptr;
    for (const KnownCommand& command : KnownCommands)
        if (std::memcmp(request.data(), command.Frame, FrameLength) == 0)
            return &command;
    return nullptr;
}
} // namespace

DeviceConfig TwoUceSlavesConfig()
{
    return ConfigBuilder().Node(4, {{1, 0, 2, 2, 1}, {2, 3, 1, 4, 1}}).Build();
}

// Only the record is escaped, not the prefix: the record bytes 01 0D 02 go out as 01 10 0D 02,
// followed by a bare CR LF. Without a record the line is the prefix and its line end.
Bytes DeviceReplyLine(const std::string& prefix, const void* record, size_t recordSize)
{
    Bytes line(prefix.begin(), prefix.end());
    for (size_t i = 0; i < recordSize; ++i)
    {
        const uint8_t byte = static_cast<const uint8_t*>(record)[i];
        if (byte == Dle || byte == Cr || byte == Lf)
            line.push_back(Dle);
        line.push_back(byte);
    }
    line.push_back(Cr);
    line.push_back(Lf);
    return line;
}

FakeDevice::Responder ConfigResponder(const DeviceConfig& config, std::map<std::string, Bytes> overrides)
{
    // Both are captured by value, since the responder is called long after this function has
    // returned.
    return [config, overrides](const Bytes& request) -> std::vector<Bytes>
    {
        if (request == ToBytes("status\r"))
            return {};
        const KnownCommand* const command = FindCommand(request);
        if (!command)
            return {ToBytes("Error: bad frame or CRC\r\n")};
        // Looked up only once the frame has matched, so a damaged frame gets the error line even
        // if its command has an override.
        const auto overridden = overrides.find(std::string(command->Frame, CommandTextLength));
        if (overridden != overrides.end())
            return overridden->second.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{overridden->second};

        const char selector = command->Selector;
        switch (selector)
        {
        case 'S':
        case 'D': return {DeviceReplyLine(command->Prefix)};
        case '0': return {DeviceReplyLine(command->Prefix, &config.Header, sizeof config.Header)};
        case 'E': return {DeviceReplyLine(command->Prefix, config.Trailer, sizeof config.Trailer)};
        // The selectors '1' to '6' are what is left here: '3' - '1' is 2, the third node.
        default: return {DeviceReplyLine(command->Prefix, &config.Nodes[selector - '1'], sizeof(NodeConfig))};
        }
    };
}

std::vector<std::string> ConfigCommandsReceived(const FakeDevice& device)
{
    std::vector<std::string> commands;
    // A configuration command is recorded as 14 bytes, its text and two CRC bytes, which keeps the
    // 6-byte status request out of the list.
    for (const Bytes& line : device.Lines())
        if (line.size() == CommandTextLength + 2)
            commands.emplace_back(line.begin(), line.begin() + CommandTextLength);
    return commands;
}
