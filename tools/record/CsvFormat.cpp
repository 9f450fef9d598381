// The CSV form (RFC 4180): a header row, then one row per change; nothing else is kept.
#include "RecordFormat.h"
#include "RecordText.h"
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

class CsvFormat : public RecordFormat
{
public:
    const char* Extension() const override { return "csv"; }

    std::string Format(const RecordEvent& event) const override
    {
        if (event.Kind == RecordKind::FileStart)
            return CsvRow({"time", "ms", "row", "label", "direction", "hex", "bits"});
        if (event.Kind != RecordKind::Change)
            return {};
        return CsvRow({IsoUtcText(event.Stamp.Wall), std::to_string(event.OffsetMs), std::to_string(event.Row),
                       event.Label, event.IsOut ? "out" : "in", event.Hex, event.Bits});
    }
};
} // namespace

std::unique_ptr<RecordFormat> MakeCsvFormat()
{
    return std::make_unique<CsvFormat>();
}
