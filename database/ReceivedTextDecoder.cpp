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
        if (!Decoded)
            return;
        Lines += ChangeReport(Table, Before, LsbOnLeft, TimeText);
        Before = TableSnapshot(Table);
        Decoded = false;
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
        {
            ApplyUpdateList(Table, updateList);
            Decoded = true;
        }
    }

private:
    IoDatabase& Table;
    const bool LsbOnLeft;
    const wxString TimeText;
    TableSnapshot Before;
    wxString Lines;
    /// A data line has been decoded since the current report began.
    bool Decoded = false;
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
    Forget();
}

// Takes the characters of one received text in order. A NUL ends the text before it, and
// so its last line: what follows is read as the text after it, its changes reported apart.
// Returns true if the text held anything but NUL characters.
bool ReceivedTextDecoder::Take(ChangeCollector& changes, const wxString& text)
{
    bool added = false;
    bool afterNul = false;
    for (const wxChar ch : text)
    {
        if (ch == 0)
        {
            if (!afterNul)
            {
                DecodeHeld(changes);
                changes.EndReport();
            }
            afterNul = true;
            continue;
        }
        added = true;
        afterNul = false;
        Append(changes, ch);
    }
    return added;
}

void ReceivedTextDecoder::Append(ChangeCollector& changes, wxChar ch)
{
    // One read's worth without a line end is decoded as it stands, as a read of its own; a
    // keyword that may be beginning at its end is kept for the line it may begin.
    if (Held.length() == MaxLineLength)
        DecodeHeldPartOnItsOwn(changes, KeywordStart != wxString::npos ? KeywordStart : Held.length());

    Held += ch;
    if (IsLineEnd(ch))
    {
        changes.DecodeLine(Held);
        Forget();
        return;
    }
    if (ContentStart == wxString::npos && !IsBlank(ch))
        ContentStart = Held.length() - 1;
    FollowKeyword(changes);
}

// Called for each character added to the held line: a keyword that this character
// completes behind the line's content begins a new message.
void ReceivedTextDecoder::FollowKeyword(ChangeCollector& changes)
{
    const size_t last = Held.length() - 1;
    if (KeywordStart != wxString::npos)
    {
        switch (KeywordAt(Held, KeywordStart))
        {
        case MessageStart::Whole: DecodeHeldPartOnItsOwn(changes, KeywordStart); return;
        case MessageStart::Partial: return;
        case MessageStart::None: KeywordStart = wxString::npos; break;
        }
    }
    // Only the first letter of a keyword may begin one: no keyword holds it again, so no
    // other keyword can have begun inside the one followed until now.
    if (Held[last] == KeywordInitial && ContentStart < last)
        KeywordStart = last;
}

// Decodes the first `end` characters of the held line on their own, as a report of their
// own, and keeps the rest as the start of a new line.
void ReceivedTextDecoder::DecodeHeldPartOnItsOwn(ChangeCollector& changes, size_t end)
{
    changes.EndReport();
    changes.DecodeLine(Held.Left(end));
    changes.EndReport();
    Held.erase(0, end);
    KeywordStart = wxString::npos;
    ContentStart = wxString::npos;
    for (size_t i = 0; i < Held.length() && ContentStart == wxString::npos; ++i)
        if (!IsBlank(Held[i]))
            ContentStart = i;
}

// Decodes the held line whole, as the end of a text ends its last line: a keyword still
// undecided at its end is data.
void ReceivedTextDecoder::DecodeHeld(ChangeCollector& changes)
{
    changes.DecodeLine(Held);
    Forget();
}

void ReceivedTextDecoder::Forget()
{
    Held.clear();
    ContentStart = wxString::npos;
    KeywordStart = wxString::npos;
}
