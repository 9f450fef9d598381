// The CSV form (RFC 4180): a header row, then one row per change; nothing else is kept.
#include "RecordFormat.h"
#include "UtcTime.h"

#include <initializer_list>
#include <string_view>

namespace
{
/// Appends a field as RFC 4180 writes it: in double quotes, with its quotes doubled, when it
/// holds a comma, a quote or a line end; as it is otherwise.
void AppendCsvField(std::string& row, std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
    {
        row += text;
        return;
    }
    row += '"';
    for (const char ch : text)
    {
        if (ch == '"')
            row += '"';
        row += ch;
    }
    row += '"';
}

std::string CsvRow(std::initializer_list<std::string_view> fields)
{
    std::string row;
    for (const std::string_view field : fields)
    {
        if (!row.empty())
            row += ',';
        AppendCsvField(row, field);
    }
    return row + "\r\n";
}

std::string CsvText(const RecordingRecord& record)
{
    if (record.Type == RecordType::FileStart)
        return CsvRow({"time", "ms", "row", "label", "direction", "hex", "bits"});
    if (record.Type != RecordType::Change)
        return {};
    return CsvRow({IsoUtcText(record.Time), std::to_string(record.Ms), std::to_string(record.Row), record.Label,
                   record.IsOut ? "out" : "in", record.Hex, record.Bits});
}

class CsvFormat : public RecordFormat
{
public:
    const char* Extension() const override { return "csv"; }
    std::string Write(const RecordingRecord& record) override { return CsvText(record); }
    size_t SizeOfLast(const RecordingRecord& rotated) const override { return CsvText(rotated).size(); }
};
} // namespace

std::unique_ptr<RecordFormat> MakeCsvFormat()
{
    return std::make_unique<CsvFormat>();
}
