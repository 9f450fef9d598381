// The main window's table methods: thin wrappers over the GUI-free table logic that write
// to the bit grid and the log pane.
#include "app/Quorvane_MonitorFrame.h"

void Quorvane_MonitorFrame::BuildDatabase()
{
}

void Quorvane_MonitorFrame::RefreshGrid()
{
}

bool Quorvane_MonitorFrame::FormatRowBits(int /*row*/, bool /*isOut*/, wxString& /*text*/)
{
    return false;
}

void Quorvane_MonitorFrame::ProcessData(const wxString& /*text*/)
{
}

void Quorvane_MonitorFrame::ApplyDataUpdates(const wxString& /*updateList*/)
{
}
