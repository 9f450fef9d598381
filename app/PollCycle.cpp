// The poll cycle: every tick of the 50 ms timer asks the link for news and acts on it.
#include "app/Quorvane_MonitorFrame.h"

#include "app/LinkTick.h"

void Quorvane_MonitorFrame::OnTimer(wxTimerEvent& /*event*/)
{
    // A tick that arrives while a link operation waits (its waits keep the window's events
    // flowing) has nothing to do: the link is not its to poll, and the table is being read.
    if (Protocol.IsBusy())
        return;

    TickReading reading = ReadLinkForTick(Protocol, Decoder, Database, LsbOnLeft);
    ShowChanges(reading.ChangeLines);

    wxString& message = reading.Message;
    switch (reading.Result)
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

// Nothing is painted before the tick ends, so the change lines of a whole run are appended
// at once and the grid is redrawn once.
void Quorvane_MonitorFrame::ShowChanges(const wxString& changeLines)
{
    if (changeLines.empty())
        return;
    AppendLog(changeLines);
    RefreshGrid();
}
