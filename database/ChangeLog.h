#pragma once

#include "database/IoDatabase.h"
#include "database/TableChanges.h"

#include <wx/datetime.h>
#include <wx/string.h>

#include <chrono>

/// The time of day of a change line: hh:mm:ss on the 24-hour clock, in local time.
wxString TimeOfDayText(const wxDateTime& time);
wxString TimeOfDayText(std::chrono::system_clock::time_point time);

/// One change line: "<time>: <label> in > <bits>\n", or "... out > ..." for data out.
wxString ChangeLine(const wxString& timeText, const wxString& label, bool isOut, const wxString& bits);

/// The change lines of `changes`, in their order, each showing its row's whole bytes as the
/// change holds them, in the given bit order, and the row's label in `table`.
wxString ChangeLines(const IoDatabase& table, const TableChanges& changes, bool lsbOnLeft, const wxString& timeText);
