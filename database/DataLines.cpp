#include "database/DataLines.h"

namespace
{
struct Keyword
{
    const char* Text;
    size_t ListStart; ///< the keyword's length plus its separator character
};

// Tested in this order; only the first match counts.
const Keyword Keywords[] = {
    {"Data in", 8},
    {"Data out", 9},
    {"Database changed:", 18},
};

bool IsBlank(wxChar ch)
{
    return ch == ' ' || ch == '\t' || ch == '\v' || ch == '\f';
}
} // namespace

bool UpdateListOf(const wxString& line, wxString& updateList)
{
    wxString trimmed(line);
    trimmed.Trim(false).Trim(true);
    for (const Keyword& keyword : Keywords)
    {
        if (trimmed.StartsWith(keyword.Text))
        {
            updateList = trimmed.length() > keyword.ListStart ? trimmed.Mid(keyword.ListStart) : wxString();
            return true;
        }
    }
    return false;
}

MessageStart MessageStartAt(const wxString& text, size_t from)
{
    size_t start = from;
    while (start < text.length() && IsBlank(text[start]))
        ++start;
    const wxString rest = text.Mid(start);
    bool partial = false;
    for (const Keyword& keyword : Keywords)
    {
        const wxString word(keyword.Text);
        if (rest.StartsWith(word))
            return MessageStart::Whole;
        partial = partial || word.StartsWith(rest);
    }
    return partial ? MessageStart::Partial : MessageStart::None;
}
