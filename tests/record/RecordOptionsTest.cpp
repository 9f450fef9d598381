// The recorder's command line: what it accepts, and the one-line reason for what it refuses.
#include "RecordOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
// Puts a program name in front of the arguments, so ParseRecordOptions gets them laid out as main
// would. The vector is taken by value because it is changed here, which leaves the callers' tables
// as they were.
bool Parse(std::vector<std::string> arguments, RecordOptions& options, std::string& error)
{
    arguments.insert(arguments.begin(), "quorvane-record");
    std::vector<const char*> argv;
    // The pointers are taken after the insert, which moves the strings and would leave earlier
    // pointers dangling. The array has no null pointer at its end, unlike main's argv: the count
    // is its sole bound.
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    return ParseRecordOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}
} // namespace

TEST(RecordOptions, ADeviceAloneRecordsJsonLinesToStandardOutputForever)
{
    RecordOptions options;
    std::string error;
    // ASSERT rather than EXPECT: after a refused command line the checks below would compare
    // values that mean nothing.
    ASSERT_TRUE(Parse({"127.0.0.1:2323"}, options, error)) << error;
    EXPECT_EQ("127.0.0.1", options.Device.Host);
    EXPECT_EQ(2323, options.Device.Port);
    EXPECT_EQ(FormatKind::Jsonl, options.Format);
    EXPECT_TRUE(options.OutFolder.empty());
    // An empty Duration and a Count of 0 stand for no limit. Zero can't be confused with a user's
    // own choice, since `--count 0` and `--duration 0` are refused in the table of bad command
    // lines.
    EXPECT_FALSE(options.Duration);
    EXPECT_EQ(0, options.Count);
    EXPECT_FALSE(options.Raw);
}

TEST(RecordOptions, EveryOptionIsTakenWithItsValueNextOrAfterAnEqualsSign)
{
    RecordOptions options;
    std::string error;
    // Both spellings are mixed in one command line, with the device last, so a value taken from
    // the wrong argument would shift the ones after it.
    ASSERT_TRUE(Parse({"--format", "csv", "--out=/var/log/quorvane", "--rotate-size", "0.5", "--rotate-time=hourly",
                       "--max-files", "48", "--duration", "2h", "--count=1000", "--raw", "plc-7.example:23"},
                      options, error))
        << error;
    EXPECT_EQ(FormatKind::Csv, options.Format);
    EXPECT_EQ("/var/log/quorvane", options.OutFolder);
    // 0.5 megabytes of 1048576 bytes are 524288 bytes.
    EXPECT_EQ(524288u, options.RotateSizeBytes);
    EXPECT_EQ(TimeRotation::Hourly, options.RotateTime);
    EXPECT_EQ(48, options.MaxFiles);
    // 2h is 2 x 3600 x 1000 = 7200000 ms.
    EXPECT_EQ(std::chrono::milliseconds(7200000), options.Duration);
    EXPECT_EQ(1000, options.Count);
    EXPECT_TRUE(options.Raw);
    EXPECT_EQ("plc-7.example", options.Device.Host);
    EXPECT_EQ(23, options.Device.Port);

    // A bare number is in seconds and may have a fraction, so 1.5 gives 1500 ms. A suffix scales
    // it: 15m is 15 x 60000 = 900000 ms and 3d is 3 x 86400000 = 259200000 ms.
    const struct
    {
        const char* Text;
        long long Ms;
    } durations[] = {{"90", 90000}, {"90s", 90000}, {"1.5", 1500}, {"15m", 900000}, {"3d", 259200000}};
    for (const auto& d : durations)
    {
        ASSERT_TRUE(Parse({"--duration", d.Text, "127.0.0.1:23"}, options, error)) << d.Text << ": " << error;
        EXPECT_EQ(std::chrono::milliseconds(d.Ms), options.Duration) << d.Text;
    }
    // 65535 is the highest port taken and 255 the highest address part; the refusals below begin
    // one past each, at 65536 and 256 or more.
    ASSERT_TRUE(
        Parse({"--format", "text", "--rotate-time", "daily", "--out", "d", "10.0.0.255:65535"}, options, error));
    EXPECT_EQ(FormatKind::Text, options.Format);
    EXPECT_EQ(TimeRotation::Daily, options.RotateTime);
    EXPECT_EQ(65535, options.Device.Port);
}

TEST(RecordOptions, BadCommandLinesAreRefusedWithOneLineSayingWhatIsWrong)
{
    // Numbers must be plain digits through to their end: a sign, a leading blank, an exponent or
    // trailing letters refuse the whole value, where a lenient C conversion would read `23x` as
    // 23. A size must come to at least one byte: 0.0000001 x 1048576 is about 0.1, so it is
    // refused. The rotation options depend on --out, and with --from they are refused even when
    // --out is given.
    const struct
    {
        std::vector<std::string> Arguments;
        // A part of the expected message, looked for anywhere in it, so a row quotes just the
        // words that tell its fault from the others.
        const char* Says;
    } cases[] = {
        {{}, "no device given"},
        {{"127.0.0.1:23", "127.0.0.2:23"}, "one device only"},
        {{"127.0.0.1"}, "bad device '127.0.0.1': expected HOST:PORT"},
        {{":23"}, "bad device ':23'"},
        {{"127.0.0.1:"}, "bad device '127.0.0.1:'"},
        {{"127.0.0.1:0"}, "bad device '127.0.0.1:0'"},
        {{"127.0.0.1:65536"}, "bad device '127.0.0.1:65536'"},
        {{"127.0.0.1:23x"}, "bad device '127.0.0.1:23x'"},
        {{"127.0.0.1:-23"}, "bad device '127.0.0.1:-23'"},
        {{"127.0.0.1:+23"}, "bad device '127.0.0.1:+23'"},
        {{"300.1.1.1:23"}, "bad device '300.1.1.1:23'"},
        {{"1.2.3:23"}, "bad device '1.2.3:23'"},
        {{"bad_host:23"}, "bad device 'bad_host:23'"},
        {{"-host.example:23"}, "unknown option '-host.example:23'"},
        {{"host-.example:23"}, "bad device 'host-.example:23'"},
        {{"--bogus", "127.0.0.1:23"}, "unknown option '--bogus'"},
        {{"--format", "xml", "127.0.0.1:23"}, "bad value 'xml' for --format: expected jsonl, csv or text"},
        {{"127.0.0.1:23", "--format"}, "--format needs a value"},
        {{"--raw=yes", "127.0.0.1:23"}, "--raw takes no value"},
        {{"--out", "", "127.0.0.1:23"}, "bad value '' for --out"},
        {{"--rotate-size", "0", "--out", "d", "127.0.0.1:23"}, "bad value '0' for --rotate-size"},
        {{"--rotate-size", "-5", "--out", "d", "127.0.0.1:23"}, "bad value '-5' for --rotate-size"},
        {{"--rotate-size", "5MB", "--out", "d", "127.0.0.1:23"}, "bad value '5MB' for --rotate-size"},
        {{"--rotate-size", "0.0000001", "--out", "d", "127.0.0.1:23"}, "bad value '0.0000001' for --rotate-size"},
        {{"--rotate-time", "weekly", "--out", "d", "127.0.0.1:23"}, "expected hourly or daily"},
        {{"--max-files", "0", "--out", "d", "127.0.0.1:23"}, "bad value '0' for --max-files"},
        {{"--max-files", "+3", "--out", "d", "127.0.0.1:23"}, "bad value '+3' for --max-files"},
        {{"--duration", "0", "127.0.0.1:23"}, "bad value '0' for --duration"},
        {{"--duration", "2w", "127.0.0.1:23"}, "bad value '2w' for --duration"},
        {{"--duration", "m", "127.0.0.1:23"}, "bad value 'm' for --duration"},
        {{"--count", "0", "127.0.0.1:23"}, "bad value '0' for --count"},
        {{"--count", "1e3", "127.0.0.1:23"}, "bad value '1e3' for --count"},
        {{"--count", " 5", "127.0.0.1:23"}, "bad value ' 5' for --count"},
        {{"--rotate-size", "10", "127.0.0.1:23"}, "need --out: standard output is not rotated"},
        {{"--rotate-time", "hourly", "127.0.0.1:23"}, "need --out"},
        {{"--max-files", "3", "127.0.0.1:23"}, "need --out"},
        {{"--from"}, "--from needs a value"},
        {{"--from", ""}, "bad value '' for --from"},
        {{"--from", "a.jsonl", "--raw"}, "record a device: not with --from"},
        {{"--from", "a.jsonl", "--count", "5"}, "not with --from"},
        {{"--from", "a.jsonl", "--duration", "5"}, "not with --from"},
        {{"--from", "a.jsonl", "--out", "d", "--rotate-size", "1"}, "not with --from"},
    };
    // New options and a new error for every row, so no row can pass on text left by the one
    // before.
    for (const auto& c : cases)
    {
        RecordOptions options;
        std::string error;
        EXPECT_FALSE(Parse(c.Arguments, options, error)) << ::testing::PrintToString(c.Arguments);
        EXPECT_NE(std::string::npos, error.find(c.Says)) << ::testing::PrintToString(c.Arguments) << " gave: " << error;
        // The program prints this text as its one line of standard error, which a line break
        // inside it would split in two.
        EXPECT_EQ(std::string::npos, error.find('\n')) << error;
    }
}

TEST(RecordOptions, FromTakesTheFilesOfARecordingInTheirOrderInsteadOfADevice)
{
    RecordOptions options;
    std::string error;
    // --from takes file after file until the next option, so --out ends the list here and
    // `signals` is its value, not a fourth file. vcd is accepted in this conversion, though the
    // refusal of xml for a device offers jsonl, csv and text.
    ASSERT_TRUE(Parse({"--format", "vcd", "--from", "a-001.jsonl", "a-002.jsonl", "a-003.jsonl", "--out", "signals"},
                      options, error))
        << error;
    EXPECT_EQ((std::vector<std::string>{"a-001.jsonl", "a-002.jsonl", "a-003.jsonl"}), options.FromFiles);
    EXPECT_EQ(FormatKind::Vcd, options.Format);
    EXPECT_EQ("signals", options.OutFolder);
    EXPECT_EQ("", options.Device.Host) << "no device";
    // A second object, since the first already holds three files and could not show that a device
    // leaves the list empty.
    RecordOptions device;
    ASSERT_TRUE(Parse({"127.0.0.1:23"}, device, error));
    EXPECT_TRUE(device.FromFiles.empty()) << "a device is recorded";
}

TEST(RecordOptions, HostsAreAddressesOrNamesNeverBothHalfWay)
{
    for (const char* host : {"127.0.0.1", "0.0.0.0", "255.255.255.255", "plc", "plc-7", "a.b.c", "10.0.0.1x"})
        EXPECT_TRUE(IsValidHost(host)) << host;
    // An address needs exactly four parts of 0 to 255, none empty and none like `0127`. A name may
    // have no empty label, no hyphen at either end of a label, and no blank or underscore.
    for (const char* host :
         {"", "256.0.0.1", "1.2.3", "1.2.3.4.5", "1..2.3", "0127.0.0.1", "a..b", ".a", "a.", "a b", "a_b", "-a", "a-"})
        EXPECT_FALSE(IsValidHost(host)) << host;
}

TEST(RecordOptions, HelpAndVersionNeedNoDevice)
{
    RecordOptions options;
    std::string error;
    // Accepted without a device, although an empty command line is refused for the lack of one.
    ASSERT_TRUE(Parse({"--help"}, options, error));
    EXPECT_TRUE(options.ShowHelp);
    ASSERT_TRUE(Parse({"--version"}, options, error));
    EXPECT_TRUE(options.ShowVersion);
#ifdef _WIN32
    // The help names the stop requests of the platform it was built for, so the expected words
    // differ with the build.
    const char* const stopRequests[] = {"Ctrl-C", "Ctrl-Break", "closing the console"};
#else
    const char* const stopRequests[] = {"SIGINT", "SIGTERM", "SIGHUP"};
#endif
    for (const char* request : stopRequests)
        EXPECT_NE(std::string::npos, RecordHelpText().find(request)) << request << " is not in --help";
    // This finds the words anywhere in the help text; it does not check what is said about them.
    for (const char* flag : {"--format", "--raw", "--out", "--rotate-size", "--rotate-time", "--max-files",
                             "--duration", "--count", "--help", "--version", "Exit status"})
        EXPECT_NE(std::string::npos, RecordHelpText().find(flag)) << flag << " is not in --help";
}

TEST(RecordOptions, ValuesAreReadAsTheProgramAlwaysReadThem)
{
    // These rows fix readings that another number parser would change. With the base guessed from
    // the prefix, `010` would be 8 and `09` would stop at its 0. The largest count needs more than
    // 32 bits. 1.5 x 1048576 is 1572864 bytes, and 0.000001 x 1048576 is 1.048576, cut to 1 byte.
    // An option that needs a value takes the next argument whatever it looks like, so `--out
    // --raw` names a folder and leaves Raw off.
    const struct
    {
        const char* What;
        std::vector<std::string> Arguments;
        // The row's own check on the parsed options. The lambdas take auto&, which becomes a const
        // RecordOptions& when they are called through this type.
        std::function<bool(const RecordOptions&)> Holds;
    } cases[] = {
        {"a leading zero is decimal, not octal",
         {"--max-files", "010", "--out", "d", "127.0.0.1:23"},
         [](auto& o) { return o.MaxFiles == 10; }},
        {"a digit past 7 after a leading zero",
         {"--count", "09", "127.0.0.1:23"},
         [](auto& o) { return o.Count == 9; }},
        {"the largest count",
         {"--count", "1000000000000", "127.0.0.1:23"},
         [](auto& o) { return o.Count == 1000000000000LL; }},
        {"megabytes of 1048576 bytes",
         {"--rotate-size", "1.5", "--out", "d", "127.0.0.1:23"},
         [](auto& o) { return o.RotateSizeBytes == 1572864u; }},
        {"the smallest size, a byte",
         {"--rotate-size", "0.000001", "--out", "d", "127.0.0.1:23"},
         [](auto& o) { return o.RotateSizeBytes == 1u; }},
        {"fractions of a second",
         {"--duration", "0.25", "127.0.0.1:23"},
         [](auto& o) { return o.Duration == std::chrono::milliseconds(250); }},
        {"the last of a repeated value",
         {"--format", "text", "--format", "csv", "127.0.0.1:23"},
         [](auto& o) { return o.Format == FormatKind::Csv; }},
        {"a value that looks like a flag",
         {"--out", "--raw", "127.0.0.1:23"},
         [](auto& o) { return o.OutFolder == "--raw" && !o.Raw; }},
        {"a device before the options",
         {"10.0.0.1:502", "--raw"},
         [](auto& o) { return o.Device.Port == 502 && o.Raw; }},
        {"-h asks for help", {"-h"}, [](auto& o) { return o.ShowHelp; }},
    };
    for (const auto& c : cases)
    {
        RecordOptions options;
        std::string error;
        // A refused row ends the test here, because its check would look at options that were not
        // filled.
        ASSERT_TRUE(Parse(c.Arguments, options, error)) << c.What << ": " << error;
        EXPECT_TRUE(c.Holds(options)) << c.What;
    }
}

TEST(RecordOptions, OfSeveralFaultsTheFirstIsReported)
{
    // Arguments are judged from left to right and the first fault ends the reading, so a missing
    // value or a second device further on goes unreported. --help does not cut this short: a bad
    // --format after it is still refused. Option names must be written in full, and `--` is an
    // unknown option rather than the end of the options.
    const struct
    {
        std::vector<std::string> Arguments;
        const char* Says;
    } cases[] = {
        {{"--count", "0", "--bogus", "127.0.0.1:23"}, "bad value '0' for --count"},
        {{"--bogus", "--count", "0", "127.0.0.1:23"}, "unknown option '--bogus'"},
        {{"--format", "xml", "--raw=yes", "127.0.0.1:23"}, "bad value 'xml' for --format"},
        {{"--count", "0", "127.0.0.1:23", "--out"}, "bad value '0' for --count"},
        {{"--format", "xml", "a:1", "b:2"}, "bad value 'xml' for --format"},
        {{"--count", "0x10", "127.0.0.1:23"}, "bad value '0x10' for --count"},
        {{"--out=", "127.0.0.1:23"}, "bad value '' for --out"},
        {{"--form", "csv", "127.0.0.1:23"}, "unknown option '--form'"},
        {{"--", "127.0.0.1:23"}, "unknown option '--'"},
        {{"--help", "--format", "xml"}, "bad value 'xml' for --format"},
    };
    for (const auto& c : cases)
    {
        RecordOptions options;
        std::string error;
        EXPECT_FALSE(Parse(c.Arguments, options, error)) << ::testing::PrintToString(c.Arguments);
        // Stricter than a search: position 0 means that the message begins with the expected
        // fault, so no other fault can stand before it.
        EXPECT_EQ(0u, error.find(c.Says)) << ::testing::PrintToString(c.Arguments) << " gave: " << error;
    }
}
