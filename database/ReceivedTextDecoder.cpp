#include "database/ReceivedTextDecoder.h"

#include "database/DataLines.h"
#include "database/TableSnapshot.h"
#include "database/UpdateList.h"

/// Gathers the changes of one call, report by report: each report holds the rows and
/// directions that changed since the one before, as one received text's changes would.
class ChangeCollector
{
public:
    ChangeCollector(IoDatabase& table, TableChanges& changes) : Table(table), Changes(changes), Before(table) {}

    /// Ends the current report.
    void EndReport()
    {
        if (!Decoded)
            return;
        const int rows = Table.RowsInUse();
        for (int k = 0; k < rows; ++k)
            for (const bool isOut : {false, true})
                if (Before.Changed(Table, k, isOut))
                {
                    Changes.Add(Table, k, isOut);
                    Before.Retake(Table, k, isOut);
                }
        Decoded = false;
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
    TableChanges& Changes;
    TableSnapshot Before;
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

void ReceivedTextDecoder::Receive(IoDatabase& table, const wxString& text, Clock::time_point receivedAt,
                                  TableChanges& changes)
{
    ChangeCollector collector(table, changes);
    if (Take(collector, text))
        LastReceived = receivedAt;
    collector.EndReport();
}

void ReceivedTextDecoder::ReceiveToEnd(IoDatabase& table, const wxString& text, TableChanges& changes)
{
    ChangeCollector collector(table, changes);
    Take(collector, text);
    DecodeHeld(collector);
    collector.EndReport();
}

bool ReceivedTextDecoder::HoldExpired(Clock::time_point now) const
{
    return !Held.empty() && now - LastReceived >= HoldTime;
}

void ReceivedTextDecoder::Release(IoDatabase& table, TableChanges& changes)
{
    if (Held.empty())
        return;
    ChangeCollector collector(table, changes);
    DecodeHeld(collector);
    collector.EndReport();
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
