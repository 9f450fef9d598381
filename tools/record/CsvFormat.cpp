// The CSV form (RFC 4180): a header row, then one row per change; nothing else is kept.
#include "RecordFormat.h"
#include "UtcTime.h"

#include <initializer_list>

namespace
{
/// A field as RFC 4180 writes it: in double quotes, with its quotes doubled, when it holds
/// a comma, a quote or a line end; as it is otherwise.
std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char ch : text)
    {
        if (ch == '"')
            quoted += '"';
        quoted += ch;
    }
    return quoted + "\"";
}

std::string CsvRow(std::initializer_list<std::string> fields)
{
    std::string row;
    for (const std::string& field : fields)
    {
        if (!row.empty())
            row += ',';
        row += CsvField(field);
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
