// Restoring and saving the main window's position, size and sash position.
#include "app/Quorvane_MonitorFrame.h"

#include "app/WindowPlacement.h"

#include <wx/gdicmn.h>

namespace
{
const char KeyX[] = "WindowPosition_X";
const char KeyY[] = "WindowPosition_Y";
const char KeyWidth[] = "WindowPosition_Width";
const char KeyHeight[] = "WindowPosition_Height";
const char KeySplitter[] = "WindowPosition_Splitter";

// The current user's store, falling back to the machine-wide one for a missing value;
// writes go to the user's store. The registry reads the user's key under any style; the
// file-based store of other platforms needs the local file asked for explicitly.
constexpr long SettingsStyle =
#if defined(__WINDOWS__)
    wxCONFIG_USE_GLOBAL_FILE;
#else
    wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE;
#endif
} // namespace

void Quorvane_MonitorFrame::RestoreGeometry()
{
    Settings = new wxConfig("Quorvane_Monitor", wxEmptyString, wxEmptyString, wxEmptyString, SettingsStyle);

    ScreenRect stored;
    stored.X = Settings->ReadLong(KeyX, 10);
    stored.Y = Settings->ReadLong(KeyY, 10);
    stored.Width = Settings->ReadLong(KeyWidth, 500);
    stored.Height = Settings->ReadLong(KeyHeight, 300);

    int left = 0, top = 0, areaWidth = 0, areaHeight = 0;
    wxClientDisplayRect(&left, &top, &areaWidth, &areaHeight);
    const ScreenRect placed = PlaceOnWorkArea(stored, ScreenRect{left, top, areaWidth, areaHeight});
    SetSize(placed.X, placed.Y, placed.Width, placed.Height, wxSIZE_AUTO);

    SplitterWindow1->SetSashPosition(Settings->ReadLong(KeySplitter, -1), true);
}

void Quorvane_MonitorFrame::SaveGeometry()
{
    const wxPoint position = GetPosition();
    const wxSize size = GetSize();
    Settings->Write(KeyX, static_cast<long>(position.x));
    Settings->Write(KeyY, static_cast<long>(position.y));
    Settings->Write(KeyWidth, static_cast<long>(size.GetWidth()));
    Settings->Write(KeyHeight, static_cast<long>(size.GetHeight()));
    Settings->Write(KeySplitter, static_cast<long>(SplitterWindow1->GetSashPosition()));
}
