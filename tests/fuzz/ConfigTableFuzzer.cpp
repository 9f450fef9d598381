// Fuzz target: any bytes as the replies of a configuration fetch. The records are copied
// into the configuration by the fetch's own code, the table is built from the result, and
// every row's bit text is rendered in both bit orders.
//
// Input: byte 0 picks the step that fails (0 for "S", 1 for "0", ...; values past the last
// step: none). Then, for each record step in the order the fetch asks for them (the header,
// each node, the trailer): a 16-bit little-endian length and up to that many record bytes;
// the step's reply line is its prefix, those bytes and a CR, as the reply scan leaves it.
// The bytes left over after the last record fill the rows' data before their bit text is
// rendered.
#include "FuzzCheck.h"
#include "FuzzInput.h"

#include "database/BitText.h"
#include "database/IoDatabase.h"
#include "database/NodeTypes.h"
#include "database/TableBuild.h"
#include "link/CommandFrame.h"
#include "link/ConfigCommands.h"
#include "link/ConfigRecords.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace
{
/// Bytes of a record that fit the reply buffer behind the prefix and before the CR.
constexpr size_t MaxRecordBytes = ReplyBufferSize - RecordOffset - 1;
/// What the configuration holds before the fetch: an earlier fetch's bytes.
constexpr uint8_t EarlierFetch = 0xEE;
/// What the reply buffer holds beyond the line: leftovers the copy must never take.
constexpr uint8_t StaleReply = 0xA5;

/// True when all `count` bytes hold `value`.
FUZZ_ORACLE bool AllBytesAre(const void* bytes, size_t count, uint8_t value)
{
    for (size_t i = 0; i < count; ++i)
        if (static_cast<const uint8_t*>(bytes)[i] != value)
            return false;
    return true;
}

/// The record copied from `line` must be its bytes from byte 13 on, zero beyond the line.
FUZZ_ORACLE void CheckCopied(const void* record, size_t recordSize, const std::string& line)
{
    std::vector<uint8_t> expected(recordSize, 0);
    if (line.size() > RecordOffset)
        std::memcpy(expected.data(), line.data() + RecordOffset, std::min(recordSize, line.size() - RecordOffset));
    FUZZ_CHECK(std::memcmp(record, expected.data(), recordSize) == 0);
}

/// A record of a step that was not fetched keeps the earlier fetch's bytes.
FUZZ_ORACLE void CheckUntouched(const void* record, size_t recordSize)
{
    FUZZ_CHECK(AllBytesAre(record, recordSize, EarlierFetch));
}

/// Checks one record against the line of step `step`, if that step was fetched.
FUZZ_ORACLE void CheckRecord(const void* record, size_t recordSize, size_t step, const std::vector<std::string>& lines)
{
    if (step < lines.size())
        CheckCopied(record, recordSize, lines[step]);
    else
        CheckUntouched(record, recordSize);
}

/// The bit text of a row's window in both orders: 9 * length - 1 characters, LSB on the
/// right showing the last byte first from bit 7 down, LSB on the left that text reversed.
FUZZ_ORACLE void CheckBitText(const IoDatabase& table, int row, bool isOut)
{
    const DatabaseRow& entry = table.Rows[row];
    const uint8_t* bytes = isOut ? entry.DataOut : entry.DataIn;
    const size_t count = isOut ? entry.OutLength : entry.InLength;
    const size_t length = count == 0 ? 0 : 9 * count - 1;
    // Plain loops over plain arrays: the library's templates would be compiled with the
    // comparison hooks that FUZZ_ORACLE leaves out.
    wchar_t expected[9 * 256];
    wchar_t reversed[9 * 256];
    for (size_t c = 0; c < length; ++c)
    {
        const uint8_t byte = bytes[count - 1 - c / 9];
        const size_t place = c % 9;
        expected[c] = place == 8 ? L' ' : ((byte >> (7 - place)) & 1) ? L'1' : L'0';
        reversed[length - 1 - c] = expected[c];
    }

    wxString right;
    wxString left;
    FUZZ_CHECK(RowBitText(table, row, isOut, false, right));
    FUZZ_CHECK(RowBitText(table, row, isOut, true, left));
    FUZZ_CHECK(right.length() == length && left.length() == length);
    FUZZ_CHECK(std::wmemcmp(right.wc_str(), expected, length) == 0);
    FUZZ_CHECK(std::wmemcmp(left.wc_str(), reversed, length) == 0);
}

/// Gives every row's data bytes values from `rest` (or a fixed pattern when it is empty).
FUZZ_ORACLE void FillData(IoDatabase& table, const uint8_t* rest, size_t restSize)
{
    const int rows = table.RowsInUse();
    for (int k = 0; k < rows; ++k)
    {
        DatabaseRow& row = table.Rows[k];
        for (size_t i = 0; i < 256; ++i)
        {
            const size_t at = static_cast<size_t>(k) * 512 + i;
            row.DataIn[i] = restSize ? rest[at % restSize] : static_cast<uint8_t>(at * 7);
            row.DataOut[i] = restSize ? rest[(at + 256) % restSize] : static_cast<uint8_t>(at * 13);
        }
    }
}

/// The rows a build must make: one per slave of every node of a known type, in order.
FUZZ_ORACLE void CheckRows(const DeviceConfig& config, const IoDatabase& table)
{
    int k = 0;
    for (int n = 0; n < config.Header.NodeCount; ++n)
    {
        const NodeConfig& node = config.Nodes[n];
        const char* const label = NodeTypeLabel(node.NodeType);
        if (!label)
            continue;
        for (int j = 0; j < node.SlaveCount; ++j, ++k)
        {
            FUZZ_CHECK(k < table.RowCount);
            const DatabaseRow& row = table.Rows[k];
            FUZZ_CHECK(row.Label.utf8_string() == std::string(label) + " " + std::to_string(node.SlaveId[j]));
            FUZZ_CHECK(row.InStart == node.InStart[j] && row.InLength == node.InLength[j]);
            FUZZ_CHECK(row.OutStart == node.OutStart[j] && row.OutLength == node.OutLength[j]);
            FUZZ_CHECK(AllBytesAre(row.DataIn, sizeof row.DataIn, 0));
            FUZZ_CHECK(AllBytesAre(row.DataOut, sizeof row.DataOut, 0));
        }
    }
    FUZZ_CHECK(k == table.RowCount);
}

FUZZ_ORACLE BuildOutcome ExpectedOutcome(const DeviceConfig& config)
{
    if (config.Header.NodeCount > MaxNodes)
        return BuildOutcome::NodeCountTooHigh;
    for (int n = 0; n < config.Header.NodeCount; ++n)
        if (config.Nodes[n].SlaveCount > MaxSlavesPerNode)
            return BuildOutcome::SlaveCountTooHigh;
    return BuildOutcome::Built;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    wxSetAssertHandler(TrapOnToolkitAssert);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const size_t failAt = input.Byte();

    // The configuration and the table live as long as the monitor's window does: every
    // read and build reuses them, as here every input does.
    static DeviceConfig config;
    static IoDatabase table;

    // The fetch, with the replies taken from the input.
    std::memset(&config, EarlierFetch, sizeof config);
    std::string selectors;
    std::vector<std::string> lines; // the reply line of every step that succeeded
    uint8_t reply[ReplyBufferSize];
    const ConfigStepReader replyFromInput = [&](char selector, const uint8_t*& line, size_t& lineLength)
    {
        selectors += selector;
        if (selectors.size() - 1 == failAt)
            return false;
        std::memset(reply, StaleReply, sizeof reply);
        const std::string prefix = ConfigStepFor(selector).Prefix;
        std::memcpy(reply, prefix.data(), prefix.size());
        lineLength = prefix.size();
        if (selector != 'S' && selector != 'D')
        {
            const uint8_t* bytes = nullptr;
            const size_t count = input.Take(input.Word16() % (MaxRecordBytes + 1), bytes);
            std::memcpy(reply + lineLength, bytes, count);
            lineLength += count;
        }
        reply[lineLength++] = Cr;
        FUZZ_CHECK(lineLength <= ReplyBufferSize);
        lines.emplace_back(reinterpret_cast<const char*>(reply), lineLength);
        line = reply;
        return true;
    };
    const bool read = ReadConfigRecords(config, replyFromInput);

    // The steps asked for: S, 0, one per node of the header's count (at most six), E, D,
    // up to and including the one that failed.
    std::string allSteps = "S0";
    const int nodes = lines.size() > 1 ? std::min<int>(config.Header.NodeCount, MaxNodes) : 0;
    if (lines.size() > 1)
    {
        for (int n = 1; n <= nodes; ++n)
            allSteps += static_cast<char>('0' + n);
        allSteps += "ED";
    }
    FUZZ_CHECK(selectors == allSteps.substr(0, std::min(allSteps.size(), failAt + 1)));
    FUZZ_CHECK(read == (failAt >= allSteps.size()));

    CheckRecord(&config.Header, sizeof config.Header, 1, lines);
    for (int n = 0; n < MaxNodes; ++n)
    {
        if (n < nodes)
            CheckRecord(&config.Nodes[n], sizeof(NodeConfig), 2 + static_cast<size_t>(n), lines);
        else
            CheckUntouched(&config.Nodes[n], sizeof(NodeConfig));
    }
    CheckRecord(config.Trailer, sizeof config.Trailer, 2 + static_cast<size_t>(nodes), lines);

    // The monitor builds the table only from a configuration read in full.
    if (!read)
        return 0;
    const BuildOutcome outcome = BuildRows(config, table);
    FUZZ_CHECK(outcome == ExpectedOutcome(config));
    FUZZ_CHECK(table.RowCount >= 0 && table.RowCount <= MaxDatabaseRows);
    FUZZ_CHECK((std::strlen(BuildErrorLine(outcome)) == 0) == (outcome == BuildOutcome::Built));
    if (outcome == BuildOutcome::Built)
        CheckRows(config, table);
    else
        FUZZ_CHECK(table.RowCount == 0);

    // Data bytes from the rest of the input (or a fixed pattern), then every row's bit text.
    const uint8_t* rest = nullptr;
    const size_t restSize = input.Take(input.Remaining(), rest);
    FillData(table, rest, restSize);
    for (int k = 0; k < table.RowsInUse(); ++k)
    {
        CheckBitText(table, k, false);
        CheckBitText(table, k, true);
    }

    // Rows outside the table are refused without touching the text.
    for (int row : {-1, MaxDatabaseRows})
    {
        wxString text = "unchanged";
        FUZZ_CHECK(!RowBitText(table, row, false, false, text));
        FUZZ_CHECK(!RowBitText(table, row, true, true, text));
        FUZZ_CHECK(text == "unchanged");
    }
    return 0;
}
