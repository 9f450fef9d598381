// The text form: the lines the monitor's log pane would show, each with the local date and
// time in front, so that a weekend's log reads like the monitor's.
#include "RecordFormat.h"
#include "RecordText.h"

#include "database/ChangeLog.h"

#include <wx/datetime.h>

#include <chrono>

namespace
{
wxDateTime LocalTimeOf(WallTime wall)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count();
    return wxDateTime(wxLongLong(ms));
}

wxString Seconds(long long milliseconds)
{
    return wxString::Format("%.1f s", static_cast<double>(milliseconds) / 1000.0);
}

/// Control characters and bytes beyond ASCII as C escapes, so that a received text stays on
/// its line.
wxString Escaped(const std::string& bytes)
{
    wxString text;
    for (const char byte : bytes)
    {
        const auto value = static_cast<uint8_t>(byte);
        if (value == '\r')
            text += "\\r";
        else if (value == '\n')
            text += "\\n";
        else if (value == '\\' || value == '"')
            text << '\\' << static_cast<char>(value);
        else if (value < 0x20 || value >= 0x7F)
            text += wxString::Format("\\x%02X", value);
        else
            text += static_cast<char>(value);
    }
    return text;
}

/// The local date and time of day of the last whole second a change line was written for:
/// changes come many a second, and working out the local time is the slow part of a line.
struct SecondText
{
    long long Second = -1;
    std::string Stamp; ///< "2026-12-16 10:18:15: "
};

std::string TextLines(const RecordingRecord& record, SecondText& second)
{
    if (record.Type == RecordType::Change)
    {
        const long long whole = std::chrono::floor<std::chrono::seconds>(record.Time).time_since_epoch().count();
        if (whole != second.Second)
        {
            const wxDateTime time = LocalTimeOf(record.Time);
            second = {whole, (time.Format("%Y-%m-%d ", wxDateTime::Local) + TimeOfDayText(time) + ": ").utf8_string()};
        }
        // The monitor's change line (ChangeLine), with the date in front: its words put
        // together here, without a detour through the toolkit's strings.
        return second.Stamp + record.Label + (record.IsOut ? " out > " : " in > ") + record.Bits + "\n";
    }
    const wxDateTime time = LocalTimeOf(record.Time);
    wxString lines;
    const wxString stamp = LocalDateTimeText(time) + ": ";
    auto line = [&](const wxString& text) { lines << stamp << text << "\n"; };
    switch (record.Type)
    {
    case RecordType::FileStart:
        line(wxString::Format("Recording %s with %s%s (file %d)", record.Device, record.Program,
                              record.Raw ? ", received texts included" : "", record.File));
        break;
    case RecordType::Attempt:
        line(wxString::Format("Connecting to %s (attempt %d)", record.Device, record.Attempt));
        break;
    case RecordType::ConnectFailed:
    case RecordType::ConfigFailed: line(wxString::FromUTF8(record.Reason)); break;
    case RecordType::Connected:
        line("Connected");
        line("Fetching configuration...");
        break;
    case RecordType::Configuration:
        line(record.Repeated ? "Configuration as read at the last connect" : "Configuration read");
        if (!record.Error.empty())
            line(wxString::FromUTF8(record.Error));
        break;
    case RecordType::Received: line("Received \"" + Escaped(record.Text) + "\""); break;
    case RecordType::Disconnected: line("Disconnected"); break;
    case RecordType::Rotated: line("Continued in " + wxString::FromUTF8(record.Next)); break;
    case RecordType::Stopped:
        line(wxString::Format("Recording stopped (%s), %lld changes recorded", record.Reason, record.Changes));
        break;
    case RecordType::State:
    case RecordType::Change:
    case RecordType::Other: break;
    }
    if (record.RetryInMs >= 0)
        line("Next attempt in " + Seconds(record.RetryInMs));
    return lines.utf8_string();
}

class TextFormat : public RecordFormat
{
public:
    const char* Extension() const override { return "txt"; }
    std::string Write(const RecordingRecord& record) override { return TextLines(record, Second); }
    size_t SizeOfLast(const RecordingRecord& rotated) const override
    {
        SecondText none;
        return TextLines(rotated, none).size();
    }

private:
    SecondText Second;
};
} // namespace

std::unique_ptr<RecordFormat> MakeTextFormat()
{
    return std::make_unique<TextFormat>();
}
