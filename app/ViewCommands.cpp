// Help > About, File > Quit and the two View commands.
#include "app/Quorvane_MonitorFrame.h"

#include "app/AboutText.h"

#include <wx/intl.h>
#include <wx/msgdlg.h>

void Quorvane_MonitorFrame::OnAbout(wxCommandEvent& /*event*/)
{
    wxMessageBox(AboutText(), _("Welcome to..."), wxOK | wxCENTRE);
}

void Quorvane_MonitorFrame::OnQuit(wxCommandEvent& /*event*/)
{
    Close(false);
}

void Quorvane_MonitorFrame::OnLsbRight(wxCommandEvent& /*event*/)
{
    LsbOnLeft = false;
    RefreshGrid();
}

void Quorvane_MonitorFrame::OnLsbLeft(wxCommandEvent& /*event*/)
{
    LsbOnLeft = true;
    RefreshGrid();
}
