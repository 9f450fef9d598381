#include "support/SimWireLog.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace
{
constexpr char Dle = 0x10;

const char* const DataKeywords[] = {"Data in ", "Data out ", "Database changed: "};

/// What the device begins its lines with: a write that begins with one of these begins a new
/// line, also behind a line the device left unended (a message or fragment sent without its
/// line end).
const char* const LineStarts[] = {
    "Data in ", "Data out ", "Database changed: ", "Get config ", "Error: ", "Unknown command", "Status"};

bool BeginsWithAnyOf(const std::string& text, const char* const (&starts)[3])
{
    for (const char* start : starts)
        if (text.rfind(start, 0) == 0)
            return true;
    return false;
}

bool BeginsALine(const std::string& write)
{
    for (const char* start : LineStarts)
        if (write.rfind(start, 0) == 0)
            return true;
    return false;
}

/// Puts the bytes of one direction back into lines: a DLE makes the next byte literal, an
/// unescaped CR or LF ends a line, empty lines are dropped, an unended last line is kept
/// apart until its rest arrives (or, for the device's side, until a write begins a new
/// line). On the device's side a NUL ends a line too: the device may end its messages so.
class LineSplitter
{
public:
    LineSplitter(std::vector<SimWireLog::Line>& lines, bool devicesSide) : Lines(lines), DevicesSide(devicesSide) {}

    /// Forgets every line and the unended one (a new connection begins).
    void Reset()
    {
        Lines.clear();
        Current.clear();
        Escaped = false;
    }

    void Feed(long atMs, size_t record, const std::string& bytes)
    {
        if (DevicesSide && !Escaped && BeginsALine(bytes))
            EndLine();
        for (const char byte : bytes)
        {
            if (Current.empty() && !Escaped)
            {
                StartMs = atMs;
                StartRecord = record;
            }
            if (Escaped)
            {
                Current.push_back(byte);
                Escaped = false;
            }
            else if (byte == Dle)
                Escaped = true;
            else if (byte == '\r' || byte == '\n' || (DevicesSide && byte == '\0'))
                EndLine();
            else
                Current.push_back(byte);
        }
    }

    /// Ends the line being put together, if any.
    void EndLine()
    {
        if (!Current.empty())
            Lines.push_back({StartMs, Current, StartRecord});
        Current.clear();
    }

private:
    std::vector<SimWireLog::Line>& Lines;
    const bool DevicesSide;
    std::string Current;
    bool Escaped = false;
    long StartMs = 0;
    size_t StartRecord = 0;
};

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

/// The bytes of a logged payload: "<XX>" is the byte XX, anything else stands for itself.
std::string Unescaped(const std::string& text)
{
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '<' && i + 3 < text.size() && text[i + 3] == '>' && HexDigit(text[i + 1]) >= 0 &&
            HexDigit(text[i + 2]) >= 0)
        {
            bytes.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
            i += 3;
        }
        else
            bytes.push_back(text[i]);
    }
    return bytes;
}

/// "HH:MM:SS.mmm" as milliseconds since midnight; -1 when it is not a time stamp.
long TimeOfDayMs(const std::string& stamp)
{
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int millis = 0;
    if (stamp.size() != 12 || std::sscanf(stamp.c_str(), "%2d:%2d:%2d.%3d", &hours, &minutes, &seconds, &millis) != 4)
        return -1;
    return ((hours * 60L + minutes) * 60L + seconds) * 1000L + millis;
}

bool IsDataMessage(const std::string& line)
{
    return BeginsWithAnyOf(line, DataKeywords);
}
} // namespace

SimWireLog::SimWireLog(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string record;
    LineSplitter monitor(Monitor, false);
    LineSplitter device(Device, true);
    long lastMs = -1;
    long dayOffset = 0;
    size_t recordNumber = 0;
    while (std::getline(file, record))
    {
        ++recordNumber;
        // "HH:MM:SS.mmm tag payload"
        const size_t tagEnd = record.find(' ', 13);
        if (record.size() < 17 || record[12] != ' ' || tagEnd == std::string::npos)
            continue;
        long atMs = TimeOfDayMs(record.substr(0, 12));
        if (atMs < 0)
            continue;
        if (atMs < lastMs)
            dayOffset += 24L * 3600 * 1000; // the log ran past midnight
        lastMs = atMs;
        atMs += dayOffset;
        const std::string tag = record.substr(13, tagEnd - 13);
        const std::string payload = record.substr(tagEnd + 1);
        if (tag == "----" && payload.rfind("connection from", 0) == 0)
        {
            ++ConnectionCount;
            monitor.Reset();
            device.Reset();
        }
        else if (tag == "recv")
            monitor.Feed(atMs, recordNumber, Unescaped(payload));
        else if (tag == "send")
            device.Feed(atMs, recordNumber, Unescaped(payload));
    }
    device.EndLine();
}

std::vector<SimWireLog::Line> SimWireLog::ConfigCommands() const
{
    const std::string verb = "get config ";
    std::vector<Line> commands;
    for (const Line& line : Monitor)
        if (line.Text.size() == 14 && line.Text.rfind(verb, 0) == 0)
            commands.push_back({line.AtMs, line.Text.substr(verb.size(), 1), line.Record});
    return commands;
}

const SimWireLog::Line* SimWireLog::ReplyTo(const Line& command, size_t before) const
{
    const std::string echo = "Get config " + command.Text;
    for (const Line& line : Device)
    {
        if (line.Record <= command.Record || line.Record >= before)
            continue;
        if (line.Text.rfind(echo, 0) == 0 || line.Text.rfind("Error: ", 0) == 0 ||
            line.Text.rfind("Unknown command", 0) == 0)
            return &line;
    }
    return nullptr;
}

std::vector<std::string> SimWireLog::DataMessages() const
{
    // Before its reply to "get config D" the device's text is no data for the table the
    // monitor builds: the fetch's exchanges discard it.
    std::vector<std::string> messages;
    bool streaming = false;
    for (const Line& line : Device)
    {
        if (streaming && IsDataMessage(line.Text))
            messages.push_back(line.Text);
        streaming = streaming || line.Text.rfind("Get config D ", 0) == 0;
    }
    return messages;
}

std::map<int, uint8_t> SimWireLog::DeviceData() const
{
    std::map<int, uint8_t> data;
    for (const std::string& message : DataMessages())
    {
        std::istringstream items(message.substr(message.find(' ', message.find(' ') + 1) + 1));
        std::string item;
        while (items >> item)
        {
            const size_t colon = item.find(':');
            if (colon == std::string::npos || colon == 0)
                continue;
            data[std::stoi(item.substr(0, colon))] =
                static_cast<uint8_t>(std::stoul(item.substr(colon + 1), nullptr, 16));
        }
    }
    return data;
}
