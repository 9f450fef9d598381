/*
 * Builds and runs a modal dialog that carries an address and a port between its caller and two
 * text entries. The constructor lays out the controls and fills Address and Port with defaults,
 * which the caller may replace before Execute() copies them into the entries. OK copies the
 * entries back and ends the dialog with 1; Cancel ends it with 0 and leaves both members alone.
 */
#include "app/GetIpAddress.h"

#include <wx/intl.h>
#include <wx/sizer.h>

const long GetIpAddress::ID_STATICTEXT1 = wxNewId();
const long GetIpAddress::ID_BUTTON1 = wxNewId();
const long GetIpAddress::ID_TEXTCTRLIP = wxNewId();
const long GetIpAddress::ID_BUTTON2 = wxNewId();
const long GetIpAddress::ID_STATICTEXT2 = wxNewId();
const long GetIpAddress::ID_TEXTCTRLPORT = wxNewId();
const long GetIpAddress::ID_PANEL1 = wxNewId();

// The two button bindings are made at run time by the constructor.
wxBEGIN_EVENT_TABLE(GetIpAddress, wxDialog)
wxEND_EVENT_TABLE()

namespace
{
/// A dotted IPv4 address is at most 15 characters long.
constexpr unsigned long MaxAddressLength = 15;
} // namespace

// The id, position and size passed in have no effect; the dialog takes wxID_ANY and default
// placement.
GetIpAddress::GetIpAddress(wxWindow* parent, wxWindowID /*id*/, const wxPoint& /*pos*/, const wxSize& /*size*/)
{
    Create(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "wxID_ANY");
    SetClientSize(wxSize(210, 139));

    Panel1 = new wxPanel(this, ID_PANEL1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    wxFlexGridSizer* const sizer = new wxFlexGridSizer(4, 2, 0, 0);
    sizer->AddGrowableCol(0);
    for (int row = 0; row < 4; ++row)
        sizer->AddGrowableRow(row);

    const int left = wxALL | wxALIGN_CENTER_VERTICAL;
    const int right = wxALL | wxALIGN_CENTER;

    StaticText1 = new wxStaticText(Panel1, ID_STATICTEXT1, _("IP Address"), wxDefaultPosition, wxDefaultSize, 0,
                                   "ID_STATICTEXT1");
    sizer->Add(StaticText1, 1, left, 5);
    Button1 = new wxButton(Panel1, ID_BUTTON1, _("OK"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                           "ID_BUTTON1");
    sizer->Add(Button1, 1, right, 5);

    TextCtrlIP = new wxTextCtrl(Panel1, ID_TEXTCTRLIP, wxGetTranslation(DefaultDeviceAddress), wxDefaultPosition,
                                wxSize(106, 25), 0, wxDefaultValidator, "ID_TEXTCTRLIP");
    TextCtrlIP->SetMaxLength(MaxAddressLength);
    sizer->Add(TextCtrlIP, 1, left, 5);
    Button2 = new wxButton(Panel1, ID_BUTTON2, _("Cancel"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                           "ID_BUTTON2");
    sizer->Add(Button2, 1, right, 5);

    StaticText2 =
        new wxStaticText(Panel1, ID_STATICTEXT2, _("Port"), wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT2");
    sizer->Add(StaticText2, 1, left, 5);
    // An empty cell beside the label, so that the port entry starts the fourth row.
    sizer->Add(-1, -1, 1, right, 5);

    TextCtrlPort = new wxTextCtrl(Panel1, ID_TEXTCTRLPORT, wxGetTranslation(DefaultDevicePort), wxDefaultPosition,
                                  wxDefaultSize, 0, wxDefaultValidator, "ID_TEXTCTRLPORT");
    sizer->Add(TextCtrlPort, 1, left, 5);
    sizer->Add(-1, -1, 1, right, 5);

    Panel1->SetSizer(sizer);
    sizer->Fit(Panel1);
    // Gives the panel the minimum size that GetMinSize() returns below.
    sizer->SetSizeHints(Panel1);
    // Themes with taller controls than 210 by 139 pixels allow would cut the port entry off:
    // grow the dialog just enough to show every control.
    wxSize client = GetClientSize();
    // IncTo() raises each dimension separately: 210 by 139 against a minimum of 180 by 160 gives
    // 210 by 160.
    client.IncTo(Panel1->GetMinSize());
    SetClientSize(client);

    // The ids are not wxID_OK and wxID_CANCEL, so the toolkit's standard button handling does not
    // apply and these handlers must end the dialog.
    Connect(ID_BUTTON1, wxEVT_BUTTON, wxCommandEventHandler(GetIpAddress::OnOkClick));
    Connect(ID_BUTTON2, wxEVT_BUTTON, wxCommandEventHandler(GetIpAddress::OnCancelClick));

    Address = DefaultDeviceAddress;
    Port = DefaultDevicePort;
}

GetIpAddress::~GetIpAddress() = default;

int GetIpAddress::Execute()
{
    TextCtrlIP->SetValue(Address);
    TextCtrlPort->SetValue(Port);
    // Only the code from OnOkClick() counts as OK; closing the dialog by its title bar ends it
    // with another code and so gives 0.
    return ShowModal() == 1 ? 1 : 0;
}

// Hands both texts back as typed, even when empty; they are not checked here.
void GetIpAddress::OnOkClick(wxCommandEvent& /*event*/)
{
    Address = TextCtrlIP->GetValue();
    Port = TextCtrlPort->GetValue();
    EndModal(1);
}

void GetIpAddress::OnCancelClick(wxCommandEvent& /*event*/)
{
    EndModal(0);
}
