#pragma once

#include <wx/string.h>

#include <functional>

/// If `line` is a data line, its update list: the line is trimmed of white space at both
/// ends, and after "Data in", "Data out" or "Database changed:" (tested in that order,
/// case-sensitively) and one separator character of any kind the list begins. False for
/// any other line.
bool UpdateListOf(const wxString& line, wxString& updateList);

/// Splits a received text into lines, each ended by a CR, by an LF or by the end of the
/// text (so CR LF ends one line and leaves an empty one), and hands the update list of every
/// data line to `applyUpdates`, in order. Nothing is carried over to the next text.
void ForEachUpdateList(const wxString& text, const std::function<void(const wxString&)>& applyUpdates);
