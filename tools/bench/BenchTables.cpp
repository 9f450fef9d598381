/*
 * Builds bench inputs: a configuration of MaxNodes nodes with MaxSlavesPerNode slaves each, and a
 * run of "Data in" lines packed up to a length limit.
 */
#include "BenchTables.h"

#include "support/ConfigBuilder.h"

#include <cstdio>
#include <cstring>

DeviceConfig FullTableConfig(int windowBytes)
{
    ConfigBuilder config;
    int address = 0;
    for (int n = 0; n < MaxNodes; ++n)
    {
        std::vector<SlaveWindow> slaves = NumberedSlaves(MaxSlavesPerNode, 1);
        for (SlaveWindow& slave : slaves)
        {
            const uint8_t length = static_cast<uint8_t>(windowBytes);
            slave.InStart = static_cast<uint16_t>(address);
            slave.InLength = length;
            slave.OutStart = static_cast<uint16_t>(address + windowBytes);
            slave.OutLength = length;
            // Runs on across nodes: with windowBytes 4, the first slave gets InStart 0 and
            // OutStart 4, the next InStart 8.
            address += 2 * windowBytes;
        }
        config.Node(static_cast<uint8_t>(2 + n), slaves);
    }
    return config.Build();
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
        // The 2 reserves room for the CR LF that will end the line.
        if (text.size() + line.size() + std::strlen(update) + 2 > MaxText)
            break;
        line += update;
        if (line.size() > 120)
        {
            text += line + "\r\n";
            line = "Data in";
        }
    }
    // "Data in" alone is 7 characters, so a line without updates is dropped.
    if (line.size() > 7)
        text += line + "\r\n";
    return text;
}
