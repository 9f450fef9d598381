#pragma once

#include "app/LogPane.h"
#include "database/BitTextRenderer.h"
#include "database/IoDatabase.h"
#include "database/ReceivedTextDecoder.h"
#include "link/CConfigProtocol.h"
#include "link/DeviceConfig.h"

#include <wx/config.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <memory>

/// The main window: owns the device link, the configuration, the I/O table and the widgets
/// that show them, and drives everything from its 50 ms poll timer.
class Quorvane_MonitorFrame : public wxFrame
{
public:
    Quorvane_MonitorFrame(wxWindow* parent, wxWindowID id = -1);
    ~Quorvane_MonitorFrame() override;

    // Window and command identifiers.
    static const long ID_GRIDBITS;
    static const long ID_TEXTCTRLLOG;
    static const long ID_SPLITTERWINDOW1;
    static const long ID_STATUSBAR1;
    static const long ID_MENUQUIT;
    static const long ID_MENULSBRIGHT;
    static const long ID_MENULSBLEFT;
    static const long ID_MENUCONNECT;
    static const long ID_MENUDISCONNECT;
    static const long ID_MENUABOUT;
    static const long ID_TIMER1;

    // Handlers.
    void OnQuit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnConnect(wxCommandEvent& event);
    void OnDisconnect(wxCommandEvent& event);
    void OnLsbRight(wxCommandEvent& event);
    void OnLsbLeft(wxCommandEvent& event);
    void OnTimer(wxTimerEvent& event);

    // The I/O table and its display.
    void BuildDatabase();
    void RefreshGrid();
    bool FormatRowBits(int row, bool isOut, wxString& text);
    void ProcessData(const wxString& text);
    void ApplyDataUpdates(const wxString& updateList);

protected:
    wxGrid* GridBits;
    wxMenu* MenuConnection;
    wxMenu* MenuView;
    wxMenuItem* MenuItemLsbLeft;
    wxMenuItem* MenuItemLsbRight;
    wxSplitterWindow* SplitterWindow1;
    wxStatusBar* StatusBar1;
    wxTextCtrl* TextCtrlLog;
    wxTimer Timer1;
    wxConfig* Settings;
    CConfigProtocol Protocol;
    DeviceConfig Config;
    IoDatabase Database;
    bool LsbOnLeft;
    wxString PortText;
    wxString AddressText;

private:
    void BuildMenus();
    void RestoreGeometry();
    void SaveGeometry();
    /// Every text the log pane gets goes through here: appended at its end, the pane
    /// keeping its newest lines (see LogPane).
    void AppendLog(const wxString& text);
    void OnClose(wxCloseEvent& event);
    void CloseIfRequested();
    void ShowChanges(const wxString& changeLines);

    /// The window was asked to close while a link operation waited: it closes once the
    /// operation has unwound.
    bool CloseRequested = false;
    /// Joins the device's text across reads and decodes it into Database.
    ReceivedTextDecoder Decoder;
    /// What is appended to TextCtrlLog, bounded by lines.
    std::unique_ptr<LogPane> Log;
    /// The grid's renderer of bit cells (the grid owns it): it tells which texts take the
    /// same size.
    BitTextRenderer* BitCells = nullptr;
    /// The columns have been fitted to the cells since the grid's rows were last made.
    bool ColumnsFitted = false;

    wxDECLARE_EVENT_TABLE();
};
