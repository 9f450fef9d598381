// The program itself: its command line, its start-up line, its scenarios and its end.
#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <regex>

namespace
{
TEST(SimProgram, HelpDocumentsEveryFlag)
{
    const ProgramRun run = RunSimulatorToEnd({"--help"});
    EXPECT_EQ(run.ExitCode, 0);
    for (const char* flag :
         {"--listen", "--scenario", "--rate-ms", "--log", "--silent", "--reply-delay", "--error-at",
          "--unknown-at", "--close-after", "--split", "--garbage", "--flood", "--full-table", "--help"})
        EXPECT_NE(run.Output.find(flag), std::string::npos) << flag << " is not in --help";
}

TEST(SimProgram, BadArgumentsAndScenariosStopItWithAMessage)
{
    const struct
    {
        const char* What;
        std::vector<std::string> Arguments;
    } cases[] = {
        {"unknown flag", {"--bogus"}},
        {"listen without port", {"--listen", "127.0.0.1"}},
        {"port out of range", {"--listen", "127.0.0.1:65536"}},
        {"host name instead of address", {"--listen", "localhost:2323"}},
        {"rate of zero", {"--rate-ms", "0"}},
        {"step that does not exist", {"--error-at", "7"}},
        {"negative close time", {"--close-after", "-1"}},
        {"missing value", {"--reply-delay"}},
        {"no such scenario file", {"--scenario", "/nonexistent/quorvane.json"}},
        {"scenario not JSON", {"--scenario", WriteTempFile("broken.json", "{ \"nodes\": [ ")}},
        {"unknown pattern", {"--scenario", WriteTempFile("pattern.json", R"({ "pattern": "sine" })")}},
        {"seven nodes",
         {"--scenario", WriteTempFile("nodes.json", R"({ "nodes": [ {"type":2}, {"type":2}, {"type":2},
             {"type":2}, {"type":2}, {"type":2}, {"type":2} ] })")}},
        {"window of 256 bytes",
         {"--scenario",
          WriteTempFile("window.json",
                        R"({ "nodes": [ { "type": 2, "slaves": [ { "id": 1, "in_length": 256 } ] } ] })")}},
        {"misspelt key", {"--scenario", WriteTempFile("key.json", R"({ "rate": 100 })")}},
        {"key holding a line end", {"--scenario", WriteTempFile("key-lf.json", R"({ "rate\nms": 100 })")}},
        {"pattern holding line ends",
         {"--scenario", WriteTempFile("pattern-crlf.json", R"({ "pattern": "sine\r\nwave" })")}},
        {"script without the script pattern",
         {"--scenario",
          WriteTempFile("script.json", R"({ "script": [ { "at_ms": 0, "line": "Data in 1:01" } ] })")}},
    };
    for (const auto& bad : cases)
    {
        std::vector<std::string> arguments = {"--listen", "127.0.0.1:0"};
        arguments.insert(arguments.end(), bad.Arguments.begin(), bad.Arguments.end());
        const ProgramRun run = RunSimulatorToEnd(arguments);
        EXPECT_EQ(run.ExitCode, 2) << bad.What;
        EXPECT_EQ(run.Errors.rfind("quorvane-sim: ", 0), 0u) << bad.What << ": " << run.Errors;
        EXPECT_EQ(std::count(run.Errors.begin(), run.Errors.end(), '\n'), 1) << bad.What << ": one line";
        EXPECT_EQ(run.Errors.find('\r'), std::string::npos) << bad.What << ": one line";
        EXPECT_EQ(run.Output.find("listening"), std::string::npos) << bad.What;
    }
}

class SimStopSignal : public ::testing::TestWithParam<int>
{
};

TEST_P(SimStopSignal, PrintsItsListeningLineAndEndsCleanlyOnTheSignal)
{
    SimulatorProcess sim;
    ASSERT_TRUE(sim.Started());
    EXPECT_TRUE(
        std::regex_match(sim.FirstLine(), std::regex(R"(quorvane-sim listening on 127\.0\.0\.1:[1-9]\d*)")))
        << sim.FirstLine();
    MonitorClient client(sim.Port()); // stopping with a monitor connected
    ASSERT_TRUE(Exchange(client, "get config S"));

    const std::optional<int> status = sim.Stop(GetParam());
    ASSERT_TRUE(status) << "it did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
    EXPECT_TRUE(client.WaitForClose(1000));
}

INSTANTIATE_TEST_SUITE_P(Signals, SimStopSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info)
                         { return std::string(info.param == SIGTERM ? "Term" : "Int"); });

TEST(SimProgram, EveryBundledScenarioServesAWholeConfigurationFetch)
{
    std::vector<std::string> files;
    if (DIR* directory = opendir(QUORVANE_SIM_SCENARIO_DIR))
    {
        while (const dirent* entry = readdir(directory))
        {
            const std::string name = entry->d_name;
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0)
                files.push_back(std::string(QUORVANE_SIM_SCENARIO_DIR) + "/" + name);
        }
        closedir(directory);
    }
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files)
    {
        SimulatorProcess sim({"--scenario", file});
        ASSERT_TRUE(sim.Started()) << file;
        MonitorClient client(sim.Port());
        DeviceConfig config{};
        const std::optional<std::string> failure = FetchConfiguration(client, config);
        EXPECT_FALSE(failure) << file << ": " << failure.value_or("");
    }
}
} // namespace
