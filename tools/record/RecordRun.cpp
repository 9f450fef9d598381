/*
 * Runs a whole recording: it sets up the writer, then the broker side if a URL is given, then the
 * device session, and ticks until something ends the run. The session hands events to the writer,
 * which passes them to its readers, the broker's publisher among them, and keeps their text until
 * a flush. At the end the session finishes, the stop record is written, and only then does the
 * broker link drain. For the broker alone, NoRecords and Nowhere let the same loop run without
 * files.
 */
#include "RecordRun.h"
#include "BrokerLink.h"
#include "BrokerPublisher.h"
#include "RecordSession.h"
#include "RecordWriter.h"

#include <memory>
#include <thread>

namespace
{
/// The monitor's poll timer: one tick every 50 ms.
constexpr std::chrono::milliseconds TickPeriod{50};
/// How long a stop goes on publishing what waits for the broker.
constexpr std::chrono::milliseconds BrokerDrain{3000};

/// A run for the broker alone writes no records: this format keeps none, and this output
/// takes whatever it is given.
class NoRecords : public RecordFormat
{
public:
    const char* Extension() const override { return "none"; }
    // The writer drops an empty text only after it has called its readers, so the broker still
    // gets the event.
    std::string Write(const RecordingRecord&) override { return {}; }
    size_t SizeOfLast(const RecordingRecord&) const override { return 0; }
};

class Nowhere : public RecordOutput
{
public:
    bool NeedsNewFile(uint64_t, WallTime) const override { return !Started; }
    bool TimeIsUp(WallTime) const override { return !Started; }
    std::string NextFileName(WallTime) const override { return "nowhere"; }
    bool StartFile(WallTime, std::string&) override { return Started = true; }
    bool Append(const std::string&, std::string&) override { return true; }
    // The inner assignment yields false, so this reports success and tells the writer that no new
    // file start is needed.
    bool Reopen(bool& startsEmpty, std::string&) override { return !(startsEmpty = false); }
    bool StartsFiles() const override { return false; }

private:
    bool Started = false;
};

/// The broker's side of a run: the outbox between the recorder and the broker link, the
/// publisher that fills it from the recording's events, and the link.
struct BrokerSide
{
    BrokerSide(const BrokerSettings& settings, const RecordStamp& start, BrokerLink::Report report)
        : Outbox(settings.QueueBound), Publisher(Outbox, IsoUtcText(start.Wall)),
          Link(settings, Outbox, std::move(report))
    {
    }
    // Declared first because members are built in declaration order, and the publisher and the
    // link are both constructed from the outbox.
    BrokerOutbox Outbox;
    BrokerPublisher Publisher;
    BrokerLink Link;
};

void ReportError(std::FILE* errors, const std::string& text)
{
    std::fprintf(errors, "quorvane-record: %s\n", text.c_str());
    std::fflush(errors);
}

std::unique_ptr<RecordOutput> MakeOutput(const RecordOptions& options, const RecordFormat& format, std::FILE* errors)
{
    if (options.OutFolder.empty())
        return std::make_unique<StandardOutput>();
    const FolderRotation rotation{options.RotateSizeBytes, options.RotateTime, options.MaxFiles};
    return std::make_unique<FolderOutput>(options.OutFolder, format.Extension(), rotation,
                                          [errors](const std::string& warning) { ReportError(errors, warning); });
}
} // namespace

int RunRecorder(const RecordOptions& options, const RecordClock& clock, OperatorRequests& requests, std::FILE* errors)
{
    const bool brokerOnly = options.Broker.Only;
    const std::unique_ptr<RecordFormat> format =
        brokerOnly ? std::make_unique<NoRecords>() : MakeRecordFormat(options.Format);
    const std::unique_ptr<RecordOutput> output =
        brokerOnly ? std::make_unique<Nowhere>() : MakeOutput(options, *format, errors);
    const RecordStamp start = clock.Now();
    RecordWriter writer(*format, *output, RecordingInfo{options.Device.Text(), options.Raw, options.Count}, start);
    // The first file is begun here, so a folder that cannot be written ends the run before the
    // broker or the device is contacted.
    if (!writer.Start())
    {
        ReportError(errors, writer.ErrorText());
        return RecordExitRunError;
    }

    std::unique_ptr<BrokerSide> broker;
    if (!options.Broker.Url.empty())
    {
        const BrokerSettings& settings = options.Broker.Settings;
        if (!settings.Tls && !settings.Password.empty())
            ReportError(errors,
                        "warning: the broker's password travels in clear over mqtt:// (mqtts:// keeps it secret)");
        broker = std::make_unique<BrokerSide>(settings, start,
                                              [errors](const std::string& line) { ReportError(errors, line); });
        writer.AlsoTo([&broker](const RecordEvent& event, const RecordingRecord& record, long long change)
                      { broker->Publisher.Publish(event, record, change); });
        broker->Link.Start();
    }

    CConfigProtocol link;
    ReconnectBackoff backoff;
    SessionHooks hooks;
    hooks.Stopping = [&requests] { return requests.Stop.load() != 0; };
    hooks.LinkSocket = WatchLinkSocket;
    RecordSession session(link, options.Device, writer, clock, backoff, options.Raw, hooks);

    std::string stopReason;
    for (;;)
    {
        const auto tickStart = std::chrono::steady_clock::now();
        // The exchange clears the request before the reopening, so one that arrives meanwhile is
        // kept for the next tick.
        if (requests.Reopen.exchange(false))
            writer.Reopen(clock.Now());
        if (requests.Stop.load() == 0)
            session.Tick();
        const RecordStamp now = clock.Now();
        // Checked here as well as on received text, so a file whose time is up ends even while the
        // device is silent.
        writer.Checkpoint(now);
        writer.Flush();
        if (writer.Failed())
            break;
        // When several reasons hold in one tick, a signal wins over the count, and the count over
        // the duration.
        if (requests.Stop.load() != 0)
            stopReason = StopSignalName(requests.Stop.load());
        else if (writer.CountReached())
            stopReason = "count";
        else if (options.Duration && now.Steady - start.Steady >= *options.Duration)
            stopReason = "duration";
        if (!stopReason.empty())
            break;
        // Measured from the start of the tick: after 20 ms of work it sleeps 30 ms, and after 50
        // ms or more not at all.
        std::this_thread::sleep_until(tickStart + TickPeriod);
    }

    if (!writer.Failed())
    {
        // Finish may decode a held line into further changes, so it comes before the stop record
        // and before Changes is read.
        session.Finish();
        RecordEvent stopped;
        stopped.Kind = RecordKind::Stopped;
        stopped.Stamp = clock.Now();
        stopped.Reason = stopReason;
        stopped.ChangeCount = writer.Changes();
        writer.Record(stopped);
        writer.Flush();
    }
    // Finish clears the socket too, but a failed writer skips it; this covers both paths before
    // the drain.
    WatchLinkSocket(-1);
    if (broker)
        broker->Link.Stop(BrokerDrain);
    if (writer.Failed())
    {
        ReportError(errors, writer.ErrorText());
        return RecordExitRunError;
    }
    return RecordExitStopped;
}
