#pragma once

#include "app/Quorvane_MonitorFrame.h"

#include <wx/grid.h>
#include <wx/modalhook.h>
#include <wx/splitter.h>
#include <wx/stopwatch.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <functional>
#include <string>
#include <vector>

/// Runs the event loop for the given time: timers tick, events are dispatched.
void Pump(int milliseconds);
/// Runs the event loop until the condition holds, at most timeoutMs. True if it came true.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs);

/// Runs an action once, from inside the event loop, as soon as a condition holds (checked
/// every 10 ms): how a test acts while the program waits inside a link operation, as an
/// operator would.
class WhenTrue : public wxTimer
{
public:
    WhenTrue(std::function<bool()> condition, std::function<void()> action);
    bool Done() const { return Ran; }
    void Notify() override;

private:
    std::function<bool()> Condition;
    std::function<void()> Action;
    bool Ran = false;
};

/// True once the log holds a line equal to text.
bool LogHasLine(wxWindow& frame, const std::string& text);

/// Points the settings store at a fresh empty folder: the toolkit keeps it in $HOME.
class ScratchHome
{
public:
    ScratchHome();
    ~ScratchHome();
    /// The settings file the main window reads and writes.
    std::string SettingsFile() const { return Folder + "/.Quorvane_Monitor"; }
    void WriteSettings(const std::string& text) const;
    std::string ReadSettings() const;

private:
    std::string Folder;
    std::string OldHome;
};

/// The real main window, with its private state reachable for the tests' setup.
class FrameUnderTest : public Quorvane_MonitorFrame
{
public:
    FrameUnderTest() : Quorvane_MonitorFrame(nullptr) {}

    CConfigProtocol& Link() { return Protocol; }
    DeviceConfig& Configuration() { return Config; }
    IoDatabase& Table() { return Database; }
    bool LsbIsOnLeft() const { return LsbOnLeft; }
    const wxString& RememberedAddress() const { return AddressText; }
    const wxString& RememberedPort() const { return PortText; }
};

/// Creates and shows the main window, and closes it (if still open) when it goes.
class OpenFrame
{
public:
    OpenFrame();
    ~OpenFrame();
    FrameUnderTest* operator->() const { return Frame; }
    FrameUnderTest& operator*() const { return *Frame; }

    /// Closes the window as the close box does and waits until it has been destroyed.
    /// Returns false if it is still there after timeoutMs.
    bool CloseAndWait(int timeoutMs = 5000);
    /// Waits until the window has been destroyed (closed some other way).
    bool WaitUntilGone(int timeoutMs = 5000);

private:
    FrameUnderTest* Frame;
    bool Destroyed = false;
};

// What the operator sees.
wxGrid& GridOf(wxWindow& frame);
wxTextCtrl& LogOf(wxWindow& frame);
/// The splitter between the grid and the log pane.
wxSplitterWindow& SplitterOf(wxWindow& frame);
/// The line of the log pane's text at the top of its view.
long TopShownLogLine(wxTextCtrl& log);
/// True when the log pane shows its last line of text: the toolkit finds that line, or the
/// empty line after its line end, between the top and the foot of the pane.
bool NewestLogLineShown(wxTextCtrl& log);
/// Which lines the log pane shows and where its scroll bar is, for a failure's message.
std::string ShownLogLines(wxTextCtrl& log);
wxString StatusOf(wxFrame& frame);
/// The lines of the log pane (without their line breaks), the last empty one left out.
std::vector<std::string> LogLines(wxWindow& frame);
/// Every cell's text, row by row: data in, then data out.
std::vector<std::string> Cells(wxWindow& frame);
/// The identifier of a menu item, found by its menu's title and its label as shown.
int MenuId(wxFrame& frame, const wxString& menu, const wxString& item);
/// Queues a menu command as if the operator chose it: it runs at the loop's next turn.
void ChooseMenu(wxFrame& frame, const wxString& menu, const wxString& item);
/// Chooses a radio item as a click does: the item takes the check mark from the others of
/// its group, then its command runs (before this returns).
void ChooseRadioItem(wxFrame& frame, const wxString& menu, const wxString& item);

class DialogDriver;

/// Chooses Connection > Connect, enters the texts and presses OK; returns once the dialog
/// has been answered (the connect attempt may still be running further down the stack).
void ConnectThroughDialog(wxFrame& frame, DialogDriver& dialogs, const wxString& address, const wxString& port);
/// The same for the device on 127.0.0.1 at the given port.
void ConnectThroughDialog(wxFrame& frame, DialogDriver& dialogs, uint16_t port);

/// The change lines of the log in order, each without its time stamp; fails the test for a
/// time stamp that is not hh:mm:ss.
std::vector<std::string> ChangeLines(wxWindow& frame);

/// Answers the modal dialogs the program opens, in order: the connect dialog is shown and
/// its entries filled and a button pressed; a message box is recorded and dismissed.
class DialogDriver : public wxModalDialogHook
{
public:
    struct ConnectAnswer
    {
        bool PressOk = true;
        wxString Address; ///< left as shown when empty and KeepTexts is set
        wxString Port;
        bool KeepTexts = false;
    };
    struct SeenConnectDialog
    {
        wxString AddressShown;
        wxString PortShown;
    };
    struct SeenMessageBox
    {
        wxString Caption;
        wxString Message;
        long Style = 0;
        bool WhileLinkBusy = false; ///< shown while a link operation was waiting
        wxMilliClock_t ShownAt = 0;
    };

    DialogDriver() { Register(); }
    ~DialogDriver() override { Unregister(); }

    void AnswerConnect(const ConnectAnswer& answer) { ConnectAnswers.push_back(answer); }
    /// Tells the driver which link to look at when it records a message box.
    void WatchLink(const CConfigProtocol* link) { Link = link; }

    std::vector<SeenConnectDialog> ConnectDialogs;
    std::vector<SeenMessageBox> MessageBoxes;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}

private:
    std::vector<ConnectAnswer> ConnectAnswers;
    const CConfigProtocol* Link = nullptr;
};
