#include "RecordFile.h"
#include "RecordPlatform.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

std::string SystemErrorText()
{
    return std::strerror(errno);
}

RecordFile::~RecordFile()
{
    Close();
}

bool RecordFile::Open(const std::string& path, std::string& error)
{
    Close();
    File = std::fopen(path.c_str(), "ab");
    if (!File)
    {
        error = "cannot write " + path + ": " + SystemErrorText();
        return false;
    }
    // Unbuffered: every Append goes to the system at once, and nothing of a refused one
    // waits in a buffer to be written later.
    std::setvbuf(File, nullptr, _IONBF, 0);
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(path, sizeError);
    FileSize = sizeError ? 0 : static_cast<uint64_t>(size);
    FilePath = path;
    return true;
}

void RecordFile::Close()
{
    if (File)
        std::fclose(File);
    File = nullptr;
}

bool RecordFile::Append(const std::string& bytes, std::string& error)
{
    if (bytes.empty())
        return true;
    errno = 0;
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), File);
    if (written == bytes.size() && std::fflush(File) == 0)
    {
        FileSize += bytes.size();
        return true;
    }
    error = "cannot write " + FilePath + ": " + (errno != 0 ? SystemErrorText() : std::string("write failed"));
    // No record is left half-written: the file goes back to its last whole record.
    std::clearerr(File);
    TruncateOpenFile(File, FileSize);
    return false;
}
