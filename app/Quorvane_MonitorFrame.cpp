#include "app/Quorvane_MonitorFrame.h"

#include "app/BuildStamp.h"
#include "app/GetIpAddress.h"
#include "app/ProductInfo.h"
#include "database/BitTextRenderer.h"

#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/socket.h>

const long Quorvane_MonitorFrame::ID_GRIDBITS = wxNewId();
const long Quorvane_MonitorFrame::ID_TEXTCTRLLOG = wxNewId();
const long Quorvane_MonitorFrame::ID_SPLITTERWINDOW1 = wxNewId();
const long Quorvane_MonitorFrame::ID_STATUSBAR1 = wxNewId();
const long Quorvane_MonitorFrame::ID_MENUQUIT = wxNewId();
const long Quorvane_MonitorFrame::ID_MENULSBRIGHT = wxNewId();
const long Quorvane_MonitorFrame::ID_MENULSBLEFT = wxNewId();
const long Quorvane_MonitorFrame::ID_MENUCONNECT = wxNewId();
const long Quorvane_MonitorFrame::ID_MENUDISCONNECT = wxNewId();
const long Quorvane_MonitorFrame::ID_MENUABOUT = wxNewId();
const long Quorvane_MonitorFrame::ID_TIMER1 = wxNewId();

// Every binding is made at run time by the constructor.
wxBEGIN_EVENT_TABLE(Quorvane_MonitorFrame, wxFrame)
wxEND_EVENT_TABLE()

// Every member gets its value once, in the step below that sets it: the bit order and the
// remembered connection texts just before the settings are opened, Settings when they are.
Quorvane_MonitorFrame::Quorvane_MonitorFrame(wxWindow* parent, wxWindowID /*id: the frame is always wxID_ANY*/)
{
    Create(parent, wxID_ANY, _("Quorvane Monitor"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE,
           "wxID_ANY");

    wxFlexGridSizer* const sizer = new wxFlexGridSizer(1, 1, 0, 0);
    sizer->AddGrowableCol(0);
    sizer->AddGrowableRow(0);

    SplitterWindow1 =
        new wxSplitterWindow(this, ID_SPLITTERWINDOW1, wxDefaultPosition, wxDefaultSize, wxSP_3D, "ID_SPLITTERWINDOW1");
    SplitterWindow1->SetMinSize(wxSize(30, 30));
    SplitterWindow1->SetSashGravity(0.5);

    GridBits = new wxGrid(SplitterWindow1, ID_GRIDBITS, wxDefaultPosition, wxDefaultSize, 0, "ID_GRIDBITS");
    GridBits->CreateGrid(1, 2);
    GridBits->EnableEditing(false);
    GridBits->EnableGridLines(true);
    GridBits->SetColLabelValue(0, _("In"));
    GridBits->SetColLabelValue(1, _("Out"));
    GridBits->SetRowLabelValue(0, _("Slave ID"));
    GridBits->SetDefaultCellFont(GridBits->GetFont());
    GridBits->SetDefaultCellTextColour(GridBits->GetForegroundColour());
    // Draws like the standard renderer; fits the columns to the bit texts far faster.
    BitCells = new BitTextRenderer();
    GridBits->RegisterDataType(wxGRID_VALUE_STRING, BitCells, new wxGridCellTextEditor());

    TextCtrlLog = new wxTextCtrl(SplitterWindow1, ID_TEXTCTRLLOG, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxTE_MULTILINE | wxTE_READONLY, wxDefaultValidator, "ID_TEXTCTRLLOG");
    Log = std::make_unique<LogPane>(TextCtrlLog);

    SplitterWindow1->SplitHorizontally(GridBits, TextCtrlLog);
    sizer->Add(SplitterWindow1, 1, wxALL | wxEXPAND | wxFIXED_MINSIZE, 0);
    SetSizer(sizer);

    BuildMenus();

    StatusBar1 = new wxStatusBar(this, ID_STATUSBAR1, 0, "ID_STATUSBAR1");
    const int fieldWidths[1] = {-1};
    const int fieldStyles[1] = {wxSB_NORMAL};
    StatusBar1->SetFieldsCount(1, fieldWidths);
    StatusBar1->SetStatusStyles(1, fieldStyles);
    SetStatusBar(StatusBar1);

    Timer1.SetOwner(this, ID_TIMER1);
    Timer1.Start(50, wxTIMER_CONTINUOUS);

    sizer->Fit(this);
    sizer->SetSizeHints(this);

    Connect(ID_MENUQUIT, wxEVT_MENU, wxCommandEventHandler(Quorvane_MonitorFrame::OnQuit));
    Connect(ID_MENULSBRIGHT, wxEVT_MENU, wxCommandEventHandler(Quorvane_MonitorFrame::OnLsbRight));
    Connect(ID_MENULSBLEFT, wxEVT_MENU, wxCommandEventHandler(Quorvane_MonitorFrame::OnLsbLeft));
    Connect(ID_MENUCONNECT, wxEVT_MENU, wxCommandEventHandler(Quorvane_MonitorFrame::OnConnect));
    Connect(ID_MENUDISCONNECT, wxEVT_MENU, wxCommandEventHandler(Quorvane_MonitorFrame::OnDisconnect));
    Connect(ID_MENUABOUT, wxEVT_MENU, wxCommandEventHandler(Quorvane_MonitorFrame::OnAbout));
    Connect(ID_TIMER1, wxEVT_TIMER, wxTimerEventHandler(Quorvane_MonitorFrame::OnTimer));
    // Closing while a link operation waits must not destroy the window under it.
    Connect(wxEVT_CLOSE_WINDOW, wxCloseEventHandler(Quorvane_MonitorFrame::OnClose));

    wxSocketBase::Initialize();

    LsbOnLeft = false;
    AddressText = DefaultDeviceAddress;
    PortText = DefaultDevicePort;

    RestoreGeometry();

    GridBits->SetColLabelSize(wxGRID_AUTOSIZE);
    GridBits->SetRowLabelSize(wxGRID_AUTOSIZE);
    GridBits->SetRowLabelAlignment(wxALIGN_LEFT, wxALIGN_CENTRE);

    // The maker's name is the build setting the About box shows.
    AppendLog(wxString(QuorvaneCompanyName) + " Quorvane Monitor\n");
    AppendLog("Compiled at ");
    AppendLog(BuildTime());
    AppendLog(" on ");
    AppendLog(BuildDate());
    AppendLog("\n");
#ifdef QUORVANE_LOG_PANE_PREFILLED
    // Measuring builds only: the pane starts holding the lines it keeps, change lines of the
    // full table's length, so that its cost when full shows from the first minute.
    wxString lines;
    for (size_t n = 0; n < LogPane::KeptLines; ++n)
        lines += wxString::Format("00:00:00: Prefilled Slave %d %s > 10100101\n", static_cast<int>(n % 50 + 1),
                                  n % 2 ? "out" : "in");
    AppendLog(lines);
#endif

    StatusBar1->SetStatusText("Disconnected", 0);
}

void Quorvane_MonitorFrame::BuildMenus()
{
    wxMenuBar* const menuBar = new wxMenuBar();

    wxMenu* const menuFile = new wxMenu();
    menuFile->Append(
        new wxMenuItem(menuFile, ID_MENUQUIT, _("Quit\tAlt-F4"), _("Quit the application"), wxITEM_NORMAL));
    menuBar->Append(menuFile, _("&File"));

    MenuView = new wxMenu();
    MenuItemLsbRight =
        new wxMenuItem(MenuView, ID_MENULSBRIGHT, _("LSB on right"), _("Order of binary display"), wxITEM_RADIO);
    MenuView->Append(MenuItemLsbRight);
    MenuItemLsbLeft =
        new wxMenuItem(MenuView, ID_MENULSBLEFT, _("LSB on left"), _("Order of binary display"), wxITEM_RADIO);
    MenuView->Append(MenuItemLsbLeft);
    menuBar->Append(MenuView, _("&View"));

    MenuConnection = new wxMenu();
    MenuConnection->Append(
        new wxMenuItem(MenuConnection, ID_MENUCONNECT, _("&Connect"), _("Connect to device"), wxITEM_NORMAL));
    MenuConnection->Append(new wxMenuItem(MenuConnection, ID_MENUDISCONNECT, _("&Disconnect"),
                                          _("Disconnect from device"), wxITEM_NORMAL));
    menuBar->Append(MenuConnection, _("&Connection"));

    wxMenu* const menuHelp = new wxMenu();
    menuHelp->Append(
        new wxMenuItem(menuHelp, ID_MENUABOUT, _("About\tF1"), _("Show info about this application"), wxITEM_NORMAL));
    menuBar->Append(menuHelp, _("Help"));

    SetMenuBar(menuBar);
}

Quorvane_MonitorFrame::~Quorvane_MonitorFrame()
{
    SaveGeometry();
    delete Settings;
    Settings = nullptr;
}

void Quorvane_MonitorFrame::AppendLog(const wxString& text)
{
    Log->Append(text);
}

void Quorvane_MonitorFrame::OnClose(wxCloseEvent& event)
{
    if (Protocol.IsBusy())
    {
        // A link operation is waiting further down the call stack: destroying the window
        // now would pull it from under that operation. Abandon the operation; the window
        // closes as soon as it has unwound.
        CloseRequested = true;
        wxString message;
        Protocol.Disconnect(message);
        if (event.CanVeto())
            event.Veto();
        return;
    }
    // No tick may start a link operation between now and the window's deletion.
    Timer1.Stop();
    event.Skip();
}

void Quorvane_MonitorFrame::CloseIfRequested()
{
    if (CloseRequested && !Protocol.IsBusy())
    {
        CloseRequested = false;
        Close(true);
    }
}
