// What the operator sees right after start, and the window geometry kept between runs.
#include "GuiTestSupport.h"

#include "app/BuildStamp.h"

#include <gtest/gtest.h>

#include <wx/display.h>
#include <wx/menu.h>
#include <wx/regex.h>
#include <wx/splitter.h>

namespace
{
// Opens the main window on a scratch home and checks its first appearance: grid, log, status bar,
// window names and menus. The later tests follow the window geometry through the settings: they
// write them before the window opens, compare the position and size it takes, and in one case
// change the geometry, close the window and read the settings back. That order matters, because
// the geometry is restored at opening and saved at closing. Each test therefore creates its own
// window instead of sharing one from the fixture.
class FrameStartup : public ::testing::Test
{
protected:
    // Windows are locals of the test bodies, so they are gone before this member is destroyed.
    ScratchHome Home;
};
} // namespace

TEST_F(FrameStartup, ShowsTheEmptyGridTheTwoStartLinesAndDisconnected)
{
    OpenFrame frame;
    EXPECT_EQ("Quorvane Monitor", frame->GetTitle());
    EXPECT_EQ("wxID_ANY", frame->GetName());

    wxGrid& grid = GridOf(*frame);
    // Until a configuration is read, the grid holds one placeholder row with two blank cells. The
    // check is fatal because the cells are read next.
    ASSERT_EQ(1, grid.GetNumberRows());
    ASSERT_EQ(2, grid.GetNumberCols());
    EXPECT_EQ("Slave ID", grid.GetRowLabelValue(0));
    EXPECT_EQ("In", grid.GetColLabelValue(0));
    EXPECT_EQ("Out", grid.GetColLabelValue(1));
    EXPECT_EQ("", grid.GetCellValue(0, 0));
    EXPECT_EQ("", grid.GetCellValue(0, 1));
    EXPECT_FALSE(grid.IsEditable());

    const std::vector<std::string> lines = LogLines(*frame);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("Velmora Quorvane Monitor", lines[0]);
    // Checks the form alone. The day may start with a space, as the compiler's date macro writes
    // days below 10.
    EXPECT_TRUE(
        wxRegEx("^Compiled at [0-9]{2}:[0-9]{2}:[0-9]{2} on [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}$").Matches(lines[1]))
        << lines[1];
    // Checks the content against the application's own stamp. The pattern above would accept any
    // well-formed time and date.
    EXPECT_EQ(std::string("Compiled at ") + BuildTime() + " on " + BuildDate(), lines[1]);
    EXPECT_TRUE(LogOf(*frame).IsMultiLine());
    EXPECT_FALSE(LogOf(*frame).IsEditable());

    EXPECT_EQ("Disconnected", StatusOf(*frame));
    EXPECT_EQ(1, frame->GetStatusBar()->GetFieldsCount());
}

TEST_F(FrameStartup, WindowsCarryTheirIdentifiersAsNames)
{
    OpenFrame frame;
    const struct
    {
        const char* Name;
        long Id;
    } windows[] = {
        {"ID_GRIDBITS", Quorvane_MonitorFrame::ID_GRIDBITS},
        {"ID_TEXTCTRLLOG", Quorvane_MonitorFrame::ID_TEXTCTRLLOG},
        {"ID_SPLITTERWINDOW1", Quorvane_MonitorFrame::ID_SPLITTERWINDOW1},
        {"ID_STATUSBAR1", Quorvane_MonitorFrame::ID_STATUSBAR1},
    };
    for (const auto& window : windows)
    {
        // The search starts at this frame, so a window of the same name elsewhere cannot be found.
        // &*frame turns the holder into the plain pointer the call takes.
        wxWindow* const found = wxWindow::FindWindowByName(window.Name, &*frame);
        ASSERT_NE(nullptr, found) << window.Name;
        // Found by name and compared by identifier, so two windows with swapped names would fail.
        EXPECT_EQ(window.Id, found->GetId()) << window.Name;
    }
}

TEST_F(FrameStartup, MenusHaveTheirLabelsHelpAndAccelerators)
{
    OpenFrame frame;
    wxMenuBar* const bar = frame->GetMenuBar();
    ASSERT_EQ(4u, bar->GetMenuCount());
    EXPECT_EQ("&File", bar->GetMenuLabel(0));
    EXPECT_EQ("&View", bar->GetMenuLabel(1));
    EXPECT_EQ("&Connection", bar->GetMenuLabel(2));
    EXPECT_EQ("Help", bar->GetMenuLabel(3));

    const struct
    {
        long Id;
        const char* Label;
        const char* Help;
        wxItemKind Kind;
    } items[] = {
        {Quorvane_MonitorFrame::ID_MENUQUIT, "Quit\tAlt-F4", "Quit the application", wxITEM_NORMAL},
        {Quorvane_MonitorFrame::ID_MENULSBRIGHT, "LSB on right", "Order of binary display", wxITEM_RADIO},
        {Quorvane_MonitorFrame::ID_MENULSBLEFT, "LSB on left", "Order of binary display", wxITEM_RADIO},
        {Quorvane_MonitorFrame::ID_MENUCONNECT, "&Connect", "Connect to device", wxITEM_NORMAL},
        {Quorvane_MonitorFrame::ID_MENUDISCONNECT, "&Disconnect", "Disconnect from device", wxITEM_NORMAL},
        {Quorvane_MonitorFrame::ID_MENUABOUT, "About\tF1", "Show info about this application", wxITEM_NORMAL},
    };
    for (const auto& item : items)
    {
        wxMenuItem* const found = bar->FindItem(item.Id);
        ASSERT_NE(nullptr, found) << item.Label;
        // GetItemLabel keeps the & mnemonic and the shortcut after the tab, so a change to either
        // fails here. GetItemLabelText would strip them.
        EXPECT_EQ(item.Label, found->GetItemLabel()) << item.Label;
        EXPECT_EQ(item.Help, found->GetHelp()) << item.Label;
        EXPECT_EQ(item.Kind, found->GetKind()) << item.Label;
        EXPECT_TRUE(found->IsEnabled()) << item.Label;
    }
    // The two order items form a radio group, so exactly one is checked; at start it is "LSB on
    // right".
    EXPECT_TRUE(bar->FindItem(Quorvane_MonitorFrame::ID_MENULSBRIGHT)->IsChecked());
    EXPECT_FALSE(bar->FindItem(Quorvane_MonitorFrame::ID_MENULSBLEFT)->IsChecked());

    // GetAccel returns a new object that the caller owns, or null when the item has no
    // accelerator, hence the null checks and the deletes.
    wxAcceleratorEntry* const f1 = bar->FindItem(Quorvane_MonitorFrame::ID_MENUABOUT)->GetAccel();
    ASSERT_NE(nullptr, f1);
    EXPECT_EQ(WXK_F1, f1->GetKeyCode());
    delete f1;
    wxAcceleratorEntry* const altF4 = bar->FindItem(Quorvane_MonitorFrame::ID_MENUQUIT)->GetAccel();
    ASSERT_NE(nullptr, altF4);
    EXPECT_EQ(WXK_F4, altF4->GetKeyCode());
    EXPECT_EQ(wxACCEL_ALT, altF4->GetFlags());
    delete altF4;
}

TEST_F(FrameStartup, ConstructorIdMakesNoDifference)
{
    // Built directly, because this test needs to pass an identifier of its own, which the frame
    // must not take over.
    Quorvane_MonitorFrame* const frame = new Quorvane_MonitorFrame(nullptr, 4242);
    EXPECT_NE(4242, frame->GetId());
    // Takes effect at once, whereas Destroy() on a top-level window is put off until idle time.
    delete frame;
}

namespace
{
// Reads the number after "key=" up to the first character that is not a digit:
// "WindowPosition_X=120" followed by a line break gives 120. The equals sign keeps a key from
// matching a longer one that begins the same way. A missing key gives -99999, which no test
// expects, so it fails the comparison.
long SettingValue(const std::string& settings, const std::string& key)
{
    const size_t at = settings.find(key + "=");
    return at == std::string::npos ? -99999 : std::stol(settings.substr(at + key.size() + 1));
}
} // namespace

TEST_F(FrameStartup, FirstRunOpensAtTheDefaultsWithTheSashAtTheBottom)
{
    // No settings were written, so the position, size and sash come from the defaults.
    OpenFrame frame;
    EXPECT_EQ(wxPoint(10, 10), frame->GetPosition());
    EXPECT_EQ(wxSize(500, 300), frame->GetSize());
    wxSplitterWindow& splitter = SplitterOf(*frame);
    // The pane below the sash gets what is left of the client height, and this allows it 30 pixels
    // at most. With a client height of 250 and a sash of 5, the sash must be at 215 or lower down.
    EXPECT_GE(splitter.GetSashPosition(), splitter.GetClientSize().GetHeight() - splitter.GetSashSize() - 30)
        << "the log pane starts closed, or nearly so";
}

TEST_F(FrameStartup, StoredGeometryIsRestoredAndSavedOnClose)
{
    // A window that does not fit the work area is moved on restore (the next test), so both
    // geometries must lie inside it: they fit a 640x480 screen.
    const wxRect stored(120, 80, 400, 300);
    // Differs from the stored rectangle in all four values, so a setting left unsaved cannot pass
    // for a saved one.
    const wxRect changed(100, 60, 420, 320);
    // The smallest rectangle around both: it starts at (100, 60) and measures 420 by 320.
    // GetRight() and GetBottom() name the last pixel inside, 519 and 379, so the message adds 1
    // and asks for 520x380.
    const wxRect needed = stored.Union(changed);
    const wxRect area = wxGetClientDisplayRect();
    ASSERT_TRUE(area.Contains(needed)) << "needs a work area that reaches " << needed.GetRight() + 1 << "x"
                                       << needed.GetBottom() + 1 << ", not " << area.GetRight() + 1 << "x"
                                       << area.GetBottom() + 1;

    Home.WriteSettings("WindowPosition_X=120\nWindowPosition_Y=80\nWindowPosition_Width=400\n"
                       "WindowPosition_Height=300\nWindowPosition_Splitter=150\n");
    {
        OpenFrame frame;
        EXPECT_EQ(stored.GetPosition(), frame->GetPosition());
        EXPECT_EQ(stored.GetSize(), frame->GetSize());
        EXPECT_EQ(150, SplitterOf(*frame).GetSashPosition());

        frame->SetSize(changed);
        // The window system may apply a new size later. The sash is moved only after the size has
        // arrived, or after two seconds, so that the layout of a late resize does not interfere
        // with it.
        PumpUntil([&] { return frame->GetSize() == changed.GetSize(); }, 2000);
        SplitterOf(*frame).SetSashPosition(222);
        // The settings are written on close, so they are read only after the window has finished
        // closing and left this block.
        ASSERT_TRUE(frame.CloseAndWait());
    }
    const std::string saved = Home.ReadSettings();
    EXPECT_EQ(100, SettingValue(saved, "WindowPosition_X")) << saved;
    EXPECT_EQ(60, SettingValue(saved, "WindowPosition_Y")) << saved;
    EXPECT_EQ(420, SettingValue(saved, "WindowPosition_Width")) << saved;
    EXPECT_EQ(320, SettingValue(saved, "WindowPosition_Height")) << saved;
    EXPECT_EQ(222, SettingValue(saved, "WindowPosition_Splitter")) << saved;
}

TEST_F(FrameStartup, AWindowPastThePrimaryWorkAreaIsBroughtBack)
{
    const wxRect area = wxGetClientDisplayRect();
    // Both coordinates put the window outside. In a work area of 1920 by 1040 it would start at
    // (2420, 1030), wholly past the right edge and with only its top 10 pixels above the bottom.
    Home.WriteSettings(wxString::Format("WindowPosition_X=%d\nWindowPosition_Y=%d\nWindowPosition_Width=400\n"
                                        "WindowPosition_Height=300\n",
                                        area.GetWidth() + 500, area.GetHeight() - 10)
                           .utf8_string());
    OpenFrame frame;
    // Moved just far enough to fit and not resized: in the same work area, 1920 - 400 and 1040 -
    // 300 give (1520, 740).
    EXPECT_EQ(wxPoint(area.GetWidth() - 400, area.GetHeight() - 300), frame->GetPosition());
    EXPECT_EQ(wxSize(400, 300), frame->GetSize());
}
