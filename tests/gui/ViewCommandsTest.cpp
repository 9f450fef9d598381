// Help > About, File > Quit and the View commands.
#include "GuiTestSupport.h"

#include "app/AboutText.h"

#include <gtest/gtest.h>

#include <wx/menu.h>

namespace
{
class ViewCommands : public ::testing::Test
{
protected:
    // Members are built in this order and destroyed in reverse, so the scratch home exists before
    // the frame opens and outlasts it.
    ScratchHome Home;
    OpenFrame Frame;
    DialogDriver Dialogs;
};
} // namespace

TEST_F(ViewCommands, AboutShowsTheEightLinesUnderItsCaption)
{
    ChooseMenu(*Frame, "Help", "About");
    // The wait has to succeed before element 0 is taken below; a box that never appears ends the
    // test here instead of indexing an empty list.
    ASSERT_TRUE(PumpUntil([&] { return !Dialogs.MessageBoxes.empty(); }, 3000));
    const DialogDriver::SeenMessageBox& box = Dialogs.MessageBoxes[0];
    EXPECT_EQ("Welcome to...", box.Caption);
    EXPECT_EQ(AboutText(), box.Message);
    EXPECT_TRUE(box.Style & wxOK);
    EXPECT_TRUE(box.Style & wxCENTRE);
    EXPECT_FALSE(box.Style & wxCANCEL);
    // The About box and the start-up log show the same build time and date.
    EXPECT_NE(wxNOT_FOUND, box.Message.Find(wxString::FromUTF8(LogLines(*Frame)[1]) + "\n"));
}

TEST_F(ViewCommands, QuitClosesTheWindowAndStoresTheGeometry)
{
    ChooseMenu(*Frame, "File", "Quit");
    // The settings are read only once the window is gone, because the geometry is expected as a
    // result of closing.
    ASSERT_TRUE(Frame.WaitUntilGone());
    const std::string saved = Home.ReadSettings();
    for (const char* key : {"WindowPosition_X=", "WindowPosition_Y=", "WindowPosition_Width=", "WindowPosition_Height=",
                            "WindowPosition_Splitter="})
        EXPECT_NE(std::string::npos, saved.find(key)) << key << " in\n" << saved;
}

TEST_F(ViewCommands, OrderCommandsOnAnEmptyTableMoveTheMarkAndLeaveTheCellsEmpty)
{
    wxMenuBar& bar = *Frame->GetMenuBar();
    ChooseRadioItem(*Frame, "View", "LSB on left");
    // The frame's own state and the menu marks are checked after each choice, so one cannot move
    // without the other.
    EXPECT_TRUE(Frame->LsbIsOnLeft());
    EXPECT_TRUE(bar.FindItem(Quorvane_MonitorFrame::ID_MENULSBLEFT)->IsChecked());
    EXPECT_FALSE(bar.FindItem(Quorvane_MonitorFrame::ID_MENULSBRIGHT)->IsChecked());

    ChooseRadioItem(*Frame, "View", "LSB on right");
    EXPECT_FALSE(Frame->LsbIsOnLeft());
    EXPECT_TRUE(bar.FindItem(Quorvane_MonitorFrame::ID_MENULSBRIGHT)->IsChecked());

    // Both lines were logged before an order was chosen, so a third would come from one of the two
    // choices.
    EXPECT_EQ(2u, LogLines(*Frame).size()) << "an order change writes nothing to the log";
    wxGrid& grid = GridOf(*Frame);
    for (int row = 0; row < grid.GetNumberRows(); ++row)
        for (int col = 0; col < grid.GetNumberCols(); ++col)
            EXPECT_EQ("", grid.GetCellValue(row, col));
}
