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
    PollResult result = Protocol.Poll(message);
    if (result == PollData)
        result = ProcessWaitingData(message);

    switch (result)
    {
    case PollConnected:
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

    default:
        break;
    }
    CloseIfRequested();
}

// Decodes the received text, then goes on with the following poll steps while they find
// more text waiting, within the tick's budget. Every text is still decoded on its own, as
// received, with its own time stamp; only the appending of the change lines and the grid's
// redraw are done once for the whole run, since nothing is painted before the tick ends.
// Returns the result of the step that ended the run (a link edge still to be reported, or
// idle) with its text in message.
PollResult Quorvane_MonitorFrame::ProcessWaitingData(wxString& message)
{
    const wxMilliClock_t end = wxGetLocalTimeMillis() + DataBudgetMs;
    PollResult result = PollData;

    BatchingReceivedText = true;
    while (result == PollData)
    {
        ProcessData(message);
        message.clear();
        result = wxGetLocalTimeMillis() < end ? Protocol.Poll(message) : PollIdle;
    }
    BatchingReceivedText = false;

    if (!PendingChangeLines.empty())
    {
        TextCtrlLog->AppendText(PendingChangeLines);
        PendingChangeLines.clear();
    }
    if (GridRedrawPending)
        RefreshGrid();
    return result;
}
