#pragma once

#include "database/IoDatabase.h"
#include "database/TableSnapshot.h"

#include <wx/datetime.h>
#include <wx/string.h>

/// The time of day of a change line: hh:mm:ss on the 24-hour clock, in local time.
wxString TimeOfDayText(const wxDateTime& time);

/// One change line: "<time>: <label> in > <bits>\n", or "... out > ..." for data out.
wxString ChangeLine(const wxString& timeText, const wxString& label, bool isOut, const wxString& bits);

/// The change lines of every row and direction that changed since `before`, in table
/// order, each showing the row's whole new bytes in the given bit order. Empty if nothing
/// changed.
wxString ChangeReport(const IoDatabase& table, const TableSnapshot& before, bool lsbOnLeft, const wxString& timeText);
