#pragma once

#include <wx/string.h>

#include <cstddef>

/// If `line` is a data line, its update list: the line is trimmed of white space at both
/// ends, and after "Data in", "Data out" or "Database changed:" (tested in that order,
/// case-sensitively) and one separator character of any kind the list begins. False for
/// any other line.
bool UpdateListOf(const wxString& line, wxString& updateList);

/// How the text from a position on stands to the start of a data message, once blanks
/// (space, tab, vertical tab, form feed) are skipped.
enum class MessageStart
{
    None,    ///< it is not the start of a message
    Partial, ///< all of it is the beginning of a keyword (or only blanks): more text decides
    Whole,   ///< it begins with a whole keyword
};

MessageStart MessageStartAt(const wxString& text, size_t from);
