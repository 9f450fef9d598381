// Entry point of the monitor.
#include "app/Quorvane_MonitorApp.h"

#include <wx/debug.h>
#include <wx/log.h>

wxIMPLEMENT_APP_NO_MAIN(Quorvane_MonitorApp);

int main(int argc, char** argv)
{
    // The toolkit's release-build settings: no assertion dialogs, informational logging.
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    return wxEntry(argc, argv);
}
