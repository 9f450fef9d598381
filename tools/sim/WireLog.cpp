/*
 * Writes the wire log, one time-stamped line per event or per read or write. Event and Bytes both
 * end in WriteLine, which does nothing without an open file, so callers need not ask whether
 * logging is on.
 */
#include "WireLog.h"

#include <chrono>
#include <ctime>

WireLog::~WireLog()
{
    if (File != nullptr)
        std::fclose(File);
}

bool WireLog::Open(const std::string& path)
{
    // Mode "w" empties an existing file, so a log holds one run only.
    File = std::fopen(path.c_str(), "w");
    if (File == nullptr)
        return false;
    std::fputs("# quorvane-sim wire log: recv = bytes from the monitor, send = bytes to the monitor\n", File);
    std::fflush(File);
    return true;
}

std::string WireLog::Readable(const uint8_t* bytes, size_t count)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t byte = bytes[i];
        // '<' is escaped as well, so a '<' in the log always starts an escape. A CR, 0x0D, becomes
        // "<0D>": digits[0], then digits[13].
        if (byte >= 0x20 && byte < 0x7F && byte != '<')
        {
            text.push_back(static_cast<char>(byte));
            continue;
        }
        text.push_back('<');
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
        text.push_back('>');
    }
    return text;
}

void WireLog::Event(const std::string& text)
{
    WriteLine("----", text, Clock::now());
}

void WireLog::Bytes(const char* direction, const uint8_t* bytes, size_t count, Clock::time_point at)
{
    if (File != nullptr)
        WriteLine(direction, Readable(bytes, count), at);
}

void WireLog::WriteLine(const char* tag, const std::string& text, Clock::time_point now)
{
    if (File == nullptr)
        return;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    std::fprintf(File, "%02d:%02d:%02d.%03d %s %s\n", local.tm_hour, local.tm_min, local.tm_sec,
                 static_cast<int>(milliseconds), tag, text.c_str());
    // Flushed per line, so that lines already written survive an abrupt end of the process.
    std::fflush(File);
}
