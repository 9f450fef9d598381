#include "RecordRun.h"
#include "RecordSession.h"
#include "RecordWriter.h"

#include <memory>
#include <thread>

namespace
{
/// The monitor's poll timer: one tick every 50 ms.
constexpr std::chrono::milliseconds TickPeriod{50};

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
    const std::unique_ptr<RecordFormat> format = MakeRecordFormat(options.Format);
    const std::unique_ptr<RecordOutput> output = MakeOutput(options, *format, errors);
    const RecordStamp start = clock.Now();
    RecordWriter writer(*format, *output, RecordingInfo{options.Device.Text(), options.Raw, options.Count}, start);
    if (!writer.Start())
    {
        ReportError(errors, writer.ErrorText());
        return RecordExitRunError;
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
        if (requests.Reopen.exchange(false))
            writer.Reopen(clock.Now());
        if (requests.Stop.load() == 0)
            session.Tick();
        const RecordStamp now = clock.Now();
        writer.Checkpoint(now);
        writer.Flush();
        if (writer.Failed())
            break;
        if (requests.Stop.load() != 0)
            stopReason = StopSignalName(requests.Stop.load());
        else if (writer.CountReached())
            stopReason = "count";
        else if (options.Duration && now.Steady - start.Steady >= *options.Duration)
            stopReason = "duration";
        if (!stopReason.empty())
            break;
        std::this_thread::sleep_until(tickStart + TickPeriod);
    }

    if (!writer.Failed())
    {
        session.Finish();
        RecordEvent stopped;
        stopped.Kind = RecordKind::Stopped;
        stopped.Stamp = clock.Now();
        stopped.Reason = stopReason;
        stopped.ChangeCount = writer.Changes();
        writer.Record(stopped);
        writer.Flush();
    }
    WatchLinkSocket(-1);
    if (writer.Failed())
    {
        ReportError(errors, writer.ErrorText());
        return RecordExitRunError;
    }
    return RecordExitStopped;
}
