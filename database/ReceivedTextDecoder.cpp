#include "database/ReceivedTextDecoder.h"

#include "database/ChangeLog.h"
#include "database/DataLines.h"
#include "database/TableSnapshot.h"
#include "database/UpdateList.h"

/// Gathers the change lines of one call, report by report: each report holds the rows and
/// directions that changed since the one before, as one received text's change lines would.
class ChangeCollector
{
public:
    ChangeCollector(IoDatabase& table, bool lsbOnLeft, const wxDateTime& now)
        : Table(table), LsbOnLeft(lsbOnLeft), TimeText(TimeOfDayText(now)), Before(table)
    {
    }

    /// Ends the current report.
    void EndReport()
    {
        Lines += ChangeReport(Table, Before, LsbOnLeft, TimeText);
        Before = TableSnapshot(Table);
    }

    wxString Finish()
    {
        EndReport();
        return Lines;
    }

    /// Decodes one line into the table: its updates if it is a data line, nothing otherwise.
    void DecodeLine(const wxString& line)
    {
        wxString updateList;
        if (UpdateListOf(line, updateList))
            ApplyUpdateList(Table, updateList);
    }

private:
    IoDatabase& Table;
    const bool LsbOnLeft;
    const wxString TimeText;
    TableSnapshot Before;
    wxString Lines;
};

namespace
{
bool IsLineEnd(wxChar ch)
{
    return ch == '\r' || ch == '\n';
}
} // namespace

wxString ReceivedTextDecoder::Receive(IoDatabase& table, const wxString& text, bool lsbOnLeft, const wxDateTime& now,
                                      Clock::time_point receivedAt)
{
    ChangeCollector changes(table, lsbOnLeft, now);
    if (Take(changes, text))
        LastReceived = receivedAt;
    return changes.Finish();
}

wxString ReceivedTextDecoder::ReceiveToEnd(IoDatabase& table, const wxString& text, bool lsbOnLeft,
                                           const wxDateTime& now)
{
    ChangeCollector changes(table, lsbOnLeft, now);
    Take(changes, text);
    DecodeHeld(changes);
    return changes.Finish();
}

bool ReceivedTextDecoder::HoldExpired(Clock::time_point now) const
{
    return !Held.empty() && now - LastReceived >= HoldTime;
}

wxString ReceivedTextDecoder::Release(IoDatabase& table, bool lsbOnLeft, const wxDateTime& now)
{
    if (Held.empty())
        return wxString();
    ChangeCollector changes(table, lsbOnLeft, now);
    DecodeHeld(changes);
    return changes.Finish();
}

void ReceivedTextDecoder::Drop()
{
    Held.clear();
    Boundary = wxString::npos;
}

// Frames the text into lines, joined to the held line, and decodes every complete one.
// Returns true if the text held anything but NUL characters.
bool ReceivedTextDecoder::Take(ChangeCollector& changes, const wxString& text)
{
    bool added = false;
    if (!Held.empty() && Boundary == wxString::npos)
        Boundary = Held.length();
    for (const wxChar ch : text)
    {
        if (ch == 0)
            continue;
        added = true;
        // One read's worth without a line end is decoded as it stands, as a read of its own.
        if (Held.length() == MaxLineLength)
            DecodeHeldPartOnItsOwn(changes, Boundary == wxString::npos ? Held.length() : Boundary);
        Held += ch;
        if (Boundary != wxString::npos)
            WatchForMessageStart(changes);
        if (IsLineEnd(ch))
        {
            changes.DecodeLine(Held);
            Held.clear();
            Boundary = wxString::npos;
        }
    }
    return added;
}

// Called for each character added behind the boundary while it may begin a new message.
void ReceivedTextDecoder::WatchForMessageStart(ChangeCollector& changes)
{
    switch (MessageStartAt(Held, Boundary))
    {
    case MessageStart::Whole: DecodeHeldPartOnItsOwn(changes, Boundary); break;
    case MessageStart::Partial: break;
    case MessageStart::None: Boundary = wxString::npos; break;
    }
}

// Decodes the first `end` characters of the held line on their own and keeps the rest as
// the start of a new line.
void ReceivedTextDecoder::DecodeHeldPartOnItsOwn(ChangeCollector& changes, size_t end)
{
    changes.EndReport();
    changes.DecodeLine(Held.Left(end));
    changes.EndReport();
    Held.erase(0, end);
    Boundary = wxString::npos;
}

// Decodes the held line as it stands, as the end of a text ends its last line.
void ReceivedTextDecoder::DecodeHeld(ChangeCollector& changes)
{
    if (Boundary != wxString::npos)
        DecodeHeldPartOnItsOwn(changes, Boundary);
    changes.DecodeLine(Held);
    Held.clear();
}
