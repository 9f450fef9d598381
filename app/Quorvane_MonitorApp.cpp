#include "app/Quorvane_MonitorApp.h"

#include "app/Quorvane_MonitorFrame.h"

#include <wx/icon.h>
#include <wx/image.h>

bool Quorvane_MonitorApp::OnInit()
{
    wxInitAllImageHandlers();
    Quorvane_MonitorFrame* frame = new Quorvane_MonitorFrame(nullptr);
#if defined(__WXMSW__)
    // The program's own icon resource, for the title bar and the task bar; on other
    // desktops the desktop entry names the icon.
    frame->SetIcon(wxIcon("appicon"));
#endif
    frame->Show();
    SetTopWindow(frame);
    return true;
}
