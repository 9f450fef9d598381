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

void ForEachUpdateList(const wxString& text, const std::function<void(const wxString&)>& applyUpdates)
{
    const size_t length = text.length();
    size_t lineStart = 0;
    wxString updateList;
    for (size_t i = 0; i < length; ++i)
    {
        const wxChar ch = text[i];
        if (ch != '\r' && ch != '\n' && i + 1 != length)
            continue;
        if (UpdateListOf(text.Mid(lineStart, i + 1 - lineStart), updateList))
            applyUpdates(updateList);
        lineStart = i + 1;
    }
}
