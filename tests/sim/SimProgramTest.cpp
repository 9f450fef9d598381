// The program itself: its command line, its start-up line, its scenarios and its end.
#include "SimTestSupport.h"
#include "Version.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <regex>

namespace
{
// Looks for each flag as plain text in the output. Where an entry carries its value name, as
// "--split-bytes N", that wording must appear too, so "--split" alone cannot stand in for it.
TEST(SimProgram, HelpDocumentsEveryFlag)
{
    const ProgramRun run = RunSimulatorToEnd({"--help"});
    EXPECT_EQ(run.ExitCode, 0);
    for (const char* flag :
         {"--listen",   "--scenario",     "--rate-ms",          "--log",   "--silent",        "--reply-delay",
          "--error-at", "--unknown-at",   "--close-after",      "--split", "--split-bytes N", "--split-gap MS",
          "--garbage",  "--unterminated", "--fragment-at STEP", "--flood", "--full-table",    "--replay FILE",
          "--speed X",  "--loop",         "--nul-ended",        "--help",  "--version"})
        EXPECT_NE(run.Output.find(flag), std::string::npos) << flag << " is not in --help";
}

TEST(SimProgram, VersionIsTheProjectsOne)
{
    const ProgramRun run = RunSimulatorToEnd({"--version"});
    EXPECT_EQ(run.ExitCode, 0);
    // The whole output is compared, so an extra line or a missing line end fails as well.
    EXPECT_EQ(std::string("quorvane-sim ") + QuorvaneVersion + "\n", run.Output);
}

// Runs the program once per row and holds each run to the same form: exit status 2, a single line
// on the error output that starts with the program's name, and no listening line. The rows cover
// the command line first, then scenario files that are written while the table is built.
TEST(SimProgram, BadArgumentsAndScenariosStopItWithAMessage)
{
    const struct
    {
        const char* What;
        std::vector<std::string> Arguments;
        const char* Says; ///< part of the message, naming what is wrong
    } cases[] = {
        {"unknown flag", {"--bogus"}, "unknown option '--bogus'"},
        {"unknown short flag", {"-x"}, "unknown option '-x'"},
        {"a stray argument", {"--silent", "stray"}, "unknown option 'stray'"},
        {"a value on a flag that takes none", {"--silent=yes"}, "--silent takes no value"},
        {"listen without port", {"--listen", "127.0.0.1"}, "bad value '127.0.0.1' for --listen"},
        {"port out of range", {"--listen", "127.0.0.1:65536"}, "bad value '127.0.0.1:65536' for --listen"},
        {"host name instead of address", {"--listen", "localhost:2323"}, "bad value 'localhost:2323' for --listen"},
        {"rate of zero", {"--rate-ms", "0"}, "bad value '0' for --rate-ms"},
        {"step that does not exist", {"--error-at", "7"}, "bad value '7' for --error-at"},
        {"negative close time", {"--close-after", "-1"}, "bad value '-1' for --close-after"},
        {"missing value", {"--reply-delay"}, "--reply-delay needs a value"},
        {"pieces of no bytes",
         {"--split-bytes", "0"},
         "bad value '0' for --split-bytes: expected a number of bytes from 1 to 65535"},
        {"pieces over 65535 bytes", {"--split-bytes", "65536"}, "bad value '65536' for --split-bytes"},
        {"piece size not a number", {"--split-bytes", "7b"}, "bad value '7b' for --split-bytes"},
        {"piece size missing", {"--split-bytes"}, "--split-bytes needs a value"},
        {"negative gap",
         {"--split-bytes", "7", "--split-gap", "-1"},
         "bad value '-1' for --split-gap: expected milliseconds from 0 to 3600000"},
        {"gap not a number", {"--split-bytes", "7", "--split-gap", "90ms"}, "bad value '90ms' for --split-gap"},
        {"both ways of cutting",
         {"--split", "--split-bytes", "7"},
         "--split and --split-bytes cannot be given together"},
        {"gap without a cut",
         {"--split-gap", "90"},
         "--split-gap needs --split, --split-bytes, --unterminated or --fragment-at"},
        {"unterminated messages with garbage", {"--unterminated", "--garbage"}, "cannot be given together"},
        {"unterminated messages ended by a NUL",
         {"--unterminated", "--nul-ended"},
         "--unterminated and --nul-ended cannot be given together"},
        {"fragment at a step that does not exist", {"--fragment-at", "X"}, "bad value 'X' for --fragment-at"},
        {"no such scenario file",
         {"--scenario", "/nonexistent/quorvane.json"},
         "cannot open /nonexistent/quorvane.json"},
        {"scenario not JSON", {"--scenario", WriteTempFile("broken.json", "{ \"nodes\": [ ")}, "not valid JSON"},
        {"unknown pattern",
         {"--scenario", WriteTempFile("pattern.json", R"({ "pattern": "sine" })")},
         "unknown pattern \"sine\""},
        {"seven nodes",
         {"--scenario", WriteTempFile("nodes.json", R"({ "nodes": [ {"type":2}, {"type":2}, {"type":2},
             {"type":2}, {"type":2}, {"type":2}, {"type":2} ] })")},
         "nodes: at most 6 entries"},
        {"window of 256 bytes",
         {"--scenario",
          WriteTempFile("window.json",
                        R"({ "nodes": [ { "type": 2, "slaves": [ { "id": 1, "in_length": 256 } ] } ] })")},
         "nodes[0].slaves[0].in_length"},
        {"misspelt key", {"--scenario", WriteTempFile("key.json", R"({ "rate": 100 })")}, "unknown key \"rate\""},
        {"key holding a line end",
         {"--scenario", WriteTempFile("key-lf.json", R"({ "rate\nms": 100 })")},
         "unknown key"},
        {"pattern holding line ends",
         {"--scenario", WriteTempFile("pattern-crlf.json", R"({ "pattern": "sine\r\nwave" })")},
         "unknown pattern"},
        {"script without the script pattern",
         {"--scenario", WriteTempFile("script.json", R"({ "script": [ { "at_ms": 0, "line": "Data in 1:01" } ] })")},
         "\"script\" goes with \"pattern\": \"script\""},
    };
    for (const auto& bad : cases)
    {
        // Port 0 lets the system pick a free port, so a row that is wrongly accepted does not
        // collide with another simulator. Rows that test --listen give the option a second time
        // after this one, and their value must be refused all the same.
        std::vector<std::string> arguments = {"--listen", "127.0.0.1:0"};
        arguments.insert(arguments.end(), bad.Arguments.begin(), bad.Arguments.end());
        const ProgramRun run = RunSimulatorToEnd(arguments);
        EXPECT_EQ(run.ExitCode, 2) << bad.What;
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the text begins with the prefix.
        EXPECT_EQ(run.Errors.rfind("quorvane-sim: ", 0), 0u) << bad.What << ": " << run.Errors;
        EXPECT_NE(run.Errors.find(bad.Says), std::string::npos) << bad.What << ": " << run.Errors;
        // The rows with line ends inside a key or a pattern name aim at this check: quoting such a
        // name unchanged would break the message into two lines.
        EXPECT_EQ(std::count(run.Errors.begin(), run.Errors.end(), '\n'), 1) << bad.What << ": one line";
        // A carriage return is looked for separately, because the count above sees line feeds
        // only; the pattern "sine\r\nwave" holds both.
        EXPECT_EQ(run.Errors.find('\r'), std::string::npos) << bad.What << ": one line";
        // A refused start must not have announced a port, which a script waiting for that line
        // would take for success.
        EXPECT_EQ(run.Output.find("listening"), std::string::npos) << bad.What;
    }
}

/// True when a listener could bind 127.0.0.1:`port` now, binding as the simulator does.
bool LoopbackPortIsFree(uint16_t port)
{
    // Close-on-exec keeps the probe out of any process started while it is open.
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // No socket counts as a port that is not free, so the caller skips its test instead of failing
    // it.
    if (probe < 0)
        return false;
    const int yes = 1;
    // Without this, connections of an earlier run still in TIME_WAIT could make the bind fail
    // although a listener with the same option would get the port.
    setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool bound = bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    // Closed before returning, since the simulator is to bind the same port next.
    close(probe);
    return bound;
}

// Uses the fixed port 2323, unlike the tests that take the port from the running simulator. Beyond
// the start-up line it makes one real exchange, which shows that the announced address is the one
// served.
TEST(SimProgram, ListensOnLoopbackPort2323WhenNotToldWhere)
{
    // Another simulator (./run.sh, a colleague's run) may hold the port; the check is then
    // impossible, not failed. One that takes it between this probe and the start fails the test.
    if (!LoopbackPortIsFree(2323))
        GTEST_SKIP() << "127.0.0.1:2323 is taken";
    // The argument list is empty and AsArgued is given, so the address checked below comes from
    // the program's own default.
    SimulatorProcess sim({}, SimulatorListen::AsArgued);
    ASSERT_TRUE(sim.Started());
    EXPECT_EQ(sim.FirstLine(), "quorvane-sim listening on 127.0.0.1:2323");
    MonitorClient client(2323);
    ASSERT_TRUE(client.Connected());
    const std::optional<DeviceLine> reply = Exchange(client, "get config S");
    // The reply is optional and is dereferenced on the next line, so a missing one has to end the
    // test here.
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Text, "Get config S OK");
}

// The parameter is the number of the signal that ends the simulator.
class SimStopSignal : public ::testing::TestWithParam<int>
{
};

// Runs once for each signal, with a monitor connected while the signal arrives, and checks both
// sides of the end: the exit status of the process and the close seen by the client.
TEST_P(SimStopSignal, PrintsItsListeningLineAndEndsCleanlyOnTheSignal)
{
    SimulatorProcess sim;
    ASSERT_TRUE(sim.Started());
    // The port must start with a digit from 1 to 9, so a line that repeats a requested port 0
    // fails; the line has to name the port really bound. regex_match compares the whole line, not
    // a part of it.
    EXPECT_TRUE(std::regex_match(sim.FirstLine(), std::regex(R"(quorvane-sim listening on 127\.0\.0\.1:[1-9]\d*)")))
        << sim.FirstLine();
    MonitorClient client(sim.Port()); // stopping with a monitor connected
    // A completed exchange proves that the simulator has accepted the connection. A bare connect
    // could still be waiting in the kernel's queue when the signal arrives.
    ASSERT_TRUE(Exchange(client, "get config S"));

    const std::optional<int> status = sim.Stop(GetParam());
    ASSERT_TRUE(status) << "it did not end";
    // WIFEXITED is false for a process killed by the signal itself, so status 0 here means that
    // the program caught the signal and returned on its own.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
    EXPECT_TRUE(client.WaitForClose(1000));
}

// The function gives each instance a readable ending, Term or Int, in place of its index;
// GoogleTest wants these names unique within the suite.
INSTANTIATE_TEST_SUITE_P(Signals, SimStopSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info)
                         { return std::string(info.param == SIGTERM ? "Term" : "Int"); });

// Collects the scenario files at run time, so a file added to the directory is tested without a
// change here. Each one gets its own simulator and client, and both end with their round of the
// loop.
TEST(SimProgram, EveryBundledScenarioServesAWholeConfigurationFetch)
{
    std::vector<std::string> files;
    if (DIR* directory = opendir(QUORVANE_SIM_SCENARIO_DIR))
    {
        while (const dirent* entry = readdir(directory))
        {
            // Copied at once, because the next readdir may overwrite the entry.
            const std::string name = entry->d_name;
            // The size is checked first so that size() - 5 cannot wrap round for short names such
            // as "." and "..". For "a.json" the size is 6 and the comparison starts at 1; a file
            // named just ".json" is left out.
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0)
                files.push_back(std::string(QUORVANE_SIM_SCENARIO_DIR) + "/" + name);
        }
        closedir(directory);
    }
    // A directory that cannot be opened, or holds no scenario, would otherwise let the loop below
    // pass without testing anything.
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
