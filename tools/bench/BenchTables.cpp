#include "BenchTables.h"

#include <cstdio>
#include <cstring>

DeviceConfig FullTableConfig(int windowBytes)
{
    DeviceConfig config;
    std::memset(&config, 0, sizeof config);
    config.Header.NodeCount = MaxNodes;
    int address = 0;
    for (int n = 0; n < MaxNodes; ++n)
    {
        NodeConfig& node = config.Nodes[n];
        node.NodeType = static_cast<uint8_t>(2 + n);
        node.SlaveCount = MaxSlavesPerNode;
        for (int s = 0; s < MaxSlavesPerNode; ++s)
        {
            node.SlaveId[s] = static_cast<uint8_t>(s + 1);
            node.InStart[s] = static_cast<uint16_t>(address);
            node.InLength[s] = static_cast<uint8_t>(windowBytes);
            node.OutStart[s] = static_cast<uint16_t>(address + windowBytes);
            node.OutLength[s] = static_cast<uint8_t>(windowBytes);
            address += 2 * windowBytes;
        }
    }
    return config;
}

std::string FullDataText(unsigned value)
{
    constexpr size_t MaxText = 1023;
    std::string text;
    std::string line = "Data in";
    for (int address = 1;; ++address)
    {
        char update[16];
        std::snprintf(update, sizeof update, " %d:%02X", address, value & 0xFF);
        if (text.size() + line.size() + std::strlen(update) + 2 > MaxText)
            break;
        line += update;
        if (line.size() > 120)
        {
            text += line + "\r\n";
            line = "Data in";
        }
    }
    if (line.size() > 7)
        text += line + "\r\n";
    return text;
}
