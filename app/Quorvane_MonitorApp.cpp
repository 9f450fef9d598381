#include "app/Quorvane_MonitorApp.h"

#include "app/Quorvane_MonitorFrame.h"

#include <wx/image.h>

bool Quorvane_MonitorApp::OnInit()
{
    wxInitAllImageHandlers();
    Quorvane_MonitorFrame* frame = new Quorvane_MonitorFrame(nullptr);
    frame->Show();
    SetTopWindow(frame);
    return true;
}
