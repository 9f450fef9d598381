/*
 * Holds the simulated device's bytes and translates between them and the text lines that report
 * them. The constructor fixes which addresses are covered and in which role; after that only Store
 * changes values. ChangeMessages and SnapshotMessages both format through AppendDataLines, and
 * ParseDataMessage reads such lines back. Addresses are 0-based in memory and 1-based in text, so
 * the shift by one belongs in the formatting and parsing code alone.
 */
#include "DataArea.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr uint32_t AddressSpace = 65536 + 256; // a window starts below 65536 and is at most 255 bytes

bool ParseUpdateItem(const std::string& item, ByteUpdate& update)
{
    size_t i = 0;
    bool negative = false;
    if (i < item.size() && (item[i] == '+' || item[i] == '-'))
        negative = item[i++] == '-';
    long address = 0;
    const size_t digitsStart = i;
    // The limit ends the loop after a seventh significant digit at the latest, so the address
    // cannot overflow; the range check below then rejects it.
    while (i < item.size() && std::isdigit(static_cast<unsigned char>(item[i])) && address < 1000000)
        address = address * 10 + (item[i++] - '0');
    if (i == digitsStart || i >= item.size() || item[i] != ':')
        return false;
    ++i;
    if (item.compare(i, 2, "0x") == 0 || item.compare(i, 2, "0X") == 0)
        i += 2;
    unsigned long value = 0;
    const size_t valueStart = i;
    while (i < item.size() && std::isxdigit(static_cast<unsigned char>(item[i])))
    {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(item[i++])));
        // The mask keeps long values from overflowing, and just the low byte is stored in the end:
        // 1FF gives FF. Characters after the hexadecimal digits are ignored.
        value = ((value << 4) | static_cast<unsigned long>(c <= '9' ? c - '0' : c - 'A' + 10)) & 0xFFFF;
    }
    if (i == valueStart || negative || address < 1 || address > static_cast<long>(AddressSpace))
        return false;
    update.Address = static_cast<uint32_t>(address - 1);
    update.Value = static_cast<uint8_t>(value & 0xFF);
    return true;
}
} // namespace

void AppendDataLines(const char* keyword, const std::vector<ByteUpdate>& updates, std::vector<std::string>& lines)
{
    std::string line;
    for (const ByteUpdate& update : updates)
    {
        char item[24];
        std::snprintf(item, sizeof item, " %u:%02X", static_cast<unsigned>(update.Address + 1),
                      static_cast<unsigned>(update.Value));
        // The length is tested before the item is added. "Data in" with 46 items of five
        // characters is 237 long; a 47th would make 242, so it opens a new line with the keyword
        // repeated.
        if (!line.empty() && line.size() + std::char_traits<char>::length(item) > MaxDataLineLength)
        {
            lines.push_back(line);
            line.clear();
        }
        if (line.empty())
            line = keyword;
        line += item;
    }
    if (!line.empty())
        lines.push_back(line);
}

DataArea::DataArea(const std::vector<ScenarioNode>& nodes) : Values(AddressSpace, 0), Roles(AddressSpace, Uncovered)
{
    for (const ScenarioNode& node : nodes)
        for (const SlaveWindow& slave : node.Slaves)
        {
            // Data-out claims only uncovered bytes while data-in overwrites, so a byte in both
            // kinds of window counts as data-in whatever the order of the slaves. The indexes are
            // not checked here; they rely on the window limits given at AddressSpace.
            for (uint32_t i = 0; i < slave.OutLength; ++i)
                if (Roles[slave.OutStart + i] == Uncovered)
                    Roles[slave.OutStart + i] = DataOutByte;
            for (uint32_t i = 0; i < slave.InLength; ++i)
                Roles[slave.InStart + i] = DataInByte;
        }
    for (uint32_t address = 0; address < AddressSpace; ++address)
        if (Roles[address] != Uncovered)
            CoveredAddresses.push_back(address);
}

bool DataArea::IsDataIn(uint32_t address) const
{
    return address < AddressSpace && Roles[address] == DataInByte;
}

uint8_t DataArea::Value(uint32_t address) const
{
    return address < AddressSpace ? Values[address] : 0;
}

bool DataArea::Store(uint32_t address, uint8_t value)
{
    if (address >= AddressSpace || Roles[address] == Uncovered || Values[address] == value)
        return false;
    Values[address] = value;
    return true;
}

std::vector<std::string> ChangeMessages(const DataArea& area, const std::vector<ByteUpdate>& updates)
{
    std::vector<ByteUpdate> dataIn;
    std::vector<ByteUpdate> dataOut;
    // Addresses in no window also land in the data-out list.
    for (const ByteUpdate& update : updates)
        (area.IsDataIn(update.Address) ? dataIn : dataOut).push_back(update);
    std::vector<std::string> lines;
    AppendDataLines("Data in", dataIn, lines);
    AppendDataLines("Data out", dataOut, lines);
    return lines;
}

std::vector<std::string> SnapshotMessages(const DataArea& area)
{
    std::vector<ByteUpdate> all;
    all.reserve(area.Covered().size());
    for (uint32_t address : area.Covered())
        all.push_back({address, area.Value(address)});
    std::vector<std::string> lines;
    AppendDataLines("Database changed:", all, lines);
    return lines;
}

std::vector<ByteUpdate> ParseDataMessage(const std::string& line)
{
    const size_t start = line.find_first_not_of(" \t\r\n\v\f");
    if (start == std::string::npos)
        return {};
    size_t listStart = 0;
    for (const char* keyword : {"Data in", "Data out", "Database changed:"})
    {
        const std::string word = keyword;
        if (line.compare(start, word.size(), word) == 0)
        {
            // A match always makes this greater than zero, so zero below means that no keyword was
            // found.
            listStart = start + word.size() + 1; // the separator after the keyword is skipped
            break;
        }
    }
    if (listStart == 0 || listStart >= line.size())
        return {};

    std::vector<ByteUpdate> updates;
    size_t position = listStart;
    while (position < line.size())
    {
        // Without a further space the item runs to the end of the line. Repeated spaces give empty
        // items, which are skipped, and a malformed item is dropped without losing the others.
        const size_t end = std::min(line.find(' ', position), line.size());
        ByteUpdate update;
        if (end > position && ParseUpdateItem(line.substr(position, end - position), update))
            updates.push_back(update);
        position = end + 1;
    }
    return updates;
}
