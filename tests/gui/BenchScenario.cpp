/*
 * Turns one description of nodes, slaves and script lines into the scenario's JSON text and into
 * the labels, cells and change lines a test can expect from it. The labels and the cells walk
 * nodes and slaves in the same nested order, so label i belongs to cells 2i and 2i + 1. Nothing
 * here changes the description, so the methods can be called in any order.
 */
#include "BenchScenario.h"

#include <sstream>

std::string BenchScenario::Json() const
{
    std::ostringstream json;
    json << "{ \"nodes\": [";
    for (size_t n = 0; n < Nodes.size(); ++n)
    {
        json << (n ? ", " : "") << "{ \"type\": " << Nodes[n].Type << ", \"slaves\": [";
        for (size_t s = 0; s < Nodes[n].Slaves.size(); ++s)
        {
            const Slave& slave = Nodes[n].Slaves[s];
            json << (s ? ", " : "") << "{ \"id\": " << slave.Id << ", \"in_start\": " << slave.InStart
                 << ", \"in_length\": " << slave.InLength << ", \"out_start\": " << slave.OutStart
                 << ", \"out_length\": " << slave.OutLength << " }";
        }
        json << "] }";
    }
    json << "], \"pattern\": \"" << Pattern << "\", \"rate_ms\": " << RateMs;
    // An accepted scenario holds script lines only with this pattern, so for others they are left
    // out.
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
        for (const Slave& slave : node.Slaves)
            labels.push_back(node.TypeLabel + " " + std::to_string(slave.Id));
    return labels;
}

std::vector<std::string> BenchScenario::Cells(const std::map<int, uint8_t>& data) const
{
    std::vector<std::string> cells;
    for (const Node& node : Nodes)
        for (const Slave& slave : node.Slaves)
        {
            // A window of length 0 still adds its empty text, which keeps two cells per slave.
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

// Puts the highest address first, each byte from bit 7 down: start 0 and length 2 with 1:05 and
// 2:30 (hex) give "00110000 00000101".
std::string WindowBits(const std::map<int, uint8_t>& data, int start, int length)
{
    std::string bits;
    for (int offset = length - 1; offset >= 0; --offset)
    {
        const auto found = data.find(start + offset + 1); // data messages name addresses from 1
        // An address without data reads as zero.
        const uint8_t value = found == data.end() ? 0 : found->second;
        if (!bits.empty())
            bits += ' ';
        for (int bit = 7; bit >= 0; --bit)
            bits += (value >> bit) & 1 ? '1' : '0';
    }
    return bits;
}
