#include "RecordOptions.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
/// The largest --rotate-size, in MB: a file of a terabyte is no rotation at all.
constexpr double MaxRotateMegabytes = 1000000;
constexpr uint64_t BytesPerMegabyte = 1024 * 1024;

bool ParseWhole(const std::string& text, long long minimum, long long maximum, long long& value)
{
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])))
        return false;
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < minimum || parsed > maximum)
        return false;
    value = parsed;
    return true;
}

bool ParsePositive(const std::string& text, double maximum, double& value)
{
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.'))
        return false;
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed) || parsed <= 0 || parsed > maximum)
        return false;
    value = parsed;
    return true;
}

/// "90", "90s", "15m", "2h" or "3d": a time of at least one second, at most a year.
bool ParseDuration(const std::string& text, std::chrono::milliseconds& duration)
{
    if (text.empty())
        return false;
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
    if (!ParsePositive(number, 366.0 * 86400 / unit, value))
        return false;
    duration = std::chrono::milliseconds(static_cast<long long>(std::llround(value * unit * 1000)));
    return duration.count() > 0;
}

bool ParseDevice(const std::string& text, DeviceAddress& device)
{
    const size_t colon = text.rfind(':');
    long long port = 0;
    if (colon == std::string::npos || !IsValidHost(text.substr(0, colon)) ||
        !ParseWhole(text.substr(colon + 1), 1, 65535, port))
        return false;
    device.Host = text.substr(0, colon);
    device.Port = static_cast<uint16_t>(port);
    return true;
}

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
        if (part.empty() || part.size() > 3 || !ParseWhole(part, 0, 255, value))
            return false;
        ++parts;
        if (dot == std::string::npos)
            return parts == 4;
        start = dot + 1;
    }
}

bool IsHostLabel(const std::string& label)
{
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
        return false;
    for (const char ch : label)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-')
            return false;
    return true;
}

/// An option the command line takes, and whether a value follows it.
struct KnownOption
{
    const char* Name;
    bool TakesValue;
};

const KnownOption KnownOptions[] = {
    {"--format", true},    {"--out", true},      {"--rotate-size", true}, {"--rotate-time", true},
    {"--max-files", true}, {"--duration", true}, {"--count", true},       {"--raw", false},
    {"--help", false},     {"-h", false},        {"--version", false},
};

bool TakeOption(const std::string& name, const std::string& value, RecordOptions& options, std::string& error)
{
    auto bad = [&](const std::string& expected)
    {
        error = "bad value '" + value + "' for " + name + ": expected " + expected;
        return false;
    };
    long long number = 0;
    double megabytes = 0;
    std::chrono::milliseconds duration{};
    if (name == "--format")
    {
        if (value == "jsonl")
            options.Format = FormatKind::Jsonl;
        else if (value == "csv")
            options.Format = FormatKind::Csv;
        else if (value == "text")
            options.Format = FormatKind::Text;
        else
            return bad("jsonl, csv or text");
    }
    else if (name == "--out")
    {
        if (value.empty())
            return bad("a folder");
        options.OutFolder = value;
    }
    else if (name == "--rotate-size")
    {
        if (!ParsePositive(value, MaxRotateMegabytes, megabytes))
            return bad("a size in MB, such as 100 or 0.5");
        options.RotateSizeBytes = static_cast<uint64_t>(std::llround(megabytes * BytesPerMegabyte));
        if (options.RotateSizeBytes == 0)
            return bad("a size in MB, such as 100 or 0.5");
    }
    else if (name == "--rotate-time")
    {
        if (value == "hourly")
            options.RotateTime = TimeRotation::Hourly;
        else if (value == "daily")
            options.RotateTime = TimeRotation::Daily;
        else
            return bad("hourly or daily");
    }
    else if (name == "--max-files")
    {
        if (!ParseWhole(value, 1, 1000000, number))
            return bad("a number of files from 1 to 1000000");
        options.MaxFiles = static_cast<int>(number);
    }
    else if (name == "--duration")
    {
        if (!ParseDuration(value, duration))
            return bad("a time such as 90, 90s, 15m, 2h or 3d");
        options.Duration = duration;
    }
    else if (name == "--count")
    {
        if (!ParseWhole(value, 1, 1000000000000LL, number))
            return bad("a number of changes, at least 1");
        options.Count = number;
    }
    else if (name == "--raw")
        options.Raw = true;
    else if (name == "--help" || name == "-h")
        options.ShowHelp = true;
    else if (name == "--version")
        options.ShowVersion = true;
    return true;
}
} // namespace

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
        if (!IsHostLabel(host.substr(start, dot == std::string::npos ? std::string::npos : dot - start)))
            return false;
        if (dot == std::string::npos)
            return true;
        start = dot + 1;
    }
}

bool ParseRecordOptions(int argc, const char* const* argv, RecordOptions& options, std::string& error)
{
    std::vector<std::string> devices;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument.size() < 2 || argument[0] != '-')
        {
            devices.push_back(argument);
            continue;
        }
        const size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const KnownOption* option = nullptr;
        for (const KnownOption& candidate : KnownOptions)
            if (name == candidate.Name)
                option = &candidate;
        if (!option)
        {
            error = "unknown option '" + argument + "' (see --help)";
            return false;
        }
        std::string value;
        if (equals != std::string::npos)
        {
            if (!option->TakesValue)
            {
                error = name + " takes no value";
                return false;
            }
            value = argument.substr(equals + 1);
        }
        else if (option->TakesValue)
        {
            if (i + 1 >= argc)
            {
                error = name + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        if (!TakeOption(name, value, options, error))
            return false;
    }
    if (options.ShowHelp || options.ShowVersion)
        return true;

    if (devices.size() != 1)
    {
        error = devices.empty() ? "no device given: quorvane-record HOST:PORT (see --help)"
                                : "one device only, given as HOST:PORT; also got '" + devices[1] + "'";
        return false;
    }
    if (!ParseDevice(devices[0], options.Device))
    {
        error =
            "bad device '" + devices[0] + "': expected HOST:PORT, such as 192.168.1.1:23, with a port from 1 to 65535";
        return false;
    }
    if (options.OutFolder.empty() &&
        (options.RotateSizeBytes > 0 || options.RotateTime != TimeRotation::None || options.MaxFiles > 0))
    {
        error = "--rotate-size, --rotate-time and --max-files need --out: standard output is not rotated";
        return false;
    }
    return true;
}

namespace
{
/// How the operator stops the recording, in the terms of the system it runs on.
std::string StopRequestsHelp()
{
#ifdef _WIN32
    return "Ctrl-C, Ctrl-Break and closing the console window stop the recording: what\n"
           "is recorded is written out and the file closed.\n";
#else
    return "SIGINT and SIGTERM stop the recording: what is recorded is written out and the\n"
           "file closed. SIGHUP reopens the current file under its name (for logrotate).\n";
#endif
}
} // namespace

std::string RecordHelpText()
{
    return R"(Usage: quorvane-record [OPTIONS] HOST:PORT

Records what the I/O interface device at HOST:PORT reports, unattended, with the
Quorvane Monitor's own link and decoding: on every connect the configuration is
read and the table of slaves built, and every row whose data-in or data-out bytes
change becomes a record with the time, the row, the new bytes and their bits.
Link events are recorded as well. On the wire it does what the monitor does and
nothing more: the configuration commands at every connect and a status request
about every 31 seconds. When the link goes down or the configuration cannot be
read it connects again, waiting 1 s, then 2 s, 4 s ... up to 60 s between attempts.

Records go to standard output, or with --out to files in a folder, each named by
its start time (quorvane-20261216T091815.123Z.jsonl). Times are UTC, ISO 8601
with milliseconds, and every record carries the milliseconds since the start.

Options:
  --format FORMAT      jsonl (default): every event, one JSON object per line;
                       csv: the changes only, RFC 4180 with a header row;
                       text: the monitor's log lines with the local date and time
  --raw                also record every text as received, so that
                       quorvane-sim --replay can play the recording back
  --out DIR            write files in DIR (made when missing) instead of
                       standard output
  --rotate-size MB     start the next file before one grows beyond MB megabytes
                       (1 MB = 1048576 bytes; fractions allowed)
  --rotate-time WHEN   start the next file every hour (hourly) or every day
                       (daily), at the full hour or midnight UTC
  --max-files N        keep the newest N files of the folder, remove older ones
  --duration TIME      stop after TIME: seconds, or with a unit: 90s, 15m, 2h, 3d
  --count N            stop after N change records
  --help, -h           show this text and exit
  --version            show the version and exit

)" + StopRequestsHelp() +
           R"(
Exit status: 0 stopped as asked (signal, --duration or --count); 1 a run-time
error such as a folder that cannot be written or a full disk; 2 bad usage.
Every error is one line on standard error.
)";
}
