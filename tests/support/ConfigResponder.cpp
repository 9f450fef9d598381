#include "support/ConfigResponder.h"

#include "link/CommandFrame.h"
#include "link/ConfigCommands.h"
#include "link/Crc16.h"

#include <cstring>

DeviceConfig TwoUceSlavesConfig()
{
    DeviceConfig config;
    std::memset(&config, 0, sizeof config);
    config.Header.NodeCount = 1;
    NodeConfig& node = config.Nodes[0];
    node.NodeType = 4;
    node.SlaveCount = 2;
    node.SlaveId[0] = 1;
    node.InStart[0] = 0;
    node.InLength[0] = 2;
    node.OutStart[0] = 2;
    node.OutLength[0] = 1;
    node.SlaveId[1] = 2;
    node.InStart[1] = 3;
    node.InLength[1] = 1;
    node.OutStart[1] = 4;
    node.OutLength[1] = 1;
    return config;
}

Bytes DeviceReplyLine(const std::string& prefix, const void* record, size_t recordSize)
{
    Bytes line(prefix.begin(), prefix.end());
    AppendEscaped(static_cast<const uint8_t*>(record), recordSize, line);
    line.push_back(Cr);
    line.push_back(Lf);
    return line;
}

FakeDevice::Responder ConfigResponder(const DeviceConfig& config, std::map<std::string, Bytes> overrides)
{
    return [config, overrides](const Bytes& line) -> std::vector<Bytes> {
        if (line.size() != CommandMessageLength)
            return {};
        const std::string command(line.begin(), line.begin() + CommandTextLength);
        const auto overridden = overrides.find(command);
        if (overridden != overrides.end())
            return overridden->second.empty() ? std::vector<Bytes>{} : std::vector<Bytes>{overridden->second};

        const uint16_t crc = ComputeCrc16(line.data(), CommandTextLength, 0);
        if (line[CommandTextLength] != (crc >> 8) || line[CommandTextLength + 1] != (crc & 0xFF))
            return {ToBytes("Error: bad CRC\r\n")};
        if (command.compare(0, 11, "get config ") != 0)
            return {ToBytes("Unknown command\r\n")};

        const char selector = command[11];
        const std::string prefix = ConfigStepFor(selector).Prefix;
        switch (selector)
        {
        case 'S':
        case 'D':
            return {DeviceReplyLine(prefix)};
        case '0':
            return {DeviceReplyLine(prefix, &config.Header, sizeof config.Header)};
        case 'E':
            return {DeviceReplyLine(prefix, config.Trailer, sizeof config.Trailer)};
        default:
            if (selector >= '1' && selector <= '6')
                return {DeviceReplyLine(prefix, &config.Nodes[selector - '1'], sizeof(NodeConfig))};
            return {ToBytes("Error: no such node\r\n")};
        }
    };
}

std::vector<std::string> ConfigCommandsReceived(const FakeDevice& device)
{
    std::vector<std::string> commands;
    for (const Bytes& line : device.Lines())
        if (line.size() == CommandMessageLength)
            commands.emplace_back(line.begin(), line.begin() + CommandTextLength);
    return commands;
}
