#pragma once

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

    void Received(const uint8_t* bytes, size_t count) { Bytes("recv", bytes, count); }
    void Sent(const uint8_t* bytes, size_t count) { Bytes("send", bytes, count); }
    void Event(const std::string& text);

    /// The readable form of bytes used in the log.
    static std::string Readable(const uint8_t* bytes, size_t count);

private:
    void Bytes(const char* direction, const uint8_t* bytes, size_t count);
    void WriteLine(const char* tag, const std::string& text);

    std::FILE* File = nullptr;
};
