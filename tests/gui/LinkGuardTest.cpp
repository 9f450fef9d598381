// Operator commands while a link operation waits: the window stays responsive, and no
// command starts a link operation inside another one.
#include "GuiTestSupport.h"

#include "support/ConfigBuilder.h"
#include "support/ConfigResponder.h"
#include "support/FakeDevice.h"
#include "support/LinkTestSupport.h"
#include "support/UnansweringPeer.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <thread>

namespace
{
/// Counts the ticks of a timer of its own: they only arrive while events are dispatched.
class TickCounter : public wxTimer
{
public:
    TickCounter() { Start(20); }
    void Notify() override { ++Ticks; }
    int Ticks = 0;
};

class LinkGuard : public ::testing::Test
{
protected:
    void SetUp() override { Dialogs.WatchLink(&Frame->Link()); }

    void ConnectThroughDialog(uint16_t port) { ::ConnectThroughDialog(*Frame, Dialogs, port); }

    /// True while the configuration fetch waits for the device.
    bool Fetching() { return Frame->Link().IsBusy() && LogHasLine(*Frame, "Fetching configuration..."); }

    /// What the log pane showed once it was opened inside a link operation's wait.
    struct PaneSeen
    {
        bool ThawedWhileWaiting = false;
        bool NewestLineShown = false;
        std::string Shown; ///< which lines, for a failure's message
    };

    /// With more lines in the folded log pane than it shows, connects to the port and opens
    /// the pane as soon as `waiting` holds; once the pane is thawed and shows its newest line,
    /// or the wait is over, records what it shows and runs `then`.
    PaneSeen OpenPaneWhile(const std::function<bool()>& waiting, uint16_t port, const std::function<void()>& then)
    {
        wxTextCtrl& log = LogOf(*Frame);
        Frame->Configuration() = TwoUceSlavesConfig();
        Frame->BuildDatabase();
        for (int n = 0; n < 100; ++n)
            Frame->ProcessData(wxString::Format("Data in 1:%02X 4:%02X\r\n", n, n));
        EXPECT_TRUE(PumpUntil([&] { return log.IsFrozen(); }, 2000)) << "the pane is folded on a first start";

        wxSplitterWindow& splitter = SplitterOf(*Frame);
        WhenTrue open(waiting, [&] { splitter.SetSashPosition(splitter.GetClientSize().y / 2); });
        PaneSeen seen;
        WhenTrue look([&] { return open.Done() && (!waiting() || (!log.IsFrozen() && NewestLogLineShown(log))); },
                      [&]
                      {
                          seen = {!log.IsFrozen() && waiting(), NewestLogLineShown(log), ShownLogLines(log)};
                          then();
                      });
        ConnectThroughDialog(port);
        EXPECT_TRUE(PumpUntil([&] { return look.Done() && !Frame->Link().IsBusy(); }, 15000));
        return seen;
    }

    ScratchHome Home;
    OpenFrame Frame;
    FakeDevice Device;
    DialogDriver Dialogs;
};
} // namespace

TEST_F(LinkGuard, ConnectWhileAFetchWaitsIsRefusedWithOneLine)
{
    Device.SetResponder(ConfigResponder(ConfigBuilder().Build(), {{"get config S", {}}})); // silent
    LinkTimings timings = ShortTimings();
    timings.ReplyWait = 1000;
    Frame->Link().SetTimings(timings);

    WhenTrue duringFetch([&] { return Fetching(); }, [&] { ChooseMenu(*Frame, "Connection", "Connect"); });
    ConnectThroughDialog(Device.Port());
    ASSERT_TRUE(PumpUntil([&] { return LogHasLine(*Frame, "Busy: wait for the current operation to finish"); }, 8000));
    EXPECT_EQ(1u, Dialogs.ConnectDialogs.size()) << "no second dialog opened inside the fetch";
    EXPECT_EQ(1, Device.Connections());
}

// Pins the link guard: Disconnect chosen inside the wait for the first command's reply
// abandons that command at once (it is never sent again, long before its three sends would
// have run out) and the next tick reports the failed fetch and the down edge. The same
// path against the real simulator program, with the About box, is EndToEndTest's.
TEST_F(LinkGuard, DisconnectAbandonsAWaitingFetchAndTheNextTickReportsIt)
{
    Device.SetResponder(ConfigResponder(ConfigBuilder().Build(), {{"get config S", {}}})); // silent: 15 s by design
    WhenTrue duringFetch([&] { return Fetching() && ConfigCommandsReceived(Device).size() == 1; },
                         [&] { ChooseMenu(*Frame, "Connection", "Disconnect"); });
    ConnectThroughDialog(Device.Port());
    // Well before the three unanswered sends of the device's timing would have run out.
    ASSERT_TRUE(PumpUntil([&] { return LogHasLine(*Frame, "Disconnected"); }, 10000));
    const std::vector<std::string> lines = LogLines(*Frame);
    const std::vector<std::string> expected = {"Connected", "Fetching configuration...", "No/Unknown response",
                                               "Disconnected"};
    EXPECT_EQ(expected, std::vector<std::string>(lines.begin() + 2, lines.end()));
    EXPECT_EQ("Disconnected", StatusOf(*Frame));
    EXPECT_EQ(1u, ConfigCommandsReceived(Device).size()) << "the abandoned command is not sent again";
}

TEST_F(LinkGuard, AboutDuringAWaitDoesNotLoseTheReplyAndTicksDoNotPoll)
{
    // The device answers "get config S" late: every tick meanwhile would steal the reply if
    // it polled the link.
    const FakeDevice::Responder answer = ConfigResponder(ConfigBuilder().Build());
    Device.SetResponder(
        [answer](const Bytes& line)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            return answer(line);
        });
    WhenTrue duringFetch([&] { return Fetching(); }, [&] { ChooseMenu(*Frame, "Help", "About"); });
    ConnectThroughDialog(Device.Port());
    ASSERT_TRUE(PumpUntil([&] { return LogHasLine(*Frame, "Configuration read"); }, 8000));
    ASSERT_EQ(1u, Dialogs.MessageBoxes.size());
    EXPECT_TRUE(Dialogs.MessageBoxes[0].WhileLinkBusy) << "the About box opened while the fetch waited";
    EXPECT_EQ("Connected", StatusOf(*Frame));
}

namespace
{
/// A way the operator closes the window.
struct CloseTrigger
{
    const char* Name;
    std::function<void(wxFrame&)> Close;
};

void PrintTo(const CloseTrigger& trigger, std::ostream* out)
{
    *out << trigger.Name;
}

class LinkGuardClose : public LinkGuard, public ::testing::WithParamInterface<CloseTrigger>
{
};

/// From the close to the window's end, well within the first 5 s wait for the silent
/// device's reply: the wait is abandoned, not run out.
constexpr long CloseBoundMs = 4000;
} // namespace

TEST_P(LinkGuardClose, WhileAFetchWaitsClosesTheWindowAndSavesTheGeometry)
{
    Device.SetResponder(ConfigResponder(ConfigBuilder().Build(), {{"get config S", {}}})); // silent: 15 s by design
    wxMilliClock_t closedAt = 0;
    WhenTrue duringFetch([&] { return Fetching() && ConfigCommandsReceived(Device).size() == 1; },
                         [&]
                         {
                             closedAt = wxGetLocalTimeMillis();
                             GetParam().Close(*Frame);
                         });
    ConnectThroughDialog(Device.Port());
    ASSERT_TRUE(Frame.WaitUntilGone(10000));
    ASSERT_TRUE(duringFetch.Done());
    // Measured from the close: the whole fetch may have run inside the connect step above.
    EXPECT_LT(wxMilliClockToLong(wxGetLocalTimeMillis() - closedAt), CloseBoundMs)
        << "the window waited for the fetch to run out";
    EXPECT_EQ(1u, ConfigCommandsReceived(Device).size()) << "the abandoned command is not sent again";
    const std::string settings = Home.ReadSettings();
    EXPECT_NE(std::string::npos, settings.find("WindowPosition_X=")) << settings;
    EXPECT_NE(std::string::npos, settings.find("WindowPosition_Splitter=")) << settings;
}

INSTANTIATE_TEST_SUITE_P(Triggers, LinkGuardClose,
                         ::testing::Values(CloseTrigger{"Quit",
                                                        [](wxFrame& frame) { ChooseMenu(frame, "File", "Quit"); }},
                                           CloseTrigger{"CloseBox", [](wxFrame& frame) { frame.Close(); }}),
                         [](const ::testing::TestParamInfo<CloseTrigger>& info)
                         { return std::string(info.param.Name); });

TEST_F(LinkGuard, AConnectToAPeerThatDoesNotAnswerKeepsTheWindowAliveAndCanBeAbandoned)
{
    UnansweringPeer peer;
    TickCounter ticks;
    int ticksWhenConnecting = -1;
    WhenTrue duringConnect([&] { return Frame->Link().IsBusy() && !Dialogs.ConnectDialogs.empty(); },
                           [&]
                           {
                               ticksWhenConnecting = ticks.Ticks;
                               ChooseMenu(*Frame, "Help", "About");
                           });
    WhenTrue abandon([&] { return Dialogs.MessageBoxes.size() == 1 && ticks.Ticks > ticksWhenConnecting + 5; },
                     [&] { ChooseMenu(*Frame, "Connection", "Disconnect"); });
    ConnectThroughDialog(peer.Port());
    ASSERT_TRUE(PumpUntil([&] { return LogLines(*Frame).size() == 3; }, 10000));
    EXPECT_EQ(wxString::Format("Failed to connect to 127.0.0.1:%d.", peer.Port()).utf8_string(), LogLines(*Frame)[2]);
    ASSERT_EQ(1u, Dialogs.MessageBoxes.size());
    EXPECT_TRUE(Dialogs.MessageBoxes[0].WhileLinkBusy);
    EXPECT_TRUE(abandon.Done());
    EXPECT_FALSE(Frame->Link().IsConnected());
    Pump(200);
    EXPECT_EQ(3u, LogLines(*Frame).size()) << "no edge: the link never came up";
}

// The pane follows the operator at every tick, and the ticks go on while the link waits.
TEST_F(LinkGuard, APaneOpenedWhileAConfigurationReplyIsLateIsThawedAndShowsItsNewestLine)
{
    // The device takes 3 s over its first reply, well within the link's wait for it.
    const FakeDevice::Responder answer = ConfigResponder(TwoUceSlavesConfig());
    Device.SetResponder(
        [answer](const Bytes& request)
        {
            if (std::string(request.begin(), request.end()).find("get config S") != std::string::npos)
                std::this_thread::sleep_for(std::chrono::seconds(3));
            return answer(request);
        });
    const PaneSeen seen = OpenPaneWhile([&] { return Fetching(); }, Device.Port(), [] {});
    EXPECT_TRUE(seen.ThawedWhileWaiting) << "the pane stays frozen until the read ends";
    EXPECT_TRUE(seen.NewestLineShown) << "it shows lines " << seen.Shown;
    EXPECT_TRUE(LogHasLine(*Frame, "Configuration read"));
    EXPECT_TRUE(NewestLogLineShown(LogOf(*Frame))) << ShownLogLines(LogOf(*Frame));
}

TEST_F(LinkGuard, APaneOpenedWhileAConnectWaitsIsThawedAndShowsItsNewestLine)
{
    UnansweringPeer peer;
    const PaneSeen seen = OpenPaneWhile([&] { return Frame->Link().IsBusy(); }, peer.Port(),
                                        [&] { ChooseMenu(*Frame, "Connection", "Disconnect"); });
    EXPECT_TRUE(seen.ThawedWhileWaiting) << "the pane stays frozen until the connect ends";
    EXPECT_TRUE(seen.NewestLineShown) << "it shows lines " << seen.Shown;
}
