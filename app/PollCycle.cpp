// The poll cycle: every tick of the 50 ms timer asks the link for news and acts on it.
#include "app/Quorvane_MonitorFrame.h"

#include <wx/stopwatch.h>

namespace
{
/// Longest a tick goes on reading text that is already waiting, so that a device sending
/// faster than one read per tick is kept up with while the window stays responsive.
constexpr long DataBudgetMs = 20;
} // namespace

void Quorvane_MonitorFrame::OnTimer(wxTimerEvent& /*event*/)
{
    wxString message;
    wxString changeLines;
    PollResult result = Protocol.Poll(message);
    if (result == PollData)
        result = ReceiveWaitingText(message, changeLines);

    // A line the device left unterminated is decoded once it is clear that no rest is
    // coming: after the hold time, or when the link goes down (before that is logged).
    if (result == PollDisconnected || Decoder.HoldExpired(ReceivedTextDecoder::Clock::now()))
        changeLines += Decoder.Release(Database, LsbOnLeft, wxDateTime::Now());
    ShowChanges(changeLines);

    switch (result)
    {
    case PollConnected:
        // Text from before this connection belongs to no table the fetch will build.
        Decoder.Drop();
        AppendLog(message + "\n");
        StatusBar1->SetStatusText(message, 0);
        AppendLog("Fetching configuration...\n");
        if (Protocol.ReadConfig(Config, message))
        {
            AppendLog("Configuration read\n");
            BuildDatabase();
        }
        else
        {
            AppendLog(message + "\n");
            wxCommandEvent closeLink;
            OnDisconnect(closeLink);
        }
        break;

    case PollDisconnected:
        AppendLog(message + "\n");
        StatusBar1->SetStatusText(message, 0);
        GridBits->ClearGrid();
        break;

    default: break;
    }
    CloseIfRequested();
}

// Decodes the received text, then goes on with the following poll steps while they find
// more text waiting, within the tick's budget. Each text is decoded as it arrives, with its
// own time stamp, and its change lines are added to changeLines. Returns the result of the
// step that ended the run (a link edge still to be reported, or idle) with its text in
// message.
PollResult Quorvane_MonitorFrame::ReceiveWaitingText(wxString& message, wxString& changeLines)
{
    const wxMilliClock_t end = wxGetLocalTimeMillis() + DataBudgetMs;
    PollResult result = PollData;
    while (result == PollData)
    {
        changeLines +=
            Decoder.Receive(Database, message, LsbOnLeft, wxDateTime::Now(), ReceivedTextDecoder::Clock::now());
        message.clear();
        result = wxGetLocalTimeMillis() < end ? Protocol.Poll(message) : PollIdle;
    }
    return result;
}

// Nothing is painted before the tick ends, so the change lines of a whole run are appended
// at once and the grid is redrawn once.
void Quorvane_MonitorFrame::ShowChanges(const wxString& changeLines)
{
    if (changeLines.empty())
        return;
    AppendLog(changeLines);
    RefreshGrid();
}
