#include "RecordSession.h"
#include "RecordText.h"

#include "database/BitText.h"
#include "database/TableBuild.h"

namespace
{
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

    Reading.Now = [this] { return Clock.Now(); };
    Reading.Received = [this](const wxString& text, const RecordStamp& at)
    {
        // The table and the held line agree with every record so far: a new file may start.
        Writer.Checkpoint(at);
        if (Raw)
        {
            RecordEvent received = Event(RecordKind::Received, at);
            received.Text = ReceivedBytes(text);
            Writer.Record(received);
        }
    };
    Reading.Changed = [this](const TableChanges& changes, const RecordStamp& at) { RecordChanges(changes, at); };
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
    const PollResult result = ReadLinkForTick(Link, Decoder, Database, Reading, message);
    const RecordStamp now = Clock.Now();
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

// One change record per row and direction that changed, in their order: exactly the lines
// the monitor would log, its bits with the least significant bit on the right.
void RecordSession::RecordChanges(const TableChanges& changes, const RecordStamp& at)
{
    for (const TableChanges::Change& change : changes.Items())
    {
        RecordEvent event = Event(RecordKind::Change, at);
        event.Row = change.Row;
        event.IsOut = change.IsOut;
        event.Label = Database.Rows[change.Row].Label.utf8_string();
        event.Bits = BitText(changes.BytesOf(change), change.Length, false).utf8_string();
        event.Hex = HexText(changes.BytesOf(change), change.Length);
        Writer.Record(event);
    }
}

void RecordSession::OnConnected()
{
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
    const auto build = [this]
    {
        const BuildOutcome outcome = BuildRows(Config, Database);
        RowLabels.clear();
        for (int k = 0; k < Database.RowsInUse(); ++k)
            RowLabels.push_back(Database.Rows[k].Label.utf8_string());
        RecordEvent configuration = Event(RecordKind::Configuration, Clock.Now());
        configuration.Device = Device.Text();
        configuration.Config = &Config;
        configuration.Labels = &RowLabels;
        configuration.BuildError = wxString(BuildErrorLine(outcome)).Trim().utf8_string();
        Writer.Record(configuration);
        AttemptsSinceUp = 0;
        Backoff.Reset();
    };
    if (ReadConfigurationAndBuild(Link, Decoder, Config, message, build))
        return;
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
    TableChanges released;
    Decoder.Release(Database, released);
    RecordChanges(released, Clock.Now());
    Hooks.LinkSocket(-1);
    wxString ignored;
    Link.Disconnect(ignored);
}
