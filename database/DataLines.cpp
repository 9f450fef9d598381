/*
 * Matches text against one keyword table in two ways: UpdateListOf cuts the list out of a complete
 * line, while KeywordAt judges a position where the text may still break off mid-keyword.
 */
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
} // namespace

bool IsBlank(wxChar ch)
{
    return ch == ' ' || ch == '\t' || ch == '\v' || ch == '\f';
}

bool UpdateListOf(const wxString& line, wxString& updateList)
{
    wxString trimmed(line);
    trimmed.Trim(false).Trim(true);
    for (const Keyword& keyword : Keywords)
    {
        if (trimmed.StartsWith(keyword.Text))
        {
            // A bare "Data in" has length 7, not above 8, so its list is empty, yet it still
            // counts as a data line.
            updateList = trimmed.length() > keyword.ListStart ? trimmed.Mid(keyword.ListStart) : wxString();
            return true;
        }
    }
    return false;
}

MessageStart KeywordAt(const wxString& text, size_t from)
{
    const size_t available = from < text.length() ? text.length() - from : 0;
    bool partial = false;
    for (const Keyword& keyword : Keywords)
    {
        size_t matched = 0;
        while (keyword.Text[matched] != '\0' && matched < available &&
               text[from + matched] == static_cast<wxChar>(keyword.Text[matched]))
            ++matched;
        if (keyword.Text[matched] == '\0')
            return MessageStart::Whole;
        // The text ran out before any mismatch: "Dat" matches 3 of 3, "Dax" only 2 of 3. An empty
        // rest is partial too.
        partial = partial || matched == available;
    }
    return partial ? MessageStart::Partial : MessageStart::None;
}
