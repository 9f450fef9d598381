// The simulator's command line in-process: values read as strtol and strtod read them,
// getopt's conventions (abbreviated long options, "--", the last of a repeated option), and
// of several faults the first reported. The program's own messages and exit status are in
// SimProgramTest.
#include "SimOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace
{
// Puts a program name in front of the arguments and hands ParseOptions the argc and argv it would
// get from a shell. The arguments are taken by value because the list is changed here.
bool Parse(std::vector<std::string> arguments, SimOptions& options, std::string& error)
{
    // The name fills argv[0], which getopt passes over; without it the first real argument would
    // go unread. It goes in before any pointer is taken, since inserting moves the strings.
    arguments.insert(arguments.begin(), "quorvane-sim");
    std::vector<const char*> argv;
    // By reference, as a copy would die at the end of each round and leave its c_str() pointer
    // dangling.
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    return ParseOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

// Each row goes through Parse, and its predicate then looks at the options that came out. "010"
// must give 10, where a reading with octal prefixes would give 8, and "08" must give 8, where such
// a reading would stop after the 0.
TEST(SimOptions, ValuesAreReadAsTheProgramAlwaysReadThem)
{
    const struct
    {
        const char* What;
        std::vector<std::string> Arguments;
        std::function<bool(const SimOptions&)> Holds;
    } cases[] = {
        {"a leading zero is decimal, not octal", {"--rate-ms", "010"}, [](auto& o) { return o.RateMs == 10; }},
        {"a digit past 7 after a leading zero", {"--reply-delay", "08"}, [](auto& o) { return o.ReplyDelayMs == 8; }},
        {"a sign and blanks before the digits", {"--split-bytes", " +7"}, [](auto& o) { return o.SplitBytes == 7; }},
        {"the port of the listening address",
         {"--listen", "127.0.0.2:010"},
         [](auto& o) { return o.ListenAddress == "127.0.0.2" && o.ListenPort == 10; }},
        {"seconds as strtod reads them", {"--close-after", "0.1"}, [](auto& o) { return o.CloseAfterSeconds == 0.1; }},
        {"a speed as strtod reads it",
         {"--replay", "r.jsonl", "--speed", "0.3"},
         [](auto& o) { return o.ReplaySpeed == 0.3; }},
        {"the slowest speed",
         {"--replay", "r.jsonl", "--speed", "0.01"},
         [](auto& o) { return o.ReplaySpeed == 0.01; }},
        {"the fastest speed",
         {"--replay", "r.jsonl", "--speed", "1000"},
         [](auto& o) { return o.ReplaySpeed == 1000; }},
        {"steps in either case, given again and again",
         {"--error-at", "s", "--error-at", "0", "--error-at=e"},
         [](auto& o) {
             // A set leaves the order of the options out of the comparison. The lower-case "s" and
             // "e" must arrive as the capitals 'S' and 'E'.
             return o.ErrorAt == std::set<char>{'S', '0', 'E'};
         }},
        {"the last of a repeated value",
         {"--reply-delay", "5", "--reply-delay", "9"},
         [](auto& o) { return o.ReplyDelayMs == 9; }},
        {"a gap of zero after an equals sign",
         {"--split-gap=0", "--split"},
         [](auto& o) { return o.SplitGapMs == 0 && o.Split; }},
        {"a value that looks like a flag",
         {"--scenario", "--silent"},
         [](auto& o) { return o.ScenarioFile == "--silent" && !o.Silent; }},
        {"a long option by the start of its name",
         {"--reply", "50", "--sil"},
         [](auto& o) { return o.ReplyDelayMs == 50 && o.Silent; }},
        {"a name that is another's start is itself", {"--split"}, [](auto& o) { return o.Split; }},
        {"-- ends the options", {"--silent", "--"}, [](auto& o) { return o.Silent; }},
        {"-h asks for help", {"-h"}, [](auto& o) { return o.ShowHelp; }},
    };
    for (const auto& c : cases)
    {
        // New for every row, so that a value set by one row cannot satisfy the next.
        SimOptions options;
        std::string error;
        // A refused row ends the test here, since its predicate would judge half-filled options. A
        // wrong value below only marks the row, and the others still run.
        ASSERT_TRUE(Parse(c.Arguments, options, error)) << c.What << ": " << error;
        EXPECT_TRUE(c.Holds(options)) << c.What;
    }
}

// Most rows hold two faults and expect the one met first. A stray argument is the exception: it is
// judged after the options, so "stray --rate-ms 0" reports the rate. "--rep" begins both
// --reply-delay and --replay and so counts as unknown, while "--sil" fits one option and is named
// in the message as it was typed.
TEST(SimOptions, OfSeveralFaultsTheFirstIsReported)
{
    const struct
    {
        std::vector<std::string> Arguments;
        const char* Says;
    } cases[] = {
        {{"--rate-ms", "0", "--bogus"}, "bad value '0' for --rate-ms"},
        {{"--bogus", "--rate-ms", "0"}, "unknown option '--bogus'"},
        {{"--split-gap", "-1", "--rate-ms", "0"}, "bad value '-1' for --split-gap"},
        {{"--rate-ms", "0", "--silent=yes"}, "bad value '0' for --rate-ms"},
        {{"--silent=yes", "--rate-ms", "0"}, "--silent takes no value"},
        {{"--rate-ms", "0", "--reply-delay"}, "bad value '0' for --rate-ms"},
        {{"stray", "--rate-ms", "0"}, "bad value '0' for --rate-ms"},
        {{"--rate-ms", "0x10"}, "bad value '0x10' for --rate-ms"},
        {{"--close-after", "nan"}, "bad value 'nan' for --close-after"},
        {{"--listen="}, "bad value '' for --listen"},
        {{"--rep", "5"}, "unknown option '--rep'"},
        {{"--sil=yes"}, "--sil takes no value"},
        {{"-hx"}, "unknown option '-hx'"},
        {{"--", "--silent"}, "unknown option '--silent'"},
        {{"--help", "--split", "--split-bytes", "7"}, "--split and --split-bytes cannot be given together"},
    };
    for (const auto& c : cases)
    {
        SimOptions options;
        std::string error;
        EXPECT_FALSE(Parse(c.Arguments, options, error)) << ::testing::PrintToString(c.Arguments);
        // Position 0 means the message begins with the expected words; what follows them, such as
        // the accepted range, is left open.
        EXPECT_EQ(0u, error.find(c.Says)) << ::testing::PrintToString(c.Arguments) << " gave: " << error;
    }
}
} // namespace
