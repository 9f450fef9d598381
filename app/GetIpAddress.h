#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

/// What the connect dialog offers before the operator has entered anything: the device's
/// address and TCP port as it leaves the factory.
constexpr char DefaultDeviceAddress[] = "192.168.1.1";
constexpr char DefaultDevicePort[] = "23";

/// The connect dialog: asks for the device's IP address and TCP port.
class GetIpAddress : public wxDialog
{
public:
    GetIpAddress(wxWindow* parent, wxWindowID id = -1, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);
    ~GetIpAddress() override;

    /// Shows Address and Port in the entries and runs the dialog modally.
    /// Returns 1 when the operator pressed OK, 0 otherwise.
    int Execute();

    static const long ID_STATICTEXT1;
    static const long ID_BUTTON1;
    static const long ID_TEXTCTRLIP;
    static const long ID_BUTTON2;
    static const long ID_STATICTEXT2;
    static const long ID_TEXTCTRLPORT;
    static const long ID_PANEL1;

    wxPanel* Panel1;
    wxButton* Button1;
    wxButton* Button2;
    wxStaticText* StaticText1;
    wxTextCtrl* TextCtrlPort;
    wxStaticText* StaticText2;
    wxTextCtrl* TextCtrlIP;

    wxString Address; ///< the address text going in and coming out
    wxString Port;    ///< the port text going in and coming out

private:
    void OnOkClick(wxCommandEvent& event);
    void OnCancelClick(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};
