/*
 * Turns the command line of quorvane-record into a RecordOptions, or into a one-line refusal.
 * Declare ties each option to its field, with rules that check the typed text and may rewrite it
 * into the plain number the field takes. Once the words are read, CheckDevice, or CheckConversion
 * with --from, judges what the options mean together. Refusals travel as UsageError up to
 * ParseRecordOptions, which makes them its error text. RecordHelpText runs the same Declare, so
 * the help lists just the options that parsing knows.
 */
#include "RecordOptions.h"

#include "CommandLine.h"
#include "HelpLayout.h"
#include "ValueRules.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cmath>
#include <vector>

namespace
{
/// The largest --rotate-size, in MB: a file of a terabyte is no rotation at all.
constexpr double MaxRotateMegabytes = 1000000;
constexpr uint64_t BytesPerMegabyte = 1024 * 1024;

/// "90", "90s", "15m", "2h" or "3d": a time of at least one second, at most a year.
bool ParseDuration(const std::string& text, std::chrono::milliseconds& duration)
{
    // back() on an empty string is undefined, so this test has to come before the switch.
    if (text.empty())
        return false;
    // Without a suffix the number counts seconds. "15m" leaves "15" with a unit of 60, which gives
    // 15 * 60 * 1000 = 900000 ms.
    double unit = 1;
    std::string number = text;
    switch (text.back())
    {
    case 's': number.pop_back(); break;
    case 'm':
        unit = 60;
        number.pop_back();
        break;
    case 'h':
        unit = 3600;
        number.pop_back();
        break;
    case 'd':
        unit = 86400;
        number.pop_back();
        break;
    default: break;
    }
    double value = 0;
    // The limit is divided by the unit, so that it is the same 366 days whatever the suffix: 366
    // for d, 8784 for h, 527040 for m, 31622400 for seconds.
    if (!ParsePositive(number, 366.0 * 86400 / unit, value))
        return false;
    duration = std::chrono::milliseconds(static_cast<long long>(std::llround(value * unit * 1000)));
    // The test follows the rounding, so a value under half a millisecond counts as zero and is
    // refused.
    return duration.count() > 0;
}

/// A size in megabytes, fractions allowed, of at least a byte; handed on in bytes.
bool Megabytes(std::string& text)
{
    double megabytes = 0;
    if (!ParsePositive(text, MaxRotateMegabytes, megabytes))
        return false;
    // "0.5" becomes 524288 bytes. The largest size allowed is about 1.05e12 bytes, far inside the
    // range of llround's result.
    const auto bytes = static_cast<uint64_t>(std::llround(megabytes * BytesPerMegabyte));
    if (bytes == 0)
        return false; // handed on, it would mean no rotation at all
    // The text itself is replaced, so that RotateSizeBytes receives bytes although megabytes were
    // typed.
    text = std::to_string(bytes);
    return true;
}

/// A time as --duration takes it; handed on in milliseconds.
bool Duration(std::string& text)
{
    std::chrono::milliseconds duration{};
    if (!ParseDuration(text, duration))
        return false;
    text = std::to_string(duration.count());
    return true;
}

/// A device address: HOST:PORT with a port from 1 to 65535.
bool ParseDevice(const std::string& text, DeviceAddress& device)
{
    // The last colon splits the text. In "a:b:80" the host is then "a:b", which IsValidHost
    // refuses for its colon, so an IPv6 address is not accepted.
    const size_t colon = text.rfind(':');
    long long port = 0;
    // The test for a missing colon must come first: npos + 1 wraps to 0, and the whole text would
    // be read as the port.
    if (colon == std::string::npos || !IsValidHost(text.substr(0, colon)) ||
        !ParseDigits(text.substr(colon + 1), 1, 65535, port))
        return false;
    // `device` is written only once both parts have passed, so a refusal leaves it as it was. The
    // port is at most 65535 and fits its 16 bits.
    device.Host = text.substr(0, colon);
    device.Port = static_cast<uint16_t>(port);
    return true;
}

// True for an empty string and for dots alone as well; IsValidHost has refused the empty host
// before it asks.
bool IsDottedNumbers(const std::string& host)
{
    return host.find_first_not_of("0123456789.") == std::string::npos;
}

bool IsIpv4Address(const std::string& host)
{
    int parts = 0;
    size_t start = 0;
    for (;;)
    {
        const size_t dot = host.find('.', start);
        const std::string part = host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        long long value = 0;
        // The length is tested apart from the value, so "0001" is refused for its four characters
        // although 1 is in range.
        if (part.size() > 3 || !ParseDigits(part, 0, 255, value))
            return false;
        ++parts;
        if (dot == std::string::npos)
            return parts == 4;
        // After a dot at the very end, start equals the size of the host; substr allows that and
        // yields an empty part.
        start = dot + 1;
    }
}

// One part of a host name between dots: 1 to 63 letters, digits and hyphens, with no hyphen at
// either end. The empty test comes first because front() and back() need a character.
bool IsHostLabel(const std::string& label)
{
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
        return false;
    // isalnum is undefined for a negative value, which a plain char holding a non-ASCII byte may
    // have; hence the cast.
    for (const char ch : label)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-')
            return false;
    return true;
}

const char Description[] = R"(Records what the I/O interface device at HOST:PORT reports, unattended, with the
Quorvane Monitor's own link and decoding: on every connect the configuration is
read and the table of slaves built, and every row whose data-in or data-out bytes
change becomes a record with the time, the row, the new bytes and their bits.
Link events are recorded as well. On the wire it does what the monitor does and
nothing more: the configuration commands at every connect and a status request
about every 31 seconds. When the link goes down or the configuration cannot be
read it connects again, waiting 1 s, then 2 s, 4 s ... up to 60 s between attempts.

Records go to standard output, or with --out to files in a folder, each named by
its start time and a number (quorvane-20261216T091815.123Z-001.jsonl). Times are
UTC, ISO 8601 with milliseconds, and every record carries the milliseconds since
the start.

With --from it reads a JSON Lines recording instead of a device, one file or the
files of a rotated recording in order, and writes it in the format asked for:
quorvane-record --from quorvane-*.jsonl --format vcd > recording.vcd)";

/// How the operator stops the recording, in the terms of the system it runs on.
const char StopRequests[] =
#ifdef _WIN32
    "Ctrl-C, Ctrl-Break and closing the console window stop the recording: what\n"
    "is recorded is written out and the file closed.\n";
#else
    "SIGINT and SIGTERM stop the recording: what is recorded is written out and the\n"
    "file closed. SIGHUP reopens the current file under its name (for logrotate).\n";
#endif

const char BrokerEnvironment[] = R"(
Each --mqtt option may come from the environment instead, as the service's
environment file gives them: QUORVANE_MQTT, QUORVANE_MQTT_PREFIX ... (the
option's name in capitals, '-' as '_'); the command line wins.
)";

const char ExitStatuses[] = R"(
Exit status: 0 stopped as asked (signal, --duration or --count) or a recording
converted whole; 1 a run-time error such as a folder that cannot be written or a
full disk, or a recording converted only in part (a damaged line, a newer
schema); 2 bad usage. Every error is one line on standard error.)";

/// Every option: its flag, its value's name, what it does (the lines of --help), its rule
/// and where it goes in `options`; and the device, the one word that is no option.
void Declare(CLI::App& app, RecordOptions& options, std::vector<std::string>& devices)
{
    // Takes away CLI11's built-in help flag. The --help declared below would otherwise clash with
    // it, and as a plain flag it only sets ShowHelp.
    app.set_help_flag();
    app.formatter(std::make_shared<HelpLayout>());
    app.description(Description);
    // The second and third texts open with a line break, which after the closing one of the text
    // before leaves a blank line between the sections.
    app.footer(std::string(StopRequests) + BrokerEnvironment + ExitStatuses);
    // A list rather than a single word: CheckDevice can then name a surplus device in its message,
    // and with --from these words are the further files.
    app.add_option("device", devices)->type_name("HOST:PORT");

    // CLI11 copies these defaults into options added from here on, so the device above does not
    // get the group from them.
    app.option_defaults()->group("Options");
    Expect(app.add_option("--format", options.Format,
                          "jsonl (default): every event, one JSON object per line;\n"
                          "csv: the changes only, RFC 4180 with a header row;\n"
                          "text: the monitor's log lines with the local date and time;\n"
                          "vcd: every bit a signal over time, a Value Change Dump\n"
                          "for GTKWave and PulseView"),
           "jsonl, csv or text (records) or vcd (signals)",
           OneOf<FormatKind>({{"jsonl", FormatKind::Jsonl},
                              {"csv", FormatKind::Csv},
                              {"text", FormatKind::Text},
                              {"vcd", FormatKind::Vcd}}))
        ->type_name("FORMAT");
    app.add_flag("--raw", options.Raw,
                 "also record every text as received, so that\n"
                 "quorvane-sim --replay can play the recording back");
    Expect(app.add_option("--out", options.OutFolder,
                          "write files in DIR (made when missing) instead of\n"
                          "standard output"),
           "a folder", NotEmpty)
        ->type_name("DIR");
    Expect(app.add_option("--rotate-size", options.RotateSizeBytes,
                          "start the next file before one grows beyond MB megabytes\n"
                          "(1 MB = 1048576 bytes; fractions allowed)"),
           "a size in MB, such as 100 or 0.5", Megabytes)
        ->type_name("MB");
    Expect(app.add_option("--rotate-time", options.RotateTime,
                          "start the next file every hour (hourly) or every day\n"
                          "(daily), at the full hour or midnight UTC"),
           "hourly or daily", OneOf<TimeRotation>({{"hourly", TimeRotation::Hourly}, {"daily", TimeRotation::Daily}}))
        ->type_name("WHEN");
    // The range starts at 1 because 0 in MaxFiles stands for keeping every file.
    Expect(app.add_option("--max-files", options.MaxFiles, "keep the newest N files of the folder, remove older ones"),
           "a number of files from 1 to 1000000", Digits(1, 1000000))
        ->type_name("N");
    // Duration is an optional, so it is set through a function; the rule has already turned "90s"
    // into "90000", which is why a plain number of milliseconds arrives here.
    Expect(app.add_option_function<long long>(
               "--duration", [&](long long ms) { options.Duration = std::chrono::milliseconds(ms); },
               "stop after TIME: seconds, or with a unit: 90s, 15m, 2h, 3d"),
           "a time such as 90, 90s, 15m, 2h or 3d", Duration)
        ->type_name("TIME");
    Expect(app.add_option("--count", options.Count, "stop after N change records"), "a number of changes, at least 1",
           Digits(1, 1000000000000LL))
        ->type_name("N");
    // Takes a single file. When the shell expands quorvane-*.jsonl, the first name comes here and
    // the others land in `devices`, from where CheckConversion appends them.
    Expect(app.add_option_function<std::string>(
               "--from", [&options](const std::string& file) { options.FromFiles = {file}; },
               "read the JSON Lines recording in FILE instead of a device\n"
               "and write it in the format asked for; the files of a\n"
               "rotated recording follow FILE in order\n"
               "(--from quorvane-*.jsonl); where standard error is a\n"
               "terminal, a status line there shows how far it has come"),
           "a recording", NotEmpty)
        ->type_name("FILE");
    DeclareBrokerOptions(app, options.Broker);
    app.add_flag("--help,-h", options.ShowHelp, "show this text and exit");
    app.add_flag("--version", options.ShowVersion, "show the version and exit");
}

/// A recording to convert, its further files in the words after it, and nothing that only
/// a recording of a device means.
void CheckConversion(const std::vector<std::string>& files, RecordOptions& options)
{
    // FromFiles already holds the file given to --from, so "--from a b c" ends as a, b, c, in the
    // order typed.
    options.FromFiles.insert(options.FromFiles.end(), files.begin(), files.end());
    // An option counts as given when its field differs from its default. That works because the
    // rules refuse 0 for the sizes and counts; one that let 0 through would go unnoticed here.
    if (options.Raw || options.RotateSizeBytes > 0 || options.RotateTime != TimeRotation::None ||
        options.MaxFiles > 0 || options.Duration || options.Count > 0)
        throw UsageError("--raw, --rotate-size, --rotate-time, --max-files, --duration and --count record a device: "
                         "not with --from");
    if (!options.Broker.Url.empty())
        throw UsageError("--mqtt publishes what a device reports: not with --from");
}

/// The device, and what the options ask of each other.
void CheckDevice(const CLI::App& app, const std::vector<std::string>& devices, RecordOptions& options)
{
    // Must come before the device checks: with --from the loose words are file names, and none or
    // several of them are fine.
    if (!options.FromFiles.empty())
        return CheckConversion(devices, options);
    // devices[1] exists in the second message: the list is neither empty nor of size one there.
    if (devices.size() != 1)
        throw UsageError(devices.empty() ? "no device given: quorvane-record HOST:PORT, or --from FILE (see --help)"
                                         : "one device only, given as HOST:PORT; also got '" + devices[1] + "'");
    if (!ParseDevice(devices[0], options.Device))
        throw UsageError("bad device '" + devices[0] +
                         "': expected HOST:PORT, such as 192.168.1.1:23, with a port from 1 to 65535");
    if (options.OutFolder.empty() &&
        (options.RotateSizeBytes > 0 || options.RotateTime != TimeRotation::None || options.MaxFiles > 0))
        throw UsageError("--rotate-size, --rotate-time and --max-files need --out: standard output is not rotated");
    // Format alone cannot tell a typed "--format jsonl" from the default, so the option's
    // occurrences are counted instead.
    const bool recordsAsked = !options.OutFolder.empty() || options.Raw || app.get_option("--format")->count() > 0;
    CheckBrokerOptions(app, options.Broker, options.Device.Host, options.Device.Port, recordsAsked);
}
} // namespace

// Decides between two forms: digits and dots must make an IPv4 address, anything else must be a
// row of valid labels. The whole host may have at most 253 characters.
bool IsValidHost(const std::string& host)
{
    if (host.empty() || host.size() > 253)
        return false;
    // All digits and dots can only mean an IPv4 address: 300.1.1.1 is no host name.
    if (IsDottedNumbers(host))
        return IsIpv4Address(host);
    size_t start = 0;
    for (;;)
    {
        const size_t dot = host.find('.', start);
        // An empty label fails, so "a..b" is refused, and so is "host." with its closing dot.
        if (!IsHostLabel(host.substr(start, dot == std::string::npos ? std::string::npos : dot - start)))
            return false;
        if (dot == std::string::npos)
            return true;
        start = dot + 1;
    }
}

// Parsing writes into `options` as it goes, so after a false return they may be partly filled and
// only `error` is meaningful.
bool ParseRecordOptions(int argc, const char* const* argv, RecordOptions& options, std::string& error)
{
    CLI::App app("", "quorvane-record");
    std::vector<std::string> devices;
    Declare(app, options, devices);
    try
    {
        // Has to run before CheckDevice, which works on the options and words filled in here.
        ParseCommandLine(app, argc, argv, OptionStyle::Exact);
        // Help and the version need no device.
        if (!options.ShowHelp && !options.ShowVersion)
            CheckDevice(app, devices, options);
    }
    catch (const UsageError& refused)
    {
        error = refused.what();
        return false;
    }
    return true;
}

// Nothing is parsed: the options are declared on objects that live only for this call. `app` keeps
// references to `options` and `devices`, so both are declared before it and outlive it.
std::string RecordHelpText()
{
    RecordOptions options;
    std::vector<std::string> devices;
    CLI::App app("", "quorvane-record");
    Declare(app, options, devices);
    return app.help();
}
