#pragma once

#include <wx/string.h>

#include <cstddef>

/// If `line` is a data line, its update list: the line is trimmed of white space at both
/// ends, and after "Data in", "Data out" or "Database changed:" (tested in that order,
/// case-sensitively) and one separator character of any kind the list begins. False for
/// any other line.
bool UpdateListOf(const wxString& line, wxString& updateList);

/// How the text from a position on stands to a message keyword ("Data in", "Data out",
/// "Database changed:").
enum class MessageStart
{
    None,    ///< it does not begin with a keyword, and no more text can make it one
    Partial, ///< all of it is the beginning of a keyword: more text decides
    Whole,   ///< it begins with a whole keyword
};

MessageStart KeywordAt(const wxString& text, size_t from);

/// The first letter of every keyword, and of no keyword after its first letter: where a
/// keyword may begin.
constexpr wxChar KeywordInitial = 'D';

/// Space, tab, vertical tab or form feed: the white space a line may hold besides its end.
bool IsBlank(wxChar ch);
