#include "RecordOutput.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr char NamePrefix[] = "quorvane-";
/// Files one recording may start within one millisecond: their number has three digits.
constexpr int MaxFilesPerMillisecond = 999;

/// "quorvane-20261216T091815.123Z-001.jsonl": the start time, then the file's number among
/// those started within that millisecond, zero-padded. Names of one recording differ only
/// in digits at the same places, so they sort in the order the files started both byte by
/// byte and where a locale compares letters and digits first and punctuation only in a tie
/// (ls, globs and sort in en_US.UTF-8).
std::string FileName(const std::string& stamp, int sequence, const std::string& extension)
{
    char number[16];
    std::snprintf(number, sizeof number, "-%03d.", sequence);
    return NamePrefix + stamp + number + extension;
}

/// Where a file comes in the order of the recording: its start time, then its number among
/// the files started within that millisecond ("-001" and on; recordings made before the
/// number was fixed-width name the first file without one and the next "-2" and on).
std::pair<std::string, long> OrderOf(const std::string& name)
{
    const std::string stem = name.substr(0, name.rfind('.'));
    const size_t dash = stem.rfind('-');
    const std::string number = dash == std::string::npos ? "" : stem.substr(dash + 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || number.size() > 9)
        return {stem, 1};
    return {stem.substr(0, dash), std::stol(number)};
}
} // namespace

bool StandardOutput::StartFile(WallTime, std::string&)
{
    Started = true;
    return true;
}

bool StandardOutput::Append(const std::string& bytes, std::string& error)
{
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0)
        return true;
    error = "cannot write standard output: " + (errno != 0 ? SystemErrorText() : std::string("write failed"));
    std::clearerr(stdout);
    return false;
}

bool StandardOutput::Reopen(bool& startsEmpty, std::string&)
{
    startsEmpty = false;
    return true;
}

FolderOutput::FolderOutput(std::string folder, std::string extension, const FolderRotation& rotation,
                           std::function<void(const std::string&)> warn)
    : Folder(std::move(folder)), Extension(std::move(extension)), Rotation(rotation), Warn(std::move(warn))
{
}

bool FolderOutput::NeedsNewFile(uint64_t bytes, WallTime now) const
{
    return TimeIsUp(now) || (Rotation.SizeLimit > 0 && File.Size() + bytes > Rotation.SizeLimit);
}

bool FolderOutput::TimeIsUp(WallTime now) const
{
    return !File.IsOpen() || now >= RotateAt;
}

std::string FolderOutput::NextFileName(WallTime now) const
{
    // After the current file's number when it started within the same millisecond, so that a
    // number freed by --max-files is not taken again; past any file already there.
    const std::string stamp = FileStampText(now);
    std::error_code ignored;
    for (int sequence = stamp == CurrentStamp ? CurrentSequence + 1 : 1; sequence <= MaxFilesPerMillisecond; ++sequence)
    {
        const std::string name = FileName(stamp, sequence, Extension);
        if (!fs::exists(fs::path(Folder) / name, ignored))
            return name;
    }
    return {};
}

bool FolderOutput::StartFile(WallTime now, std::string& error)
{
    std::error_code folderError;
    fs::create_directories(Folder, folderError);
    if (folderError)
    {
        error = "cannot create the folder " + Folder + ": " + folderError.message();
        return false;
    }
    const std::string name = NextFileName(now);
    if (name.empty())
    {
        error = "cannot start a file in " + Folder + ": every name for " + FileStampText(now) + " is taken";
        return false;
    }
    if (!File.Open((fs::path(Folder) / name).string(), error))
        return false;
    CurrentStamp = FileStampText(now);
    CurrentSequence = static_cast<int>(OrderOf(name).second);
    RotateAt = NextRotationAfter(now, Rotation.ByTime);
    RemoveOldestFiles();
    return true;
}

bool FolderOutput::Append(const std::string& bytes, std::string& error)
{
    return File.Append(bytes, error);
}

bool FolderOutput::Reopen(bool& startsEmpty, std::string& error)
{
    const std::string path = File.Path();
    if (!File.Open(path, error))
        return false;
    startsEmpty = File.Size() == 0;
    return true;
}

bool FolderOutput::IsRecordingName(const std::string& name) const
{
    const std::string suffix = "." + Extension;
    return name.size() > sizeof NamePrefix - 1 + suffix.size() && name.rfind(NamePrefix, 0) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void FolderOutput::RemoveOldestFiles()
{
    if (Rotation.MaxFiles <= 0)
        return;
    std::vector<std::string> names;
    std::error_code listError;
    for (const fs::directory_entry& entry : fs::directory_iterator(Folder, listError))
    {
        const std::string name = entry.path().filename().string();
        if (IsRecordingName(name) && entry.is_regular_file())
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return OrderOf(a) < OrderOf(b); });
    const std::string current = fs::path(File.Path()).filename().string();
    size_t excess = names.size() > static_cast<size_t>(Rotation.MaxFiles) ? names.size() - Rotation.MaxFiles : 0;
    for (const std::string& name : names)
    {
        if (excess == 0)
            break;
        if (name == current)
            continue;
        std::error_code removeError;
        fs::remove(fs::path(Folder) / name, removeError);
        if (removeError)
            Warn("cannot remove the old file " + (fs::path(Folder) / name).string() + ": " + removeError.message());
        --excess;
    }
}
