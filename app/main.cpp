// Entry point of the monitor.
#include "app/Quorvane_MonitorApp.h"

#include <wx/debug.h>
#include <wx/log.h>

wxIMPLEMENT_APP_NO_MAIN(Quorvane_MonitorApp);

namespace
{
// The toolkit's release-build settings: no assertion dialogs, informational logging.
void UseReleaseSettings()
{
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
}
} // namespace

#if defined(__WXMSW__)
// A Windows GUI program starts here, with the instance handle and the show command that
// the toolkit's entry needs; the command line is not read.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand)
{
    UseReleaseSettings();
    return wxEntry(instance, previous, commandLine, showCommand);
}
#else
int main(int argc, char** argv)
{
    UseReleaseSettings();
    return wxEntry(argc, argv);
}
#endif
