#include "RecordSession.h"
#include "RecordText.h"

#include "app/LinkTick.h"
#include "database/TableBuild.h"

#include <wx/datetime.h>

namespace
{
wxDateTime ToolkitTime(const RecordStamp& stamp)
{
    return wxDateTime(
        wxLongLong(std::chrono::duration_cast<std::chrono::milliseconds>(stamp.Wall.time_since_epoch()).count()));
}

long long MillisecondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}
} // namespace

RecordSession::RecordSession(CConfigProtocol& link, const DeviceAddress& device, RecordWriter& writer,
                             const RecordClock& clock, ReconnectBackoff& backoff, bool raw, SessionHooks hooks)
    : Link(link), Device(device), Writer(writer), Clock(clock), Backoff(backoff), Raw(raw), Hooks(std::move(hooks))
{
    NextAttemptAt = Clock.Now().Steady;
    Writer.WatchHeldLine(&Decoder.HeldLine());
}

RecordEvent RecordSession::Event(RecordKind kind, const RecordStamp& at) const
{
    RecordEvent event;
    event.Kind = kind;
    event.Stamp = at;
    event.Table = &Database;
    return event;
}

void RecordSession::Tick()
{
    if (Phase == LinkPhase::Down)
    {
        const RecordStamp now = Clock.Now();
        if (now.Steady < NextAttemptAt || Hooks.Stopping())
            return;
        AttemptConnect(now);
        if (Phase == LinkPhase::Down)
            return;
    }

    wxString message;
    PollResult result = Link.Poll(message);
    if (result == PollData)
        result = ReceiveWaitingText(message);

    // A line the device left unterminated is decoded once it is clear that no rest is
    // coming: after the hold time, or when the link goes down (before that is recorded).
    const RecordStamp now = Clock.Now();
    if (result == PollDisconnected || Decoder.HoldExpired(now.Steady))
        ReleaseHeldLine(now);

    switch (result)
    {
    case PollConnected: OnConnected(); break;
    case PollDisconnected: OnDisconnected(now); break;
    default:
        // A link that ends between the connect and its up edge never shows an edge.
        if (Phase == LinkPhase::AwaitingEdge && !Link.IsConnected())
            OnDisconnected(now);
        break;
    }
}

void RecordSession::AttemptConnect(const RecordStamp& now)
{
    RecordEvent attempt = Event(RecordKind::Attempt, now);
    attempt.Device = Device.Text();
    attempt.Attempt = ++AttemptsSinceUp;
    Writer.Record(attempt);
    // A connect may wait seconds for the device: what is recorded so far is written first.
    if (!Writer.Flush())
        return;

    wxString message;
    const wxString host = wxString::FromUTF8(Device.Host);
    if (Link.ConnectTo(host.wc_str(), Device.Port, message))
    {
        Phase = LinkPhase::AwaitingEdge;
        Hooks.LinkSocket(static_cast<long long>(Link.GetSocket()));
        return;
    }
    if (Hooks.Stopping())
        return; // cut short by the stop request, not refused by the device
    const RecordStamp failedAt = Clock.Now();
    const auto wait = Backoff.Next();
    NextAttemptAt = failedAt.Steady + wait;
    RecordEvent failed = Event(RecordKind::ConnectFailed, failedAt);
    failed.Reason = message.utf8_string();
    failed.RetryInMs = wait.count();
    Writer.Record(failed);
}

// Decodes the received text, then goes on with the following poll steps while they find
// more text waiting, within the tick's budget, as the monitor does. Returns the result of
// the step that ended the run (a link edge still to be reported, or idle).
PollResult RecordSession::ReceiveWaitingText(wxString& message)
{
    const auto end = std::chrono::steady_clock::now() + TickDataBudget;
    PollResult result = PollData;
    while (result == PollData)
    {
        ReceiveText(message);
        message.clear();
        result = std::chrono::steady_clock::now() < end ? Link.Poll(message) : PollIdle;
    }
    return result;
}

void RecordSession::ReceiveText(const wxString& text)
{
    const RecordStamp now = Clock.Now();
    // The table and the held line agree with every record so far: a new file may start.
    Writer.Checkpoint(now);
    if (Raw)
    {
        RecordEvent received = Event(RecordKind::Received, now);
        received.Text = ReceivedBytes(text);
        Writer.Record(received);
    }
    RecordChangeLines(Decoder.Receive(Database, text, false, ToolkitTime(now), now.Steady), now);
}

void RecordSession::ReleaseHeldLine(const RecordStamp& now)
{
    RecordChangeLines(Decoder.Release(Database, false, ToolkitTime(now)), now);
}

// One change record per change line the decoder wrote, in its order: exactly the lines the
// monitor would log. Each line names its row by number (see NameRowsByNumber).
void RecordSession::RecordChangeLines(const wxString& changeLines, const RecordStamp& at)
{
    size_t start = 0;
    for (size_t end; (end = changeLines.find('\n', start)) != wxString::npos; start = end + 1)
    {
        // "<time>: #<row> in > <bits>" or "... out > ..."
        const wxString line = changeLines.substr(start, end - start);
        const size_t name = line.find(": #");
        const size_t arrow = line.find(" > ");
        if (name == wxString::npos || arrow == wxString::npos)
            continue;
        const wxString rowAndDirection = line.substr(name + 3, arrow - name - 3);
        const bool isOut = rowAndDirection.EndsWith(" out");
        long row = -1;
        if (!(isOut || rowAndDirection.EndsWith(" in")) || !rowAndDirection.BeforeFirst(' ').ToLong(&row) || row < 0 ||
            row >= static_cast<long>(RowLabels.size()))
            continue;
        RecordEvent event = Event(RecordKind::Change, at);
        event.Row = static_cast<int>(row);
        event.IsOut = isOut;
        event.Label = RowLabels[row];
        event.Bits = line.substr(arrow + 3).utf8_string();
        event.Hex = HexOfBits(event.Bits);
        Writer.Record(event);
    }
}

// The decoder names a changed row by its label, and labels may repeat (two slaves with the
// same identifier on nodes of the same type): so that every change line tells its row, the
// rows are named by their number in the table, and their own labels are kept apart.
void RecordSession::NameRowsByNumber()
{
    RowLabels.clear();
    for (int k = 0; k < Database.RowsInUse(); ++k)
    {
        RowLabels.push_back(Database.Rows[k].Label.utf8_string());
        Database.Rows[k].Label = wxString::Format("#%d", k);
    }
}

void RecordSession::OnConnected()
{
    // Text from before this connection belongs to no table the fetch will build.
    Decoder.Drop();
    Phase = LinkPhase::Up;
    const RecordStamp now = Clock.Now();
    RecordEvent connected = Event(RecordKind::Connected, now);
    if (WentDown)
        connected.GapMs = MillisecondsBetween(DownSince, now.Steady);
    Writer.Record(connected);
    // The configuration read may wait a quarter of a minute per command.
    if (!Writer.Flush())
        return;

    wxString message = "Connected";
    if (Link.ReadConfig(Config, message))
    {
        const BuildOutcome outcome = BuildRows(Config, Database);
        NameRowsByNumber();
        RecordEvent configuration = Event(RecordKind::Configuration, Clock.Now());
        configuration.Device = Device.Text();
        configuration.Config = &Config;
        configuration.Labels = &RowLabels;
        configuration.BuildError = wxString(BuildErrorLine(outcome)).Trim().utf8_string();
        Writer.Record(configuration);
        AttemptsSinceUp = 0;
        Backoff.Reset();
        return;
    }
    wxString ignored;
    if (Hooks.Stopping())
    {
        Link.Disconnect(ignored); // the read was cut short by the stop request
        return;
    }
    RecordEvent failed = Event(RecordKind::ConfigFailed, Clock.Now());
    failed.Reason = message.utf8_string();
    Writer.Record(failed);
    Link.Disconnect(ignored);
}

void RecordSession::OnDisconnected(const RecordStamp& now)
{
    Phase = LinkPhase::Down;
    Hooks.LinkSocket(-1);
    WentDown = true;
    DownSince = now.Steady;
    const auto wait = Backoff.Next();
    NextAttemptAt = now.Steady + wait;
    RecordEvent disconnected = Event(RecordKind::Disconnected, now);
    disconnected.RetryInMs = wait.count();
    Writer.Record(disconnected);
}

void RecordSession::Finish()
{
    ReleaseHeldLine(Clock.Now());
    Hooks.LinkSocket(-1);
    wxString ignored;
    Link.Disconnect(ignored);
}
