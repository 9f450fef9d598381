/*
 * Turns the simulator's command line into a SimOptions and derives from it the settings SimServer
 * runs with. ParseOptions lets Declare tie the flags to fields, parses, and then checks the
 * combinations, since the fields have their final values only after parsing. HelpText goes through
 * the same Declare with a throwaway SimOptions, so a flag added there reaches both parsing and
 * help. ShapingFrom and BehaviourFrom then split the fault flags into what the output queue needs
 * and what the session needs.
 */
#include "SimOptions.h"

#include "CommandLine.h"
#include "HelpLayout.h"
#include "ValueRules.h"

#include <CLI/CLI.hpp>
#include <asio/ip/address_v4.hpp>

#include <cctype>
#include <utility>

namespace
{
/// Largest piece --split-bytes accepts: far beyond any line the device sends (a record
/// reply is well under 1,024 bytes), so every cut worth trying fits.
constexpr long MaxSplitBytes = 65535;
// One hour. It bounds --rate-ms, --reply-delay and --split-gap, and it fits the int fields that
// receive them.
constexpr long MaxMilliseconds = 3600000;

// Ceiling for --close-after: 31,536,000 seconds. SimServer converts the value to clock ticks, and
// even counted in nanoseconds this is about 3.2e16, well within 64 bits.
constexpr double SecondsInAYear = 86400.0 * 365;

/// An IPv4 address and a port from 0 to 65535: "127.0.0.1:2323"; handed on with the port
/// in plain decimal.
bool ListenAddress(std::string& text)
{
    // The last colon divides the text, so "1:2:3" gives the address "1:2", which make_address_v4
    // refuses. A text without a colon is refused too: the port has to be given.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    const std::string address = text.substr(0, colon);
    asio::error_code notAnAddress;
    asio::ip::make_address_v4(address, notAnAddress);
    long long port = 0;
    if (notAnAddress || !ParseWhole(text.substr(colon + 1), 0, 65535, port))
        return false;
    // Rewritten only once both halves have passed, so a refused text stays as typed. The --listen
    // handler can then cut at the colon and call std::stoi without checks of its own.
    text = address + ":" + std::to_string(port);
    return true;
}

/// A configuration step as the fault flags name it: S, 0, 1 to 6, E or D, in either case;
/// handed on in upper case.
bool Step(std::string& text)
{
    // Refuses the empty text as well as "10", and makes reading text[0] below valid.
    if (text.size() != 1)
        return false;
    // toupper is undefined for negative values, which a plain char can hold for bytes above 0x7F;
    // hence the cast to unsigned char.
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    // "e" becomes 'E' and passes; "7" lies above '6' and is refused, as is a letter other than the
    // three.
    if (upper != 'S' && upper != 'E' && upper != 'D' && (upper < '0' || upper > '6'))
        return false;
    // The step sets in SimOptions hold upper-case letters only, so "s" and "S" must end up as the
    // same entry.
    text = std::string(1, upper);
    return true;
}

const char Description[] = R"(Plays the I/O interface device on a TCP port so that the Quorvane Monitor can be
tried, tested and debugged without hardware. It answers the monitor's configuration
commands from a scenario, answers the "status" request, and after "get config D"
sends data messages as the scenario's data change. One connection is served at a
time; when the monitor disconnects the simulator waits for the next one.

On start it prints one line to standard output:
  quorvane-sim listening on ADDR:PORT
with the port actually bound. SIGINT or SIGTERM stops it.)";

const char ScenarioFormat[] = R"(Scenario file (JSON):
  {
    "name": "Bench rig",
    "node_count": 3,                 optional: NodeCount sent in the header
    "nodes": [
      { "type": 4,                   node type code (2 IO Master ... 10 Host Slave)
        "slave_count": 2,            optional: SlaveCount sent in the node record
        "slaves": [
          { "id": 1, "in_start": 0, "in_length": 2, "out_start": 100, "out_length": 1 }
        ] }
    ],
    "pattern": "random-flips",       walking-bit, counter, random-flips or script
    "rate_ms": 1000,
    "flips": 3,                      random-flips: bits flipped per tick
    "seed": 1,                       random-flips: start of the random sequence
    "script": [ { "at_ms": 0, "line": "Data in 1:05 2:30" } ]
  }
Addresses in the scenario are 0-based; data messages name them 1-based.)";

/// Every option: its flag, its value's name, what it does (the lines of --help), its rule
/// and where it goes in `options`.
void Declare(CLI::App& app, SimOptions& options)
{
    // Called without a name this removes CLI11's built-in help flag. Otherwise the --help declared
    // below would clash with it, and parsing would end in CLI11's own help exception instead of
    // setting ShowHelp.
    app.set_help_flag();
    app.formatter(std::make_shared<HelpLayout>());
    app.description(Description);
    app.footer(ScenarioFormat);
    // Shared by the three flags that collect steps. The set is captured by reference and filled
    // during parsing, so the SimOptions passed to Declare must still exist then.
    auto steps = [&](const char* flag, std::set<char>& into, const char* description)
    {
        // Step has already reduced the text to one upper-case character when the handler runs, so
        // step[0] is the whole value.
        Expect(app.add_option_function<std::string>(
                   flag, [&into](const std::string& step) { into.insert(step[0]); }, description),
               "a step: S, 0, 1 to 6, E or D", Step)
            ->type_name("STEP");
    };
    // Built from the constant, so that the text of a refusal and the limit given to Whole change
    // together.
    const std::string milliseconds0 = "milliseconds from 0 to " + std::to_string(MaxMilliseconds);

    // The defaults apply to options added after this call, so the place of a declaration decides
    // its help heading: moving one past the next group line moves it to that group.
    app.option_defaults()->group("Options");
    Expect(app.add_option_function<std::string>(
               "--listen",
               [&](const std::string& text)
               {
                   const size_t colon = text.rfind(':');
                   options.ListenAddress = text.substr(0, colon);
                   options.ListenPort = static_cast<uint16_t>(std::stoi(text.substr(colon + 1)));
               },
               "IPv4 address and TCP port to listen on (default 127.0.0.1:2323;\n"
               "port 0 picks a free port)"),
           "an IPv4 address and a port, such as 127.0.0.1:2323", ListenAddress)
        ->type_name("ADDR:PORT");
    // An empty ScenarioFile stands for the built-in scenario, so an empty value could not be told
    // from a missing flag; NotEmpty keeps the two apart. --log and --replay use the same
    // convention.
    Expect(app.add_option("--scenario", options.ScenarioFile,
                          "device scenario in JSON (default: the built-in three-node device)"),
           "a file name", NotEmpty)
        ->type_name("FILE");
    // Stored through a handler into an optional, so that CheckReplayOptions can tell a given rate
    // from none.
    Expect(app.add_option_function<int>(
               "--rate-ms", [&](int ms) { options.RateMs = ms; },
               "data rate: one change of the data every MS milliseconds\n"
               "(overrides the scenario's rate_ms)"),
           "milliseconds from 1 to " + std::to_string(MaxMilliseconds), Whole(1, MaxMilliseconds))
        ->type_name("MS");
    Expect(app.add_option("--log", options.LogFile,
                          "write every byte received and sent to FILE, one time-stamped\n"
                          "line per read or write: \"recv\" from the monitor, \"send\" to it;\n"
                          "printable ASCII as is, other bytes and '<' as <0D> style hex"),
           "a file name", NotEmpty)
        ->type_name("FILE");
    // Only sets a field, which the caller has to act on. The combination checks still run, so
    // --help beside a clashing pair of flags is refused like any other command line.
    app.add_flag("--help,-h", options.ShowHelp, "show this text and exit");
    app.add_flag("--version", options.ShowVersion, "show the version and exit");

    app.option_defaults()->group("Fault modes");
    app.add_flag("--silent", options.Silent, "never answer anything: no replies, no status answer, no data");
    Expect(app.add_option("--reply-delay", options.ReplyDelayMs,
                          "wait MS milliseconds before each reply and status answer"),
           milliseconds0, Whole(0, MaxMilliseconds))
        ->type_name("MS");
    steps("--error-at", options.ErrorAt, "answer configuration step STEP with an \"Error: \" line");
    steps("--unknown-at", options.UnknownAt,
          "answer configuration step STEP with an \"Unknown command\" line\n"
          "STEP is S, 0 (header), 1 to 6 (node records), E or D;\n"
          "both flags may be given more than once");
    // SimServer counts from the accept: 0.5 sets a deadline half a second later, while an empty
    // optional sets none.
    Expect(app.add_option_function<double>(
               "--close-after", [&](double seconds) { options.CloseAfterSeconds = seconds; },
               "close each connection SECONDS after accepting it (fractions\n"
               "allowed, such as 0.5), then wait for the next one"),
           "a number of seconds, such as 5 or 0.5", Real(0, SecondsInAYear))
        ->type_name("SECONDS");
    app.add_flag("--split", options.Split,
                 "send every reply and data line (and the status answer) in two\n"
                 "writes, 40 ms apart (see --split-gap)");
    // The range starts at 1 because 0 in SplitBytes means that lines are not cut. With N = 4 a
    // line of 10 bytes, CR LF included, goes out as 4, 4 and 2 bytes.
    Expect(app.add_option("--split-bytes", options.SplitBytes,
                          "send every reply and data line (and the status answer) in\n"
                          "pieces of N bytes (1 to 65535), each piece one write, with the\n"
                          "--split-gap pause between them; the CR LF ending a line is part\n"
                          "of its last piece, which may be shorter; not with --split"),
           "a number of bytes from 1 to " + std::to_string(MaxSplitBytes), Whole(1, MaxSplitBytes))
        ->type_name("N");
    // Kept as an optional so that a given 0 differs from no gap at all: ShapingFrom uses the 0 but
    // replaces a missing value by the default.
    Expect(app.add_option_function<int>(
               "--split-gap", [&](int ms) { options.SplitGapMs = ms; },
               "pause between the pieces of one line for --split or\n"
               "--split-bytes, and after an unterminated message or fragment\n"
               "(default 40; 0 allowed: the pieces are then written back to\n"
               "back and the system may join them on the wire); the next line\n"
               "follows a line's last piece at once"),
           milliseconds0, Whole(0, MaxMilliseconds))
        ->type_name("MS");
    app.add_flag("--garbage", options.Garbage, "send a line of garbage and NUL bytes after every data message");
    app.add_flag("--unterminated", options.Unterminated,
                 "send every data message without its CR LF, each in a write\n"
                 "of its own, --split-gap (default 40 ms) after the write before\n"
                 "it; not with --garbage");
    app.add_flag("--nul-ended", options.NulEnded,
                 "end every data message with a NUL byte instead of its CR LF;\n"
                 "not with --unterminated");
    steps("--fragment-at", options.FragmentAt,
          "send an unterminated fragment of a data message just before\n"
          "the answer to configuration step STEP, the answer --split-gap\n"
          "(default 40 ms) later; may be given more than once");
    // SimServer asks the session for flood data only when its output queue is empty, so the
    // monitor's reading sets the pace.
    app.add_flag("--flood", options.Flood,
                 "send data at full speed, as fast as the monitor reads it\n"
                 "(a script is played without its waits)");
    app.add_flag("--full-table", options.FullTable,
                 "replace the scenario by 6 nodes x 50 slaves (300 rows) whose\n"
                 "every byte counts up on every tick; combine with --rate-ms 50");

    app.option_defaults()->group("Replay");
    // The exclusions named in this text are enforced by CheckReplayOptions; keep the two lists the
    // same.
    Expect(app.add_option("--replay", options.ReplayFile,
                          "play back a recording made by quorvane-record --raw: every\n"
                          "connection is served the configuration of the next recorded\n"
                          "connection, then the texts received on it, byte for byte, at\n"
                          "their recorded times; the connection is closed where the\n"
                          "recording shows the link going down; status requests are\n"
                          "not answered (the recorded answers are replayed); not with\n"
                          "--scenario, --full-table, --rate-ms, --flood or --silent"),
           "a recording's file name", NotEmpty)
        ->type_name("FILE");
    Expect(app.add_option_function<double>(
               "--speed", [&](double speed) { options.ReplaySpeed = speed; },
               "play X times as fast (0.01 to 1000; default 1)"),
           "a speed from 0.01 to 1000, such as 2 or 0.5", Real(0.01, 1000))
        ->type_name("X");
    app.add_flag("--loop", options.ReplayLoop, "at the end of the recording start again");
}

/// A replay sends what was recorded: the options that make up the device's data have no
/// place beside it, and the replay's own options none without it.
void CheckReplayOptions(const SimOptions& options)
{
    if (options.ReplayFile.empty())
    {
        // Tests whether a speed was given, not its value: "--speed 1" without --replay is refused
        // although 1 is the default. With both flags present the message names --speed.
        if (options.ReplaySpeed || options.ReplayLoop)
            throw UsageError(std::string(options.ReplaySpeed ? "--speed" : "--loop") + " needs --replay");
        return;
    }
    // The first match is the one reported, so --scenario and --flood together beside --replay name
    // --scenario. Flags that shape the wire, such as --split, are not listed and may accompany a
    // replay.
    const std::pair<bool, const char*> excluded[] = {{!options.ScenarioFile.empty(), "--scenario"},
                                                     {options.FullTable, "--full-table"},
                                                     {options.RateMs.has_value(), "--rate-ms"},
                                                     {options.Flood, "--flood"},
                                                     {options.Silent, "--silent"}};
    for (const auto& [given, flag] : excluded)
        if (given)
            throw UsageError(std::string("--replay and ") + flag +
                             " cannot be given together: a replay sends the recorded device's data");
}

/// What one option asks of another.
void CheckCombinations(const SimOptions& options)
{
    // The two ways of cutting lines exclude each other, and a gap alone would cut nothing.
    if (options.Split && options.SplitBytes > 0)
        throw UsageError("--split and --split-bytes cannot be given together: --split cuts each line in two, "
                         "--split-bytes in pieces of N bytes");
    // Again presence counts, not value: "--split-gap 40" alone is refused even though it equals
    // the default. The four flags tested here are the ones whose output has a gap to time.
    if (options.SplitGapMs && !options.Split && options.SplitBytes == 0 && !options.Unterminated &&
        options.FragmentAt.empty())
        throw UsageError("--split-gap needs --split, --split-bytes, --unterminated or --fragment-at");
    // The garbage line would end an unterminated message and run into its last value.
    if (options.Unterminated && options.Garbage)
        throw UsageError("--unterminated and --garbage cannot be given together: the garbage would end the message");
    // Both flags decide how a data message ends, and ShapingFrom would otherwise pass on two
    // contradictory endings.
    if (options.Unterminated && options.NulEnded)
        throw UsageError(
            "--unterminated and --nul-ended cannot be given together: a message ends with nothing or with a NUL");
    // Comes last, so a clash among the wire flags is reported before one with the replay.
    CheckReplayOptions(options);
}
} // namespace

bool ParseOptions(int argc, const char* const* argv, SimOptions& options, std::string& error)
{
    CLI::App app("", "quorvane-sim");
    // From here on the app refers to fields of `options`; both must stay alive until parsing is
    // done.
    Declare(app, options);
    try
    {
        ParseCommandLine(app, argc, argv, OptionStyle::Getopt);
        CheckCombinations(options);
    }
    catch (const UsageError& refused)
    {
        // By now `options` may hold values from the refused command line, so a caller that gets
        // false should use only `error`.
        error = refused.what();
        return false;
    }
    return true;
}

std::string HelpText()
{
    // Declare needs fields to tie the flags to; nothing is parsed here, so they keep their
    // defaults.
    SimOptions options;
    CLI::App app("", "quorvane-sim");
    Declare(app, options);
    return app.help();
}

// SimServer calls this once, when it constructs its output queue, so the shaping is the same for
// all connections.
WireShaping ShapingFrom(const SimOptions& options)
{
    WireShaping shaping;
    shaping.ReplyDelayMs = options.ReplyDelayMs;
    shaping.Split = options.Split;
    // The field is 0 by default and otherwise from 1 to 65535, never negative, so the conversion
    // to an unsigned type keeps the value.
    shaping.SplitBytes = static_cast<size_t>(options.SplitBytes);
    // No --split-gap gives 40 ms; an explicit 0 stays 0.
    shaping.SplitGap = std::chrono::milliseconds(options.SplitGapMs.value_or(DefaultSplitGapMs));
    shaping.Garbage = options.Garbage;
    shaping.Unterminated = options.Unterminated;
    shaping.NulEnded = options.NulEnded;
    return shaping;
}

// Called anew for each accepted connection. CloseAfterSeconds is in neither result: SimServer
// reads it from the options itself.
DeviceBehaviour BehaviourFrom(const SimOptions& options)
{
    DeviceBehaviour behaviour;
    behaviour.Silent = options.Silent;
    behaviour.ErrorAt = options.ErrorAt;
    behaviour.UnknownAt = options.UnknownAt;
    behaviour.Flood = options.Flood;
    behaviour.FragmentAt = options.FragmentAt;
    return behaviour;
}
