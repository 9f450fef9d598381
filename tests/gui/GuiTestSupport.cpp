/*
 * Drives the real main window from inside the running event loop and reads back what it shows. The
 * waits go through Pump or PumpUntil, which dispatch events on the active loop, so one must
 * already be running. ChooseMenu only queues its command; the handler runs when a later wait
 * dispatches it, and a dialog it opens passes through DialogDriver::Enter. A ScratchHome has to be
 * made before the OpenFrame and outlive it, as the window saves settings when it closes.
 */
#include "GuiTestSupport.h"

#include "app/GetIpAddress.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/regex.h>
#include <wx/stopwatch.h>
#include <wx/tokenzr.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

void Pump(int milliseconds)
{
    const wxMilliClock_t end = wxGetLocalTimeMillis() + milliseconds;
    for (;;)
    {
        // DispatchTimeout can return after a single event, so the time left is worked out again
        // each round: an event 30 ms into Pump(50) leaves a wait of 20 ms.
        const long left = wxMilliClockToLong(end - wxGetLocalTimeMillis());
        if (left <= 0)
            break;
        wxEventLoopBase::GetActive()->DispatchTimeout(left);
    }
}

bool PumpUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const wxMilliClock_t end = wxGetLocalTimeMillis() + timeoutMs;
    while (!condition())
    {
        if (wxGetLocalTimeMillis() >= end)
            return false;
        // Short slices notice a condition that changes without an event reaching this loop, such
        // as one set by another thread.
        wxEventLoopBase::GetActive()->DispatchTimeout(10);
    }
    return true;
}

WhenTrue::WhenTrue(std::function<bool()> condition, std::function<void()> action)
    : Condition(std::move(condition)), Action(std::move(action))
{
    Start(10);
}

void WhenTrue::Notify()
{
    if (Ran || !Condition())
        return;
    // Set before the action, which may run a nested event loop: a tick arriving there would
    // otherwise run it a second time.
    Ran = true;
    Stop();
    Action();
}

bool LogHasLine(wxWindow& frame, const std::string& text)
{
    for (const std::string& line : LogLines(frame))
        if (line == text)
            return true;
    return false;
}

ScratchHome::ScratchHome()
{
    char pattern[] = "/tmp/quorvane-home-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("cannot make a scratch home folder");
    Folder = pattern;
    const char* home = std::getenv("HOME");
    OldHome = home ? home : "";
    setenv("HOME", Folder.c_str(), 1);
}

ScratchHome::~ScratchHome()
{
    // The file goes first because remove deletes a folder only when it is empty.
    std::remove(SettingsFile().c_str());
    std::remove(Folder.c_str());
    setenv("HOME", OldHome.c_str(), 1);
}

void ScratchHome::WriteSettings(const std::string& text) const
{
    std::ofstream(SettingsFile()) << text;
}

std::string ScratchHome::ReadSettings() const
{
    // A file that does not exist reads as an empty string.
    std::ifstream file(SettingsFile());
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

OpenFrame::OpenFrame() : Frame(new FrameUnderTest())
{
    Frame->Bind(wxEVT_DESTROY,
                [this](wxWindowDestroyEvent& event)
                {
                    // Destroy events of child windows travel up to the frame too; only its own
                    // means that the window is gone.
                    if (event.GetEventObject() == Frame)
                        Destroyed = true;
                    event.Skip();
                });
    Frame->Show();
    Pump(50);
}

OpenFrame::~OpenFrame()
{
    if (Frame)
    {
        EXPECT_TRUE(CloseAndWait()) << "the main window did not close";
    }
}

bool OpenFrame::CloseAndWait(int timeoutMs)
{
    if (!Frame)
        return true;
    Frame->Close();
    return WaitUntilGone(timeoutMs);
}

bool OpenFrame::WaitUntilGone(int timeoutMs)
{
    const bool gone = PumpUntil(
        [this]
        {
            wxTheApp->ProcessIdle(); // deletes the windows scheduled for destruction
            return Destroyed;
        },
        timeoutMs);
    if (gone)
        Frame = nullptr;
    return gone;
}

wxGrid& GridOf(wxWindow& frame)
{
    return *wxStaticCast(wxWindow::FindWindowByName("ID_GRIDBITS", &frame), wxGrid);
}

wxTextCtrl& LogOf(wxWindow& frame)
{
    return *wxStaticCast(wxWindow::FindWindowByName("ID_TEXTCTRLLOG", &frame), wxTextCtrl);
}

wxSplitterWindow& SplitterOf(wxWindow& frame)
{
    return *wxStaticCast(wxWindow::FindWindowByName("ID_SPLITTERWINDOW1", &frame), wxSplitterWindow);
}

namespace
{
/// The line of the pane's text that the toolkit has at a height of its text area.
long LogLineAt(wxTextCtrl& log, int y)
{
    wxTextCoord column = 0;
    wxTextCoord line = -1;
    log.HitTest(wxPoint(2, y), &column, &line);
    return line;
}
} // namespace

long TopShownLogLine(wxTextCtrl& log)
{
    return LogLineAt(log, 2);
}

bool NewestLogLineShown(wxTextCtrl& log)
{
    const long newest = log.GetNumberOfLines() - 2; // the last line of text, before the empty one
    return TopShownLogLine(log) <= newest && LogLineAt(log, log.GetClientSize().y - 3) >= newest;
}

std::string ShownLogLines(wxTextCtrl& log)
{
    return std::to_string(TopShownLogLine(log)) + " to " + std::to_string(LogLineAt(log, log.GetClientSize().y - 3)) +
           " of " + std::to_string(log.GetNumberOfLines()) + " (scroll bar at " +
           std::to_string(log.GetScrollPos(wxVERTICAL)) + " + " + std::to_string(log.GetScrollThumb(wxVERTICAL)) +
           " of " + std::to_string(log.GetScrollRange(wxVERTICAL)) + ")";
}

wxString StatusOf(wxFrame& frame)
{
    return frame.GetStatusBar()->GetStatusText(0);
}

std::vector<std::string> Cells(wxWindow& frame)
{
    wxGrid& grid = GridOf(frame);
    std::vector<std::string> cells;
    for (int row = 0; row < grid.GetNumberRows(); ++row)
        for (int col = 0; col < 2; ++col)
            cells.push_back(grid.GetCellValue(row, col).utf8_string());
    return cells;
}

std::vector<std::string> LogLines(wxWindow& frame)
{
    std::vector<std::string> lines;
    const wxString text = LogOf(frame).GetValue();
    for (const wxString& line : wxStringTokenize(text, "\n", wxTOKEN_RET_EMPTY_ALL))
        lines.push_back(line.utf8_string());
    // Text ending in a line break yields one empty token after it. Just that one goes, so "a\n\n"
    // still gives "a" and a blank line.
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

int MenuId(wxFrame& frame, const wxString& menu, const wxString& item)
{
    return frame.GetMenuBar()->FindMenuItem(menu, item);
}

void ChooseMenu(wxFrame& frame, const wxString& menu, const wxString& item)
{
    const int id = MenuId(frame, menu, item);
    EXPECT_NE(wxNOT_FOUND, id) << menu << " > " << item;
    // The queue takes ownership of the event. Queuing lets a WhenTrue action return before the
    // command runs.
    wxQueueEvent(&frame, new wxCommandEvent(wxEVT_MENU, id));
}

void ChooseRadioItem(wxFrame& frame, const wxString& menu, const wxString& item)
{
    const int id = MenuId(frame, menu, item);
    wxMenuItem* const found = frame.GetMenuBar()->FindItem(id);
    ASSERT_NE(nullptr, found) << menu << " > " << item;
    ASSERT_TRUE(found->IsRadio());
    // Check moves the mark without sending a command, and comes first so that a handler asking
    // which item is checked sees the new choice.
    found->Check(true);
    wxCommandEvent command(wxEVT_MENU, id);
    command.SetInt(1);
    command.SetEventObject(&frame);
    frame.ProcessWindowEvent(command);
}

void ConnectThroughDialog(wxFrame& frame, DialogDriver& dialogs, const wxString& address, const wxString& port)
{
    // Counted beforehand so that dialogs from earlier connects do not satisfy the wait: with one
    // already seen, it needs a second.
    const size_t shown = dialogs.ConnectDialogs.size();
    dialogs.AnswerConnect({true, address, port, false});
    ChooseMenu(frame, "Connection", "Connect");
    EXPECT_TRUE(PumpUntil([&] { return dialogs.ConnectDialogs.size() > shown; }, 5000)) << "no connect dialog";
}

void ConnectThroughDialog(wxFrame& frame, DialogDriver& dialogs, uint16_t port)
{
    ConnectThroughDialog(frame, dialogs, "127.0.0.1", wxString::Format("%d", port));
}

std::vector<std::string> ChangeLines(wxWindow& frame)
{
    std::vector<std::string> changes;
    // Checks digits rather than real times, so 29:00:00 passes. Group 1 turns "12:34:56: X 5 in >
    // 00000101" into "X 5 in > 00000101".
    wxRegEx stamped("^[0-2][0-9]:[0-5][0-9]:[0-5][0-9]: (.*)$");
    for (const std::string& line : LogLines(frame))
        if (line.find(" > ") != std::string::npos)
        {
            EXPECT_TRUE(stamped.Matches(line)) << line;
            changes.push_back(stamped.GetMatch(line, 1).utf8_string());
        }
    return changes;
}

// Called by the toolkit before a modal dialog is shown: wxID_NONE lets it appear, and another
// value becomes ShowModal's result with nothing shown. A dialog of neither kind below appears
// unanswered.
int DialogDriver::Enter(wxDialog* dialog)
{
    if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
    {
        MessageBoxes.push_back({box->GetCaption(), box->GetMessage(), box->GetMessageDialogStyle(),
                                Link && Link->IsBusy(), wxGetLocalTimeMillis()});
        return wxID_OK;
    }
    if (auto* connect = dynamic_cast<GetIpAddress*>(dialog))
    {
        // With no answer queued, the dialog gets a press of Button2 with its texts untouched.
        ConnectAnswer answer;
        answer.PressOk = false;
        answer.KeepTexts = true;
        if (!ConnectAnswers.empty())
        {
            // Answers are used in the order given, one to a dialog. The lambda below holds its own
            // copy, as it runs after Enter has returned.
            answer = ConnectAnswers.front();
            ConnectAnswers.erase(ConnectAnswers.begin());
        }
        // Runs inside the dialog's modal loop, once it is on screen.
        connect->CallAfter(
            [this, connect, answer]
            {
                ConnectDialogs.push_back({connect->TextCtrlIP->GetValue(), connect->TextCtrlPort->GetValue()});
                if (!answer.KeepTexts)
                {
                    connect->TextCtrlIP->ChangeValue(answer.Address);
                    connect->TextCtrlPort->ChangeValue(answer.Port);
                }
                wxButton* const button = answer.PressOk ? connect->Button1 : connect->Button2;
                wxCommandEvent click(wxEVT_BUTTON, button->GetId());
                click.SetEventObject(button);
                button->ProcessWindowEvent(click);
            });
    }
    return wxID_NONE;
}
