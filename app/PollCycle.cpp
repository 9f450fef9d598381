// The poll cycle: every tick of the 50 ms timer asks the link for news and acts on it.
#include "app/Quorvane_MonitorFrame.h"

#include "database/ChangeLog.h"
#include "database/LinkReading.h"

void Quorvane_MonitorFrame::OnTimer(wxTimerEvent& /*event*/)
{
    // A tick that arrives while a link operation waits (its waits keep the window's events
    // flowing) has nothing to do: the link is not its to poll, and the table is being read.
    // The log pane follows the operator on a timer of its own (see LogPane).
    if (Protocol.IsBusy())
        return;

    // Each text's change lines carry the time it was decoded.
    wxString changeLines;
    LinkReadingHooks hooks;
    hooks.Changed = [&](const TableChanges& changes, const ReadingTime& at)
    { changeLines += ChangeLines(Database, changes, LsbOnLeft, TimeOfDayText(at.Wall)); };
    wxString message;
    const PollResult result = ReadLinkForTick(Protocol, Decoder, Database, hooks, message);
    ShowChanges(changeLines);

    switch (result)
    {
    case PollConnected:
        AppendLog(message + "\n");
        StatusBar1->SetStatusText(message, 0);
        AppendLog("Fetching configuration...\n");
        if (!ReadConfigurationAndBuild(Protocol, Decoder, Config, message,
                                       [this]
                                       {
                                           AppendLog("Configuration read\n");
                                           BuildDatabase();
                                       }))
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

// Nothing is painted before the tick ends, so the change lines of a whole run are appended
// at once and the grid is redrawn once.
void Quorvane_MonitorFrame::ShowChanges(const wxString& changeLines)
{
    if (changeLines.empty())
        return;
    AppendLog(changeLines);
    RefreshGrid();
}
