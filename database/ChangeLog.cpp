#include "database/ChangeLog.h"

#include "database/BitText.h"

wxString TimeOfDayText(const wxDateTime& time)
{
    // The change lines show the C locale's time form, which is this one. Spelt out rather
    // than "%X" so that a locale set by the toolkit or the desktop cannot change it.
    return time.Format("%H:%M:%S", wxDateTime::Local);
}

wxString TimeOfDayText(std::chrono::system_clock::time_point time)
{
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return TimeOfDayText(wxDateTime(wxLongLong(milliseconds)));
}

namespace
{
/// Appends "<time>: <label> in > <bits>\n" (or "out"): the text "%s: %s in > %s\n" formats,
/// put together piece by piece, which costs far less under a flood of changes.
void AppendChangeLine(wxString& lines, const wxString& timeText, const wxString& label, bool isOut,
                      const wxString& bits)
{
    lines += timeText;
    lines += ": ";
    lines += label;
    lines += isOut ? " out > " : " in > ";
    lines += bits;
    lines += '\n';
}
} // namespace

wxString ChangeLine(const wxString& timeText, const wxString& label, bool isOut, const wxString& bits)
{
    wxString line;
    AppendChangeLine(line, timeText, label, isOut, bits);
    return line;
}

wxString ChangeLines(const IoDatabase& table, const TableChanges& changes, bool lsbOnLeft, const wxString& timeText)
{
    wxString lines;
    for (const TableChanges::Change& change : changes.Items())
        AppendChangeLine(lines, timeText, table.Rows[change.Row].Label, change.IsOut,
                         BitText(changes.BytesOf(change), change.Length, lsbOnLeft));
    return lines;
}
