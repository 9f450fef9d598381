#include "database/ChangeLog.h"

#include "database/BitText.h"

wxString TimeOfDayText(const wxDateTime& time)
{
    // The change lines show the C locale's time form, which is this one. Spelt out rather
    // than "%X" so that a locale set by the toolkit or the desktop cannot change it.
    return time.Format("%H:%M:%S", wxDateTime::Local);
}

wxString ChangeLine(const wxString& timeText, const wxString& label, bool isOut, const wxString& bits)
{
    return wxString::Format(isOut ? "%s: %s out > %s\n" : "%s: %s in > %s\n", timeText, label, bits);
}

wxString ChangeReport(const IoDatabase& table, const TableSnapshot& before, bool lsbOnLeft, const wxString& timeText)
{
    wxString report;
    wxString bits;
    for (const RowChange& change : ChangedRows(table, before))
    {
        RowBitText(table, change.Row, change.IsOut, lsbOnLeft, bits);
        report += ChangeLine(timeText, table.Rows[change.Row].Label, change.IsOut, bits);
    }
    return report;
}
