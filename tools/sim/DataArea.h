#pragma once

#include "Scenario.h"

#include <cstdint>
#include <string>
#include <vector>

/// A new value for one byte of the data area; the address is 0-based.
struct ByteUpdate
{
    uint32_t Address = 0;
    uint8_t Value = 0;
};

/// The device's data area: the bytes of every slave window, all zero at the start.
class DataArea
{
public:
    explicit DataArea(const std::vector<ScenarioNode>& nodes);

    /// Every address that lies in some window, ascending, each once.
    const std::vector<uint32_t>& Covered() const { return CoveredAddresses; }
    /// True when the address lies in some data-in window; such bytes are reported as
    /// "Data in", the others as "Data out".
    bool IsDataIn(uint32_t address) const;
    uint8_t Value(uint32_t address) const;
    /// Stores a value; returns true when the byte changed. Addresses in no window are ignored.
    bool Store(uint32_t address, uint8_t value);

private:
    enum Role : uint8_t
    {
        Uncovered,
        DataInByte,
        DataOutByte,
    };
    std::vector<uint8_t> Values;
    std::vector<Role> Roles;
    std::vector<uint32_t> CoveredAddresses;
};

/// Longest data message line sent, terminator not counted: well under the monitor's
/// 1,023-byte read, so a read usually holds several whole lines.
constexpr size_t MaxDataLineLength = 240;

/// Appends "Keyword A:VV A:VV ..." lines for the updates, in their order, with the addresses
/// counted from 1 as the device names them, starting a new line before one would grow beyond
/// MaxDataLineLength.
void AppendDataLines(const char* keyword, const std::vector<ByteUpdate>& updates, std::vector<std::string>& lines);

/// Data message lines ("Data in" for data-in bytes, then "Data out") reporting the updates,
/// each line without its terminator. Long lists are spread over several lines.
std::vector<std::string> ChangeMessages(const DataArea& area, const std::vector<ByteUpdate>& updates);

/// "Database changed:" lines with the current value of every byte of the area.
std::vector<std::string> SnapshotMessages(const DataArea& area);

/// The updates a data message line carries, read the way the monitor reads them:
/// the keyword, one separator, then "A:VV" items (decimal 1-based address, hexadecimal
/// value) separated by spaces. A line with no keyword gives no updates.
std::vector<ByteUpdate> ParseDataMessage(const std::string& line);
