// Connection > Connect and Disconnect, and the poll cycle's log lines and status, against a
// fake device on loopback.
#include "GuiTestSupport.h"

#include "app/GetIpAddress.h"
#include "support/ConfigResponder.h"
#include "support/FakeDevice.h"
#include "support/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
// Drives the main window through its menus and connect dialog, and compares the log, the status
// bar and the remembered texts with what a fake device on loopback received. The fixture opens the
// window, shortens the link's timings and gives the device a configuration to answer with. A test
// then queues a dialog answer, chooses the menu item and pumps events until a log line or a count
// appears. The log already holds two start-up lines, so the lines a test causes begin at index 2.
size_t CountLines(wxWindow& frame, const std::string& text)
{
    const std::vector<std::string> lines = LogLines(frame);
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), text));
}

class Connection : public ::testing::Test
{
protected:
    // The members are built before this runs, so the window is already open, but no connection
    // exists yet. A test can still replace the responder, as long as it does so before it
    // connects.
    void SetUp() override
    {
        Frame->Link().SetTimings(ShortTimings());
        Device.SetResponder(ConfigResponder(TwoUceSlavesConfig()));
    }

    // The leading :: in the body selects the free helper. Without it the name would find this
    // member, which takes only two arguments.
    void ConnectThroughDialog(const wxString& address, const wxString& port)
    {
        ::ConnectThroughDialog(*Frame, Dialogs, address, port);
    }

    /// Chooses Connection > Connect and cancels; returns what the dialog offered.
    DialogDriver::SeenConnectDialog OfferedTexts()
    {
        // Seen dialogs pile up over a test, so the wait below is for one more than before. Waiting
        // for a non-empty list would be satisfied by an earlier connect.
        const size_t shown = Dialogs.ConnectDialogs.size();
        Dialogs.AnswerConnect({false, "", "", true});
        ChooseMenu(*Frame, "Connection", "Connect");
        // EXPECT_TRUE, because the fatal ASSERT_TRUE can be used only in functions that return
        // void.
        EXPECT_TRUE(PumpUntil([&] { return Dialogs.ConnectDialogs.size() > shown; }, 5000));
        return Dialogs.ConnectDialogs.back();
    }

    wxString DevicePort() const { return wxString::Format("%d", Device.Port()); }

    // Members are built in this order and destroyed in reverse: the scratch home is there before
    // the window opens and outlives it.
    ScratchHome Home;
    OpenFrame Frame;
    FakeDevice Device;
    DialogDriver Dialogs;
};
} // namespace

TEST_F(Connection, FirstConnectOffersTheDefaultsAndCancelChangesNothing)
{
    const DialogDriver::SeenConnectDialog offered = OfferedTexts();
    EXPECT_EQ("192.168.1.1", offered.AddressShown);
    EXPECT_EQ("23", offered.PortShown);
    // Gives a cancelled dialog time to cause an unwanted log line before the two start-up lines
    // are counted.
    Pump(100);
    EXPECT_EQ(2u, LogLines(*Frame).size());
    EXPECT_EQ("192.168.1.1", Frame->RememberedAddress());
    EXPECT_EQ("23", Frame->RememberedPort());
    EXPECT_FALSE(Frame->Link().IsConnected());
    EXPECT_EQ("Disconnected", StatusOf(*Frame));
}

TEST_F(Connection, ConnectReadsTheConfigurationAndTheEdgesAreLogged)
{
    ConnectThroughDialog("127.0.0.1", DevicePort());
    ASSERT_TRUE(PumpUntil([&] { return LogHasLine(*Frame, "Configuration read"); }, 5000));
    const std::vector<std::string> lines = LogLines(*Frame);
    // Fatal, since the checks below index up to lines[4].
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ("Connected", lines[2]);
    EXPECT_EQ("Fetching configuration...", lines[3]);
    EXPECT_EQ("Configuration read", lines[4]);
    EXPECT_EQ("Connected", StatusOf(*Frame));

    // Opened over a live link and cancelled: the texts last used are offered, no longer the
    // defaults.
    const DialogDriver::SeenConnectDialog offered = OfferedTexts();
    EXPECT_EQ("127.0.0.1", offered.AddressShown);
    EXPECT_EQ(DevicePort(), offered.PortShown);

    Device.CloseClient();
    ASSERT_TRUE(PumpUntil([&] { return LogHasLine(*Frame, "Disconnected"); }, 5000));
    EXPECT_EQ("Disconnected", StatusOf(*Frame));
    // More poll cycles pass here, so a down edge logged a second time would show in the count.
    Pump(200);
    EXPECT_EQ(1u, CountLines(*Frame, "Disconnected")) << "exactly one down edge";
}

TEST_F(Connection, AFailedConfigurationReadLogsTheReasonAndClosesTheLink)
{
    // Replaces the answer to this one command and must come before the connect, so that the first
    // fetch meets it. The error text reaches the log without its line ending.
    Device.SetResponder(ConfigResponder(TwoUceSlavesConfig(), {{"get config S", ToBytes("Error: abcde\r\n")}}));
    ConnectThroughDialog("127.0.0.1", DevicePort());
    ASSERT_TRUE(PumpUntil([&] { return LogHasLine(*Frame, "Disconnected"); }, 5000));
    const std::vector<std::string> lines = LogLines(*Frame);
    const std::vector<std::string> expected = {"Connected", "Fetching configuration...", "Error: abcde",
                                               "Disconnected"};
    EXPECT_EQ(expected, std::vector<std::string>(lines.begin() + 2, lines.end()));
    EXPECT_EQ("Disconnected", StatusOf(*Frame));
    EXPECT_FALSE(Frame->Link().IsConnected());
}

TEST_F(Connection, AFailedAttemptLogsOneLineAndItsTextsAreOfferedAgain)
{
    // Read while the device still listens. Once the listener stops, the dialog names a loopback
    // port that the device no longer answers on.
    const wxString port = DevicePort();
    Device.StopListening();
    ConnectThroughDialog("127.0.0.1", port);
    Pump(100);
    const std::vector<std::string> lines = LogLines(*Frame);
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(("Failed to connect to 127.0.0.1:" + port + ".").utf8_string(), lines[2]);

    const DialogDriver::SeenConnectDialog offered = OfferedTexts();
    EXPECT_EQ("127.0.0.1", offered.AddressShown);
    EXPECT_EQ(port, offered.PortShown);
    EXPECT_EQ("Disconnected", StatusOf(*Frame));
}

TEST_F(Connection, AnEmptyAddressFailsWithoutReachingADeviceOnThisMachine)
{
    // The device keeps listening on this port, so an empty address taken as this machine would
    // show up as a connection.
    const wxString port = DevicePort();
    ConnectThroughDialog("", port);
    ASSERT_TRUE(PumpUntil([&] { return LogLines(*Frame).size() >= 3; }, 5000));
    // The failure line is already there; the extra time would reveal a second line or a late
    // connection.
    Pump(300);
    const std::vector<std::string> lines = LogLines(*Frame);
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(("Failed to connect to :" + port + ".").utf8_string(), lines[2]);
    EXPECT_EQ(0, Device.Connections()) << "the device listening on this machine was reached";
    EXPECT_EQ("Disconnected", StatusOf(*Frame));
    EXPECT_EQ("", OfferedTexts().AddressShown) << "the empty text is offered again";
}

TEST_F(Connection, PortTextsAreReadAsNumbersAndKeepSixteenBits)
{
    // All three lead to the device's port. With port 40000 they are "40000x", read up to the x;
    // "105536", whose low sixteen bits are 105536 - 65536 = 40000; and " 40000", whose leading
    // space is skipped.
    const wxString texts[] = {DevicePort() + "x", wxString::Format("%d", Device.Port() + 65536), " " + DevicePort()};
    int connections = 0;
    for (const wxString& text : texts)
    {
        ConnectThroughDialog("127.0.0.1", text);
        ++connections;
        // The device's count runs on over the loop, so it must equal the number of passes so far.
        EXPECT_TRUE(Device.WaitFor([&] { return Device.Connections() == connections; }, 3000)) << text;
        EXPECT_EQ(text, Frame->RememberedPort());
        // Takes the link down, so that the next text makes a connection of its own.
        ChooseMenu(*Frame, "Connection", "Disconnect");
        Pump(100);
    }
}

TEST_F(Connection, APortTextWithoutANumberIsRefusedWithALogLine)
{
    // No digit comes first, so there is nothing to read as a number, unlike digits followed by a
    // letter.
    ConnectThroughDialog("127.0.0.1", "abc");
    Pump(100);
    EXPECT_TRUE(LogHasLine(*Frame, "Invalid port: abc"));
    EXPECT_EQ("abc", Frame->RememberedPort()) << "offered again for correction";
    EXPECT_EQ(0, Device.Connections());
}

TEST_F(Connection, DisconnectLeavesTheDownEdgeToThePollCycle)
{
    ConnectThroughDialog("127.0.0.1", DevicePort());
    ASSERT_TRUE(PumpUntil([&] { return LogHasLine(*Frame, "Configuration read"); }, 5000));
    // Counted just before the command, so that the checks below prove exactly one added line,
    // whichever step writes it.
    const size_t before = LogLines(*Frame).size();

    ChooseMenu(*Frame, "Connection", "Disconnect");
    ASSERT_TRUE(PumpUntil([&] { return LogHasLine(*Frame, "Disconnected"); }, 5000));
    EXPECT_EQ(before + 1, LogLines(*Frame).size());

    ChooseMenu(*Frame, "Connection", "Disconnect"); // already down: nothing visible
    Pump(200);
    EXPECT_EQ(before + 1, LogLines(*Frame).size());
}

TEST_F(Connection, TheAddressEntryTakesAtMostFifteenCharacters)
{
    // The dialog is never shown; its controls exist once it is constructed and can be measured and
    // filled directly.
    GetIpAddress dialog(&*Frame);
    EXPECT_EQ("192.168.1.1", dialog.Address);
    EXPECT_EQ("23", dialog.Port);
    // 210 by 139 pixels, or more where the theme's controls need it: every control shows whole.
    const wxSize client = dialog.GetClientSize();
    EXPECT_GE(client.GetWidth(), 210);
    EXPECT_GE(client.GetHeight(), 139);
    // A control's rectangle is relative to its panel, while wxRect(client) starts at (0, 0), so
    // the comparison takes the panel to begin at the corner of the client area.
    for (wxWindow* control : dialog.Panel1->GetChildren())
        EXPECT_TRUE(wxRect(client).Contains(control->GetRect())) << control->GetName();

    // Typed one character at a time, as the operator does.
    const wxString typed = "255.255.255.255.255";
    // Clears the defaults so that the limit is counted from an empty entry. ChangeValue, unlike
    // SetValue, sends no text event.
    dialog.TextCtrlIP->ChangeValue("");
    dialog.TextCtrlPort->ChangeValue("");
    for (const wxUniChar character : typed)
    {
        dialog.TextCtrlIP->WriteText(wxString(character));
        dialog.TextCtrlPort->WriteText(wxString(character));
    }
    // Of the 19 characters typed, the first 15 stay and the last four, ".255", are dropped.
    EXPECT_EQ("255.255.255.255", dialog.TextCtrlIP->GetValue());
    EXPECT_EQ(typed, dialog.TextCtrlPort->GetValue()) << "the port entry has no limit";
}
