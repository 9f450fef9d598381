// The text form: the lines the monitor's log pane would show, each with the local date and
// time in front, so that a weekend's log reads like the monitor's.
#include "RecordFormat.h"
#include "RecordText.h"

#include "Version.h"
#include "database/ChangeLog.h"

#include <wx/datetime.h>

#include <chrono>

namespace
{
wxDateTime LocalTimeOf(const RecordStamp& stamp)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(stamp.Wall.time_since_epoch()).count();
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

class TextFormat : public RecordFormat
{
public:
    const char* Extension() const override { return "txt"; }

    std::string Format(const RecordEvent& event) const override
    {
        const wxDateTime time = LocalTimeOf(event.Stamp);
        if (event.Kind == RecordKind::Change)
        {
            // The monitor's own change line, with the date in front.
            return (time.Format("%Y-%m-%d ", wxDateTime::Local) +
                    ChangeLine(TimeOfDayText(time), wxString::FromUTF8(event.Label), event.IsOut,
                               wxString::FromUTF8(event.Bits)))
                .utf8_string();
        }
        wxString lines;
        const wxString stamp = LocalDateTimeText(time) + ": ";
        auto line = [&](const wxString& text) { lines << stamp << text << "\n"; };
        switch (event.Kind)
        {
        case RecordKind::FileStart:
            line(wxString::Format("Recording %s with quorvane-record %s%s (file %d)", event.Device, QuorvaneVersion,
                                  event.Raw ? ", received texts included" : "", event.FileNumber));
            break;
        case RecordKind::Attempt:
            line(wxString::Format("Connecting to %s (attempt %d)", event.Device, event.Attempt));
            break;
        case RecordKind::ConnectFailed:
        case RecordKind::ConfigFailed: line(wxString::FromUTF8(event.Reason)); break;
        case RecordKind::Connected:
            line("Connected");
            line("Fetching configuration...");
            break;
        case RecordKind::Configuration:
            line(event.Repeated ? "Configuration as read at the last connect" : "Configuration read");
            if (!event.BuildError.empty())
                line(wxString::FromUTF8(event.BuildError));
            break;
        case RecordKind::Received: line("Received \"" + Escaped(event.Text) + "\""); break;
        case RecordKind::Disconnected: line("Disconnected"); break;
        case RecordKind::Rotated: line("Continued in " + wxString::FromUTF8(event.NextFile)); break;
        case RecordKind::Stopped:
            line(wxString::Format("Recording stopped (%s), %lld changes recorded", event.Reason, event.ChangeCount));
            break;
        case RecordKind::State:
        case RecordKind::Change: break;
        }
        if (event.RetryInMs >= 0)
            line("Next attempt in " + Seconds(event.RetryInMs));
        return lines.utf8_string();
    }
};
} // namespace

std::unique_ptr<RecordFormat> MakeTextFormat()
{
    return std::make_unique<TextFormat>();
}
