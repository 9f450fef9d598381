// quorvane-sim: plays the I/O interface device on a TCP port for the Quorvane Monitor.
#include "ReplaySource.h"
#include "Scenario.h"
#include "SimOptions.h"
#include "SimServer.h"
#include "Version.h"
#include "WireLog.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace
{
// Returns the code it is given, so main can report and exit in one statement: 2 for bad options or
// files, 1 when the server cannot start.
int Fail(const std::string& message, int code)
{
    std::fprintf(stderr, "quorvane-sim: %s\n", message.c_str());
    return code;
}
} // namespace

int main(int argc, char** argv)
{
    SimOptions options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error))
        return Fail(error, 2);
    if (options.ShowHelp)
    {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }
    if (options.ShowVersion)
    {
        std::printf("quorvane-sim %s\n", QuorvaneVersion);
        return 0;
    }

    Scenario scenario;
    // The full table wins over a scenario file if both are given; its rate is 1000 unless one was
    // set.
    if (options.FullTable)
        scenario = FullTableScenario(options.RateMs.value_or(1000));
    else if (!options.ScenarioFile.empty())
    {
        if (!LoadScenarioFile(options.ScenarioFile, scenario, error))
            return Fail("scenario " + error, 2);
    }
    else
        scenario = BuiltInScenario();
    // Must follow loading, so that the command line overrides the file's rate, and precede
    // BuildDeviceConfig, which reads the scenario.
    if (options.RateMs)
        scenario.RateMs = *options.RateMs;
    const DeviceConfig config = BuildDeviceConfig(scenario);

    std::unique_ptr<ReplaySource> replay;
    if (!options.ReplayFile.empty())
    {
        auto file = std::make_unique<std::ifstream>(options.ReplayFile, std::ios::binary);
        if (!*file)
            return Fail("cannot open the recording " + options.ReplayFile, 2);
        replay = std::make_unique<ReplaySource>(
            std::move(file), options.ReplayFile, ReplaySettings{options.ReplaySpeed.value_or(1.0), options.ReplayLoop},
            [](const std::string& note) { std::fprintf(stderr, "quorvane-sim: %s\n", note.c_str()); });
        if (!replay->Open(error))
            return Fail(error, 2);
    }

    WireLog log;
    // Opening empties an existing log, so this waits until the options, scenario and recording
    // have been accepted.
    if (!options.LogFile.empty() && !log.Open(options.LogFile))
        return Fail("cannot write the log file " + options.LogFile, 2);

    // The replay pointer is null without a recording. Declared last, the server is destroyed
    // before the log and replay it was given.
    SimServer server(options, scenario, config, log, replay.get());
    if (!server.InstallStopSignals(error) || !server.Listen(error))
        return Fail(error, 1);

    // Scripts and tests wait for this line to learn the port.
    std::printf("quorvane-sim listening on %s\n", server.ListeningAddress().c_str());
    // Piped stdout is normally block-buffered; unflushed, the line could stay unseen while Run
    // blocks.
    std::fflush(stdout);

    server.Run();
    return 0;
}
