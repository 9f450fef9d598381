// Measures how the monitor's window keeps up: the longest gap in event handling while the
// link waits (a connect to a peer that does not answer, a configuration command to a silent
// device), how soon Help > About shows during such a wait, the CPU share while connected and
// idle, and the CPU share and socket backlog while the device changes every row of a full
// table every 50 ms. Runs the real main window against the device simulator on 127.0.0.1;
// needs a display (xvfb-run on a headless machine). Prints one line per figure.
#include "BenchTables.h"

#include "GuiTestSupport.h"
#include "support/ScratchFolder.h"
#include "support/SimulatorProcess.h"
#include "support/UnansweringPeer.h"

#include <wx/app.h>
#include <wx/stopwatch.h>

#include <sys/ioctl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace
{
/// A 5 ms timer that records the longest gap between its ticks while a condition holds:
/// a tick is an event like any other, so the gap bounds how long any event waited.
class GapProbe : public wxTimer
{
public:
    explicit GapProbe(std::function<bool()> active) : Active(std::move(active)) { Start(5); }
    void Notify() override
    {
        const wxMilliClock_t now = wxGetLocalTimeMillis();
        if (Active())
        {
            if (Last != 0)
                Longest = std::max<long>(Longest, wxMilliClockToLong(now - Last));
            Last = now;
        }
        else
        {
            Last = 0;
        }
    }
    long Longest = 0;

private:
    std::function<bool()> Active;
    wxMilliClock_t Last = 0;
};

double CpuSeconds()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

/// CPU share of one core over the next `seconds`, with the event loop running.
double CpuShareOver(int seconds)
{
    const double cpuBefore = CpuSeconds();
    const wxMilliClock_t start = wxGetLocalTimeMillis();
    Pump(seconds * 1000);
    const double wall = wxMilliClockToLong(wxGetLocalTimeMillis() - start) / 1000.0;
    return 100.0 * (CpuSeconds() - cpuBefore) / wall;
}

void Report(const char* what, const wxString& figure, const char* goal)
{
    std::printf("%-62s %14s   (goal %s)\n", what, static_cast<const char*>(figure.utf8_str()), goal);
    std::fflush(stdout);
}

void ConnectTo(FrameUnderTest& frame, DialogDriver& dialogs, uint16_t port)
{
    dialogs.AnswerConnect({true, "127.0.0.1", wxString::Format("%d", port), false});
    ChooseMenu(frame, "Connection", "Connect");
}

/// Chooses Help > About while the link has been busy for `afterMs`, and gives the time from
/// the command to the box.
class AboutDuringWait
{
public:
    AboutDuringWait(FrameUnderTest& frame, DialogDriver& dialogs, long afterMs)
        : Dialogs(dialogs), Trigger(
                                [&frame, afterMs, this]
                                {
                                    if (!frame.Link().IsBusy())
                                        return false;
                                    if (BusySince == 0)
                                        BusySince = wxGetLocalTimeMillis();
                                    return wxGetLocalTimeMillis() - BusySince >= afterMs;
                                },
                                [&frame, this]
                                {
                                    ChosenAt = wxGetLocalTimeMillis();
                                    ChooseMenu(frame, "Help", "About");
                                })
    {
    }
    wxString Latency() const
    {
        if (Dialogs.MessageBoxes.empty() || !Dialogs.MessageBoxes[0].WhileLinkBusy)
            return "not shown";
        return wxString::Format("%ld ms", wxMilliClockToLong(Dialogs.MessageBoxes[0].ShownAt - ChosenAt));
    }

private:
    DialogDriver& Dialogs;
    wxMilliClock_t BusySince = 0;
    wxMilliClock_t ChosenAt = 0;
    WhenTrue Trigger;
};

void MeasureConnectToAnUnansweringPeer()
{
    OpenFrame frame;
    DialogDriver dialogs;
    dialogs.WatchLink(&frame->Link());
    UnansweringPeer peer;
    GapProbe probe([&] { return frame->Link().IsBusy(); });
    AboutDuringWait about(*frame, dialogs, 1500);
    ConnectTo(*frame, dialogs, peer.Port());
    PumpUntil([&] { return LogLines(*frame).size() >= 3; }, 15000);
    Report("connect to a peer that does not answer: longest event gap", wxString::Format("%ld ms", probe.Longest),
           "200 ms");
    Report("connect to a peer that does not answer: Help > About shown in", about.Latency(), "200 ms");
}

void MeasureFetchFromASilentDevice()
{
    OpenFrame frame;
    DialogDriver dialogs;
    dialogs.WatchLink(&frame->Link());
    SimulatorProcess simulator({"--silent"});
    if (!simulator.Started())
        return;
    GapProbe probe([&] { return frame->Link().IsBusy(); });
    AboutDuringWait about(*frame, dialogs, 2000);
    wxMilliClock_t disconnectedAt = 0;
    WhenTrue disconnect([&] { return dialogs.MessageBoxes.size() == 1 && frame->Link().IsBusy(); },
                        [&]
                        {
                            Pump(4000);
                            disconnectedAt = wxGetLocalTimeMillis();
                            ChooseMenu(*frame, "Connection", "Disconnect");
                        });
    ConnectTo(*frame, dialogs, simulator.Port());
    PumpUntil([&] { return LogHasLine(*frame, "No/Unknown response"); }, 30000);
    const wxMilliClock_t abandonedAt = wxGetLocalTimeMillis();
    Report("configuration command to a silent device: longest event gap", wxString::Format("%ld ms", probe.Longest),
           "200 ms");
    Report("configuration command to a silent device: About shown in", about.Latency(), "200 ms");
    Report("configuration command to a silent device: Disconnect took",
           wxString::Format("%ld ms", wxMilliClockToLong(abandonedAt - disconnectedAt)), "prompt");
}

void MeasureIdle()
{
    OpenFrame frame;
    DialogDriver dialogs;
    const ScratchFolder folder;
    const std::string scenario =
        folder.Write("idle.json", R"({"nodes":[{"type":4,"slaves":[{"id":1,"in_start":0,"in_length":2,)"
                                  R"("out_start":2,"out_length":2}]}],"pattern":"script","script":[]})");
    SimulatorProcess simulator({"--scenario", scenario});
    if (!simulator.Started())
        return;
    ConnectTo(*frame, dialogs, simulator.Port());
    PumpUntil([&] { return LogHasLine(*frame, "Configuration read"); }, 10000);
    Pump(1500);
    Report("connected and idle: CPU share of one core", wxString::Format("%.2f %%", CpuShareOver(10)), "1 %");
}

void MeasureFullTableStreaming()
{
    OpenFrame frame;
    DialogDriver dialogs;
    SimulatorProcess simulator({"--full-table", "--rate-ms", "50"});
    if (!simulator.Started())
        return;
    ConnectTo(*frame, dialogs, simulator.Port());
    PumpUntil([&] { return LogHasLine(*frame, "Configuration read"); }, 10000);
    Pump(1000);

    const auto unread = [&]
    {
        int bytes = 0;
        ioctl(frame->Link().GetSocket(), FIONREAD, &bytes);
        return bytes;
    };
    const size_t linesBefore = LogLines(*frame).size();
    const double cpuBefore = CpuSeconds();
    const wxMilliClock_t start = wxGetLocalTimeMillis();
    int firstBacklog = -1, lastBacklog = 0, largestBacklog = 0;
    for (int second = 0; second < 10; ++second)
    {
        Pump(1000);
        lastBacklog = unread();
        if (firstBacklog < 0)
            firstBacklog = lastBacklog;
        largestBacklog = std::max(largestBacklog, lastBacklog);
    }
    const double wall = wxMilliClockToLong(wxGetLocalTimeMillis() - start) / 1000.0;
    const double share = 100.0 * (CpuSeconds() - cpuBefore) / wall;
    const double linesPerSecond = (LogLines(*frame).size() - linesBefore) / wall;

    Report("full table, every row every 50 ms: CPU share of one core", wxString::Format("%.1f %%", share), "15 %");
    Report("full table, every row every 50 ms: unread bytes after 1 s / 10 s",
           wxString::Format("%d / %d", firstBacklog, lastBacklog), "no growth");
    Report("full table, every row every 50 ms: largest unread backlog", wxString::Format("%d bytes", largestBacklog),
           "small");
    Report("full table, every row every 50 ms: change lines logged per second",
           wxString::Format("%.0f", linesPerSecond), "12,000");
}

struct Measurement
{
    const char* Name;
    void (*Run)();
};

const Measurement Measurements[] = {
    {"connect", MeasureConnectToAnUnansweringPeer},
    {"silent", MeasureFetchFromASilentDevice},
    {"idle", MeasureIdle},
    {"streaming", MeasureFullTableStreaming},
};

/// The measurement named on the command line ("--only NAME"), or all of them.
std::string Only;

class ResponsivenessApp : public wxApp
{
public:
    bool OnInit() override
    {
        SetExitOnFrameDelete(false);
        CallAfter(
            [this]
            {
                ScratchHome home;
                for (const Measurement& measurement : Measurements)
                    if (Only.empty() || Only == measurement.Name)
                        measurement.Run();
                ExitMainLoop();
            });
        return true;
    }
};
} // namespace

wxIMPLEMENT_APP_NO_MAIN(ResponsivenessApp);

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--only")
    {
        Only = argv[2];
        argc = 1;
    }
    else if (argc != 1)
    {
        std::fprintf(stderr, "usage: %s [--only connect|silent|idle|streaming]\n", argv[0]);
        return 2;
    }
    return wxEntry(argc, argv);
}
