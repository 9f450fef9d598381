#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

/// The wire log: every read from and write to the monitor as one readable line,
///   HH:MM:SS.mmm recv get config S<BA>l<0D><0A>
///   HH:MM:SS.mmm send Get config S OK<0D><0A>
/// Printable ASCII appears as is; other bytes, and '<' itself, as <XX> in hexadecimal.
/// Connection events appear as "HH:MM:SS.mmm ---- text". Each line is flushed at once so
/// that the file can be followed while the simulator runs.
///
/// A read is stamped when it has completed and a write when it begins, so that the log bounds
/// the wire from the safe side however late the simulator runs: the monitor sent what a
/// "recv" line holds no later than its time, and received what a "send" line holds no earlier.
class WireLog
{
public:
    WireLog() = default;
    ~WireLog();
    WireLog(const WireLog&) = delete;
    WireLog& operator=(const WireLog&) = delete;

    /// Opens (and empties) the file. Returns false when it cannot be written.
    bool Open(const std::string& path);
    bool IsOpen() const { return File != nullptr; }

    using Clock = std::chrono::system_clock;

    void Received(const uint8_t* bytes, size_t count) { Bytes("recv", bytes, count, Clock::now()); }
    /// `begunAt`: the time taken before the write was handed to the system.
    void Sent(const uint8_t* bytes, size_t count, Clock::time_point begunAt) { Bytes("send", bytes, count, begunAt); }
    void Event(const std::string& text);

    /// The readable form of bytes used in the log.
    static std::string Readable(const uint8_t* bytes, size_t count);

private:
    void Bytes(const char* direction, const uint8_t* bytes, size_t count, Clock::time_point at);
    void WriteLine(const char* tag, const std::string& text, Clock::time_point at);

    std::FILE* File = nullptr;
};
