#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

/// One file the recording is written to. Every Append is all or nothing: when the system
/// refuses part of it (a full disk, a size limit), the file is cut back to where it was, so
/// it only ever holds whole records.
class RecordFile
{
public:
    RecordFile() = default;
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    /// Opens the file for appending, creating it when missing. On failure returns false
    /// with the reason.
    bool Open(const std::string& path, std::string& error);
    void Close();
    bool IsOpen() const { return File != nullptr; }

    /// Writes the bytes at the end of the file and hands them to the system. On failure
    /// returns false with the reason; the file keeps its earlier size.
    bool Append(const std::string& bytes, std::string& error);

    const std::string& Path() const { return FilePath; }
    uint64_t Size() const { return FileSize; }

private:
    std::FILE* File = nullptr;
    std::string FilePath;
    uint64_t FileSize = 0;
};

/// The system's reason for the last failed call ("No space left on device").
std::string SystemErrorText();
