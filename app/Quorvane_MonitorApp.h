#pragma once

#include <wx/app.h>

/// The application object: creates and shows the main window.
class Quorvane_MonitorApp : public wxApp
{
public:
    bool OnInit() override;
};
