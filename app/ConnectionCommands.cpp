// Connection > Connect and Connection > Disconnect.
#include "app/Quorvane_MonitorFrame.h"

#include "app/GetIpAddress.h"
#include "app/PortText.h"
#include "database/ChangeLog.h"

void Quorvane_MonitorFrame::OnConnect(wxCommandEvent& /*event*/)
{
    // Chosen while a connect or a configuration fetch waits: starting another link
    // operation inside it would corrupt both.
    if (Protocol.IsBusy())
    {
        AppendLog(wxString(LinkBusyText) + "\n");
        return;
    }

    GetIpAddress dialog(this, -1, wxDefaultPosition, wxDefaultSize);
    dialog.Address = AddressText;
    dialog.Port = PortText;
    if (dialog.Execute() == 0)
        return;

    // Remembered before the attempt, so a failed attempt's texts are offered again.
    AddressText = dialog.Address;
    PortText = dialog.Port;

    uint16_t port = 0;
    if (!ParsePortText(PortText, port))
    {
        AppendLog("Invalid port: " + PortText + "\n");
        return;
    }

    // A line held from the current device is decoded now: the new connection's first text
    // must never be joined to it.
    TableChanges released;
    Decoder.Release(Database, released);
    ShowChanges(ChangeLines(Database, released, LsbOnLeft, TimeOfDayText(wxDateTime::Now())));

    wxString message;
    if (!Protocol.ConnectTo(AddressText.wc_str(), port, message))
        AppendLog(message + "\n");
    CloseIfRequested();
}

void Quorvane_MonitorFrame::OnDisconnect(wxCommandEvent& /*event*/)
{
    wxString message;
    if (!Protocol.Disconnect(message))
        AppendLog(message + "\n");
}
