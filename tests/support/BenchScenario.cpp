/*
 * Turns one description of a device into both the simulator's input and the results a test expects
 * from the monitor. Json writes the scenario for the simulator, while Labels, Cells and
 * AllChangeLines give the expected row names, grid contents and change lines. Labels and Cells
 * walk nodes and slaves in the same order, so their results can be matched by index. The two
 * functions at the end supply ready-made scripted devices.
 */
#include "support/BenchScenario.h"

#include <sstream>

// Pattern and the script texts go in without JSON escaping, so they must not hold quotes,
// backslashes or control characters.
std::string BenchScenario::Json() const
{
    std::ostringstream json;
    json << "{ \"nodes\": [";
    for (size_t n = 0; n < Nodes.size(); ++n)
    {
        json << (n ? ", " : "") << "{ \"type\": " << Nodes[n].Type << ", \"slaves\": [";
        for (size_t s = 0; s < Nodes[n].Slaves.size(); ++s)
        {
            const SlaveWindow& slave = Nodes[n].Slaves[s];
            // The windows' bytes are numbers here, not characters.
            json << (s ? ", " : "") << "{ \"id\": " << int{slave.Id} << ", \"in_start\": " << slave.InStart
                 << ", \"in_length\": " << int{slave.InLength} << ", \"out_start\": " << slave.OutStart
                 << ", \"out_length\": " << int{slave.OutLength} << " }";
        }
        json << "] }";
    }
    json << "], \"pattern\": \"" << Pattern << "\", \"rate_ms\": " << RateMs;
    if (Pattern == "script")
    {
        json << ", \"script\": [";
        for (size_t i = 0; i < Script.size(); ++i)
            json << (i ? ", " : "") << "{ \"at_ms\": " << Script[i].AtMs << ", \"line\": \"" << Script[i].Text
                 << "\" }";
        json << "]";
    }
    json << " }";
    return json.str();
}

std::vector<std::string> BenchScenario::Labels() const
{
    std::vector<std::string> labels;
    for (const Node& node : Nodes)
        for (const SlaveWindow& slave : node.Slaves)
            labels.push_back(node.TypeLabel + " " + std::to_string(slave.Id));
    return labels;
}

// Each slave adds two cells, so row i of Labels owns cells 2i and 2i + 1. An empty window still
// adds an empty cell, which keeps that pairing.
std::vector<std::string> BenchScenario::Cells(const std::map<int, uint8_t>& data) const
{
    std::vector<std::string> cells;
    for (const Node& node : Nodes)
        for (const SlaveWindow& slave : node.Slaves)
        {
            cells.push_back(WindowBits(data, slave.InStart, slave.InLength));
            cells.push_back(WindowBits(data, slave.OutStart, slave.OutLength));
        }
    return cells;
}

std::vector<std::string> BenchScenario::AllChangeLines() const
{
    std::vector<std::string> lines;
    for (const ScriptLine& line : Script)
        lines.insert(lines.end(), line.ChangeLines.begin(), line.ChangeLines.end());
    return lines;
}

// Walks down from the last byte of the window. With start 0, length 2 and the hex values 1:05
// 2:30, offset 1 reads address 2 and gives 00110000, then offset 0 reads address 1 and gives
// 00000101.
std::string WindowBits(const std::map<int, uint8_t>& data, int start, int length)
{
    std::string bits;
    for (int offset = length - 1; offset >= 0; --offset)
    {
        const auto found = data.find(start + offset + 1); // data messages name addresses from 1
        const uint8_t value = found == data.end() ? 0 : found->second;
        if (!bits.empty())
            bits += ' ';
        for (int bit = 7; bit >= 0; --bit)
            bits += (value >> bit) & 1 ? '1' : '0';
    }
    return bits;
}

BenchScenario ScriptedBench()
{
    BenchScenario bench;
    // Window starts count from 0 but script addresses from 1: slave 3's data-in window starts at
    // 10 with 22 bytes, so it covers addresses 11 to 32 in the script below.
    bench.Nodes = {{4, "UCE Slave", {{1, 0, 2, 2, 1}, {2, 3, 1, 4, 1}, {3, 10, 22, 40, 1}, {4, 50, 1, 51, 2}}}};
    bench.Script = {
        {200, "Data in 1:05 2:30", {"UCE Slave 1 in > 00110000 00000101"}},
        {500,
         "Database changed: 3:81 4:FF 5:7E",
         {"UCE Slave 1 out > 10000001", "UCE Slave 2 in > 11111111", "UCE Slave 2 out > 01111110"}},
        {800,
         "Data in 11:01 12:02 13:03 14:04 15:05 16:06 17:07 18:08 19:09 20:0A 21:0B 22:0C 23:0D 24:0E 25:0F "
         "26:10 27:11 28:12 29:13 30:14 31:15 32:16",
         {"UCE Slave 3 in > 00010110 00010101 00010100 00010011 00010010 00010001 00010000 00001111 "
          "00001110 00001101 00001100 00001011 00001010 00001001 00001000 00000111 00000110 00000101 "
          "00000100 00000011 00000010 00000001"}},
        {1100, "Data out 41:3C", {"UCE Slave 3 out > 00111100"}},
        {1100,
         "Database changed: 51:5A 52:A5 53:0F",
         {"UCE Slave 4 in > 01011010", "UCE Slave 4 out > 00001111 10100101"}},
    };
    return bench;
}

BenchScenario LoneLetterScript()
{
    BenchScenario bench;
    bench.Nodes = {{4, "UCE Slave", {{1, 0, 2, 2, 1}, {2, 3, 1, 4, 1}}}};
    // The one-digit value in 5:1 makes the message 17 characters long, so a 16-byte piece ends
    // just before the D. Change lines follow the order of the rows, not of the items: address 3
    // belongs to slave 1 and comes first, though 5 is sent before it.
    bench.Script = {
        {300, "Data out 5:1 3:8D", {"UCE Slave 1 out > 10001101", "UCE Slave 2 out > 00000001"}},
        {600, "Data in 1:05 2:30 4:FF", {"UCE Slave 1 in > 00110000 00000101", "UCE Slave 2 in > 11111111"}},
        {900, "Data out 5:2 3:9D", {"UCE Slave 1 out > 10011101", "UCE Slave 2 out > 00000010"}},
    };
    return bench;
}
