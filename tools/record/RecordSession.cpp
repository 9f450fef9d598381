#include "RecordSession.h"
#include "RecordText.h"

#include "database/TableBuild.h"
#include "database/TableSnapshot.h"

#include <wx/datetime.h>

namespace
{
/// Longest a tick goes on reading text that is already waiting: the monitor's budget, so
/// that the device's text is cut into the same texts as the monitor would read.
constexpr std::chrono::milliseconds DataBudget{20};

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
    {
        const TableSnapshot before(Database);
        Decoder.Release(Database, false, ToolkitTime(now));
        RecordChanges(before, now);
    }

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
    const auto end = std::chrono::steady_clock::now() + DataBudget;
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
    const TableSnapshot before(Database);
    Decoder.Receive(Database, text, false, ToolkitTime(now), now.Steady);
    RecordChanges(before, now);
}

// The change records of every row and direction that changed since `before`, in the order
// of the monitor's change lines: table order, data in before data out.
void RecordSession::RecordChanges(const TableSnapshot& before, const RecordStamp& at)
{
    for (const RowChange& change : ChangedRows(Database, before))
    {
        RecordEvent event = Event(RecordKind::Change, at);
        event.Row = change.Row;
        event.IsOut = change.IsOut;
        Writer.Record(event);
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
        RecordEvent configuration = Event(RecordKind::Configuration, Clock.Now());
        configuration.Config = &Config;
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
    const RecordStamp now = Clock.Now();
    const TableSnapshot before(Database);
    Decoder.Release(Database, false, ToolkitTime(now));
    RecordChanges(before, now);
    Hooks.LinkSocket(-1);
    wxString ignored;
    Link.Disconnect(ignored);
}
