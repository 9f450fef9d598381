#include "database/ReceivedTextDecoder.h"

#include "database/ChangeLog.h"
#include "database/DataLines.h"
#include "database/TableSnapshot.h"
#include "database/UpdateList.h"

namespace
{
bool IsLineEnd(wxChar ch)
{
    return ch == '\r' || ch == '\n';
}

void DecodeLine(IoDatabase& table, const wxString& line)
{
    wxString updateList;
    if (UpdateListOf(line, updateList))
        ApplyUpdateList(table, updateList);
}
} // namespace

wxString DecodeText(IoDatabase& table, const wxString& text, bool lsbOnLeft, const wxDateTime& now)
{
    const TableSnapshot before(table);
    ForEachUpdateList(text, [&table](const wxString& updateList) { ApplyUpdateList(table, updateList); });
    return ChangeReport(table, before, lsbOnLeft, TimeOfDayText(now));
}

wxString ReceivedTextDecoder::Receive(IoDatabase& table, const wxString& text, bool lsbOnLeft, const wxDateTime& now,
                                      Clock::time_point receivedAt)
{
    const TableSnapshot before(table);
    wxString line;
    line.swap(Held);
    for (const wxChar ch : text)
    {
        if (ch == 0)
            continue;
        if (line.length() == MaxLineLength)
        {
            DecodeLine(table, line);
            line.clear();
        }
        line += ch;
        if (IsLineEnd(ch))
        {
            DecodeLine(table, line);
            line.clear();
        }
    }
    Held.swap(line);
    LastReceived = receivedAt;
    return ChangeReport(table, before, lsbOnLeft, TimeOfDayText(now));
}

bool ReceivedTextDecoder::HoldExpired(Clock::time_point now) const
{
    return !Held.empty() && now - LastReceived >= HoldTime;
}

wxString ReceivedTextDecoder::Release(IoDatabase& table, bool lsbOnLeft, const wxDateTime& now)
{
    if (Held.empty())
        return wxString();
    const TableSnapshot before(table);
    DecodeLine(table, Held);
    Held.clear();
    return ChangeReport(table, before, lsbOnLeft, TimeOfDayText(now));
}
