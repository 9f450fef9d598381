#include "SimOptions.h"

#include <asio/ip/address_v4.hpp>

#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace
{
/// Largest piece --split-bytes accepts: far beyond any line the device sends (a record
/// reply is well under 1,024 bytes), so every cut worth trying fits.
constexpr long MaxSplitBytes = 65535;

bool ParseInteger(const std::string& text, long minimum, long maximum, long& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < minimum || parsed > maximum)
        return false;
    value = parsed;
    return true;
}

bool ParseSeconds(const std::string& text, double& seconds)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed) || parsed < 0 || parsed > 86400.0 * 365)
        return false;
    seconds = parsed;
    return true;
}

bool ParseListen(const std::string& text, SimOptions& options)
{
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    const std::string address = text.substr(0, colon);
    asio::error_code notAnAddress;
    asio::ip::make_address_v4(address, notAnAddress);
    long port = 0;
    if (notAnAddress || !ParseInteger(text.substr(colon + 1), 0, 65535, port))
        return false;
    options.ListenAddress = address;
    options.ListenPort = static_cast<uint16_t>(port);
    return true;
}

/// A configuration step as the fault flags name it: S, 0, 1 to 6, E or D.
bool ParseStep(const std::string& text, char& step)
{
    if (text.size() != 1)
        return false;
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    if (upper == 'S' || upper == 'E' || upper == 'D' || (upper >= '0' && upper <= '6'))
    {
        step = upper;
        return true;
    }
    return false;
}
} // namespace

namespace
{
enum OptionId
{
    OptHelp = 'h',
    OptVersion = 1000,
    OptListen,
    OptScenario,
    OptRateMs,
    OptLog,
    OptSilent,
    OptReplyDelay,
    OptErrorAt,
    OptUnknownAt,
    OptCloseAfter,
    OptSplit,
    OptSplitBytes,
    OptSplitGap,
    OptGarbage,
    OptUnterminated,
    OptNulEnded,
    OptFragmentAt,
    OptFlood,
    OptFullTable,
    OptReplay,
    OptSpeed,
    OptLoop,
};

const option LongOptions[] = {
    {"help", no_argument, nullptr, OptHelp},
    {"version", no_argument, nullptr, OptVersion},
    {"listen", required_argument, nullptr, OptListen},
    {"scenario", required_argument, nullptr, OptScenario},
    {"rate-ms", required_argument, nullptr, OptRateMs},
    {"log", required_argument, nullptr, OptLog},
    {"silent", no_argument, nullptr, OptSilent},
    {"reply-delay", required_argument, nullptr, OptReplyDelay},
    {"error-at", required_argument, nullptr, OptErrorAt},
    {"unknown-at", required_argument, nullptr, OptUnknownAt},
    {"close-after", required_argument, nullptr, OptCloseAfter},
    {"split", no_argument, nullptr, OptSplit},
    {"split-bytes", required_argument, nullptr, OptSplitBytes},
    {"split-gap", required_argument, nullptr, OptSplitGap},
    {"garbage", no_argument, nullptr, OptGarbage},
    {"unterminated", no_argument, nullptr, OptUnterminated},
    {"nul-ended", no_argument, nullptr, OptNulEnded},
    {"fragment-at", required_argument, nullptr, OptFragmentAt},
    {"flood", no_argument, nullptr, OptFlood},
    {"full-table", no_argument, nullptr, OptFullTable},
    {"replay", required_argument, nullptr, OptReplay},
    {"speed", required_argument, nullptr, OptSpeed},
    {"loop", no_argument, nullptr, OptLoop},
    {nullptr, 0, nullptr, 0},
};

/// The option as the command line spelt it, without any "=VALUE".
std::string FlagAsGiven(const char* argument)
{
    const std::string flag = argument;
    return flag.substr(0, flag.find('='));
}

/// Reads one option's value into `options`. False, with the message in `error`, for a
/// value out of its range.
bool TakeOption(int id, const std::string& flag, const std::string& value, SimOptions& options, std::string& error)
{
    auto bad = [&](const std::string& expected)
    {
        error = "bad value '" + value + "' for " + flag + ": expected " + expected;
        return false;
    };
    long number = 0;
    char step = 0;
    double seconds = 0;
    switch (id)
    {
    case OptHelp: options.ShowHelp = true; return true;
    case OptVersion: options.ShowVersion = true; return true;
    case OptListen: return ParseListen(value, options) || bad("an IPv4 address and a port, such as 127.0.0.1:2323");
    case OptScenario: options.ScenarioFile = value; return !value.empty() || bad("a file name");
    case OptRateMs:
        if (!ParseInteger(value, 1, 3600000, number))
            return bad("milliseconds from 1 to 3600000");
        options.RateMs = static_cast<int>(number);
        return true;
    case OptLog: options.LogFile = value; return !value.empty() || bad("a file name");
    case OptSilent: options.Silent = true; return true;
    case OptReplyDelay:
        if (!ParseInteger(value, 0, 3600000, number))
            return bad("milliseconds from 0 to 3600000");
        options.ReplyDelayMs = static_cast<int>(number);
        return true;
    case OptErrorAt:
    case OptUnknownAt:
    case OptFragmentAt:
        if (!ParseStep(value, step))
            return bad("a step: S, 0, 1 to 6, E or D");
        (id == OptErrorAt ? options.ErrorAt : id == OptUnknownAt ? options.UnknownAt : options.FragmentAt).insert(step);
        return true;
    case OptCloseAfter:
        if (!ParseSeconds(value, seconds))
            return bad("a number of seconds, such as 5 or 0.5");
        options.CloseAfterSeconds = seconds;
        return true;
    case OptSplitBytes:
        if (!ParseInteger(value, 1, MaxSplitBytes, number))
            return bad("a number of bytes from 1 to " + std::to_string(MaxSplitBytes));
        options.SplitBytes = static_cast<int>(number);
        return true;
    case OptSplitGap:
        if (!ParseInteger(value, 0, 3600000, number))
            return bad("milliseconds from 0 to 3600000");
        options.SplitGapMs = static_cast<int>(number);
        return true;
    case OptSplit: options.Split = true; return true;
    case OptGarbage: options.Garbage = true; return true;
    case OptUnterminated: options.Unterminated = true; return true;
    case OptNulEnded: options.NulEnded = true; return true;
    case OptFlood: options.Flood = true; return true;
    case OptFullTable: options.FullTable = true; return true;
    case OptReplay: options.ReplayFile = value; return !value.empty() || bad("a recording's file name");
    case OptSpeed:
        if (!ParseSeconds(value, seconds) || seconds < 0.01 || seconds > 1000)
            return bad("a speed from 0.01 to 1000, such as 2 or 0.5");
        options.ReplaySpeed = seconds;
        return true;
    case OptLoop: options.ReplayLoop = true; return true;
    default: error = "unknown option '" + flag + "' (see --help)"; return false;
    }
}
} // namespace

namespace
{
/// A replay sends what was recorded: the options that make up the device's data have no
/// place beside it, and the replay's own options none without it.
bool CheckReplayOptions(const SimOptions& options, std::string& error)
{
    if (options.ReplayFile.empty())
    {
        if (options.ReplaySpeed || options.ReplayLoop)
        {
            error = std::string(options.ReplaySpeed ? "--speed" : "--loop") + " needs --replay";
            return false;
        }
        return true;
    }
    const std::pair<bool, const char*> excluded[] = {{!options.ScenarioFile.empty(), "--scenario"},
                                                     {options.FullTable, "--full-table"},
                                                     {options.RateMs.has_value(), "--rate-ms"},
                                                     {options.Flood, "--flood"},
                                                     {options.Silent, "--silent"}};
    for (const auto& [given, flag] : excluded)
        if (given)
        {
            error = std::string("--replay and ") + flag +
                    " cannot be given together: a replay sends the recorded device's data";
            return false;
        }
    return true;
}
} // namespace

bool ParseOptions(int argc, const char* const* argv, SimOptions& options, std::string& error)
{
    // getopt_long reorders the argument list it is given: it gets a copy. Its own messages
    // are off (opterr), so that every problem is reported once, in this program's words.
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(const_cast<char*>(argv[i]));
    arguments.push_back(nullptr);
    opterr = 0;
    optind = 0; // start afresh, also when called more than once

    int index = -1;
    for (int id; (id = getopt_long(argc, arguments.data(), ":h", LongOptions, &index)) != -1; index = -1)
    {
        const std::string given = arguments[optind - 1];
        // A value on a flag that takes none ("--silent=yes") comes back as ':' from MinGW's
        // getopt_long and as '?' from glibc's.
        if (id == ':' && given.rfind("--", 0) == 0 && given.find('=') != std::string::npos)
        {
            error = FlagAsGiven(given.c_str()) + " takes no value";
            return false;
        }
        if (id == ':')
        {
            error = FlagAsGiven(given.c_str()) + " needs a value";
            return false;
        }
        if (id == '?')
        {
            const bool valueOnAFlag = optopt != 0 && given.rfind("--", 0) == 0 && given.find('=') != std::string::npos;
            error = valueOnAFlag ? FlagAsGiven(given.c_str()) + " takes no value"
                                 : "unknown option '" + given + "' (see --help)";
            return false;
        }
        const std::string flag = index >= 0 ? std::string("--") + LongOptions[index].name : "-h";
        if (!TakeOption(id, flag, optarg ? optarg : "", options, error))
            return false;
    }
    if (optind < argc)
    {
        error = "unknown option '" + std::string(arguments[optind]) + "' (see --help)";
        return false;
    }

    // The two ways of cutting lines exclude each other, and a gap alone would cut nothing.
    if (options.Split && options.SplitBytes > 0)
    {
        error = "--split and --split-bytes cannot be given together: --split cuts each line in two, "
                "--split-bytes in pieces of N bytes";
        return false;
    }
    if (options.SplitGapMs && !options.Split && options.SplitBytes == 0 && !options.Unterminated &&
        options.FragmentAt.empty())
    {
        error = "--split-gap needs --split, --split-bytes, --unterminated or --fragment-at";
        return false;
    }
    // The garbage line would end an unterminated message and run into its last value.
    if (options.Unterminated && options.Garbage)
    {
        error = "--unterminated and --garbage cannot be given together: the garbage would end the message";
        return false;
    }
    if (options.Unterminated && options.NulEnded)
    {
        error = "--unterminated and --nul-ended cannot be given together: a message ends with nothing or with a NUL";
        return false;
    }
    return CheckReplayOptions(options, error);
}

std::string HelpText()
{
    return R"(Usage: quorvane-sim [OPTIONS]

Plays the I/O interface device on a TCP port so that the Quorvane Monitor can be
tried, tested and debugged without hardware. It answers the monitor's configuration
commands from a scenario, answers the "status" request, and after "get config D"
sends data messages as the scenario's data change. One connection is served at a
time; when the monitor disconnects the simulator waits for the next one.

On start it prints one line to standard output:
  quorvane-sim listening on ADDR:PORT
with the port actually bound. SIGINT or SIGTERM stops it.

Options:
  --listen ADDR:PORT   IPv4 address and TCP port to listen on (default 127.0.0.1:2323;
                       port 0 picks a free port)
  --scenario FILE      device scenario in JSON (default: the built-in three-node device)
  --rate-ms MS         data rate: one change of the data every MS milliseconds
                       (overrides the scenario's rate_ms)
  --log FILE           write every byte received and sent to FILE, one time-stamped
                       line per read or write: "recv" from the monitor, "send" to it;
                       printable ASCII as is, other bytes and '<' as <0D> style hex
  --help, -h           show this text and exit
  --version            show the version and exit

Fault modes:
  --silent             never answer anything: no replies, no status answer, no data
  --reply-delay MS     wait MS milliseconds before each reply and status answer
  --error-at STEP      answer configuration step STEP with an "Error: " line
  --unknown-at STEP    answer configuration step STEP with an "Unknown command" line
                       STEP is S, 0 (header), 1 to 6 (node records), E or D;
                       both flags may be given more than once
  --close-after SECONDS
                       close each connection SECONDS after accepting it (fractions
                       allowed, such as 0.5), then wait for the next one
  --split              send every reply and data line (and the status answer) in two
                       writes, 40 ms apart (see --split-gap)
  --split-bytes N      send every reply and data line (and the status answer) in
                       pieces of N bytes (1 to 65535), each piece one write, with the
                       --split-gap pause between them; the CR LF ending a line is part
                       of its last piece, which may be shorter; not with --split
  --split-gap MS       pause between the pieces of one line for --split or
                       --split-bytes, and after an unterminated message or fragment
                       (default 40; 0 allowed: the pieces are then written back to
                       back and the system may join them on the wire); the next line
                       follows a line's last piece at once
  --garbage            send a line of garbage and NUL bytes after every data message
  --unterminated       send every data message without its CR LF, each in a write
                       of its own, --split-gap (default 40 ms) after the write before
                       it; not with --garbage
  --nul-ended          end every data message with a NUL byte instead of its CR LF;
                       not with --unterminated
  --fragment-at STEP   send an unterminated fragment of a data message just before
                       the answer to configuration step STEP, the answer --split-gap
                       (default 40 ms) later; may be given more than once
  --flood              send data at full speed, as fast as the monitor reads it
                       (a script is played without its waits)
  --full-table         replace the scenario by 6 nodes x 50 slaves (300 rows) whose
                       every byte counts up on every tick; combine with --rate-ms 50

Replay:
  --replay FILE        play back a recording made by quorvane-record --raw: every
                       connection is served the configuration of the next recorded
                       connection, then the texts received on it, byte for byte, at
                       their recorded times; the connection is closed where the
                       recording shows the link going down; status requests are
                       not answered (the recorded answers are replayed); not with
                       --scenario, --full-table, --rate-ms, --flood or --silent
  --speed X            play X times as fast (0.01 to 1000; default 1)
  --loop               at the end of the recording start again

Scenario file (JSON):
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
Addresses in the scenario are 0-based; data messages name them 1-based.
)";
}

WireShaping ShapingFrom(const SimOptions& options)
{
    WireShaping shaping;
    shaping.ReplyDelayMs = options.ReplyDelayMs;
    shaping.Split = options.Split;
    shaping.SplitBytes = static_cast<size_t>(options.SplitBytes);
    shaping.SplitGap = std::chrono::milliseconds(options.SplitGapMs.value_or(DefaultSplitGapMs));
    shaping.Garbage = options.Garbage;
    shaping.Unterminated = options.Unterminated;
    shaping.NulEnded = options.NulEnded;
    return shaping;
}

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
