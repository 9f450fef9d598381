// quorvane-record: records what an I/O interface device reports, unattended, with the
// monitor's own link and decoding; or converts a recording it made (--from).
#include "RecordConversion.h"
#include "RecordOptions.h"
#include "RecordPlatform.h"
#include "RecordRun.h"

#include "Version.h"

#include <wx/init.h>

#include <cstdio>

int main(int argc, char** argv)
{
    RecordOptions options;
    std::string error;
    if (!ParseRecordOptions(argc, argv, options, error))
    {
        std::fprintf(stderr, "quorvane-record: %s\n", error.c_str());
        return RecordExitUsage;
    }
    if (options.ShowHelp)
    {
        std::fputs(RecordHelpText().c_str(), stdout);
        return RecordExitStopped;
    }
    if (options.ShowVersion)
    {
        std::printf("quorvane-record %s\n", QuorvaneVersion);
        return RecordExitStopped;
    }

    if (!options.FromFiles.empty())
    {
        // The toolkit's base library: dates for the text form.
        wxInitializer toolkit(argc, argv);
        if (!toolkit.IsOk())
        {
            std::fprintf(stderr, "quorvane-record: cannot start the toolkit's base library\n");
            return RecordExitRunError;
        }
        return ConvertRecording(options, stderr);
    }

    if (!InstallRequestHandlers(error))
    {
        std::fprintf(stderr, "quorvane-record: %s\n", error.c_str());
        return RecordExitRunError;
    }
    // The toolkit's base library: sockets, strings and dates, no window.
    wxInitializer toolkit(argc, argv);
    if (!toolkit.IsOk())
    {
        std::fprintf(stderr, "quorvane-record: cannot start the toolkit's base library\n");
        return RecordExitRunError;
    }
    wxSetAssertHandler(nullptr); // as in the monitor: the toolkit's assertions are off

    const SystemRecordClock clock;
    return RunRecorder(options, clock, Requests(), stderr);
}
