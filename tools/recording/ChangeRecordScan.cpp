// The quick way through the change records that make up most of a recording: a line in
// exactly the form the recorder writes is read field by field; any other line is left to
// the general JSON reading, which gives the same record or the reason it refuses one.
#include "RecordingBytes.h"
#include "RecordingJson.h"

#include <cstring>

namespace
{
/// Where the scan stands in the line.
class Scan
{
public:
    explicit Scan(const std::string& line) : Line(line) {}

    /// Skips `text` when the line goes on with it.
    bool Literal(const char* text)
    {
        const size_t length = std::strlen(text);
        if (Line.compare(At, length, text) != 0)
            return false;
        At += length;
        return true;
    }

    /// A whole number in JSON's form (no leading zero, no sign) of at most 15 digits.
    bool Whole(long long& value)
    {
        const size_t start = At;
        value = 0;
        while (At < Line.size() && Line[At] >= '0' && Line[At] <= '9' && At - start < 16)
            value = value * 10 + (Line[At++] - '0');
        const size_t digits = At - start;
        return digits > 0 && digits <= 15 && !(digits > 1 && Line[start] == '0');
    }

    /// The text of a string up to its closing quote, when it holds printable ASCII only
    /// (no escape, nothing the JSON reader would have to decode or refuse).
    bool PlainText(std::string& text)
    {
        const size_t start = At;
        while (At < Line.size() && Line[At] != '"')
        {
            const auto ch = static_cast<unsigned char>(Line[At]);
            if (ch < 0x20 || ch > 0x7E || ch == '\\')
                return false;
            ++At;
        }
        if (At == Line.size())
            return false;
        text.assign(Line, start, At - start);
        ++At; // the closing quote
        return true;
    }

    bool AtEnd() const { return At == Line.size(); }

private:
    const std::string& Line;
    size_t At = 0;
};
} // namespace

bool ScanChangeRecord(const std::string& line, RecordingRecord& record)
{
    Scan scan(line);
    std::string time;
    std::string direction;
    long long ms = 0;
    long long row = 0;
    std::vector<uint8_t> bytes;
    if (!scan.Literal(R"({"type":"change","time":")") || !scan.PlainText(time) || !ParseIsoUtcText(time, record.Time) ||
        !scan.Literal(R"(,"ms":)") || !scan.Whole(ms) || ms > MaxRecordMs || !scan.Literal(R"(,"row":)") ||
        !scan.Whole(row) || row >= MaxNodes * MaxSlavesPerNode || !scan.Literal(R"(,"label":")") ||
        !scan.PlainText(record.Label) || !scan.Literal(R"(,"dir":")") || !scan.PlainText(direction) ||
        (direction != "in" && direction != "out") || !scan.Literal(R"(,"hex":")") || !scan.PlainText(record.Hex) ||
        !BytesOfHex(record.Hex, bytes) || bytes.size() > 255 || !scan.Literal(R"(,"bits":")") ||
        !scan.PlainText(record.Bits) || !scan.Literal("}") || !scan.AtEnd())
        return false;
    record.Type = RecordType::Change;
    record.Ms = ms;
    record.Row = static_cast<int>(row);
    record.IsOut = direction == "out";
    return true;
}
