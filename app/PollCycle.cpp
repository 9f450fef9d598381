// The poll cycle: every tick of the 50 ms timer asks the link for news and acts on it.
#include "app/Quorvane_MonitorFrame.h"

void Quorvane_MonitorFrame::OnTimer(wxTimerEvent& /*event*/)
{
    wxString message;
    switch (Protocol.Poll(message))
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

    case PollData:
        ProcessData(message);
        break;

    default:
        break;
    }
    CloseIfRequested();
}
