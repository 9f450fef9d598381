#pragma once

#include "RecordFile.h"
#include "UtcTime.h"

#include <cstdint>
#include <functional>
#include <string>

/// Where the records go: standard output, or files in a folder that follow one another.
class RecordOutput
{
public:
    virtual ~RecordOutput() = default;

    /// True when `bytes` more do not belong in the current file: none has been started, the
    /// file would grow beyond its size limit, or its time is up.
    virtual bool NeedsNewFile(uint64_t bytes, WallTime now) const = 0;
    /// True when a new file must start whatever the current one holds: none has been
    /// started, or its time is up.
    virtual bool TimeIsUp(WallTime now) const = 0;
    /// The name the next file will have, when started at `now`; empty when no name that
    /// sorts after the current file's is left at `now` (the current file then goes on).
    virtual std::string NextFileName(WallTime now) const = 0;
    /// Starts the next file (as named by NextFileName). On failure returns false with the reason.
    virtual bool StartFile(WallTime now, std::string& error) = 0;
    /// Writes whole records. On failure returns false with the reason; nothing of them is kept.
    virtual bool Append(const std::string& bytes, std::string& error) = 0;
    /// Reopens the current file under its name (after logrotate moved it away). Sets
    /// `startsEmpty` when the file under that name is new. On failure returns false.
    virtual bool Reopen(bool& startsEmpty, std::string& error) = 0;
    /// True when the output is made of files, so that a new one can start at any record.
    virtual bool StartsFiles() const = 0;
};

/// Standard output: one endless "file".
class StandardOutput : public RecordOutput
{
public:
    bool NeedsNewFile(uint64_t, WallTime) const override { return !Started; }
    bool TimeIsUp(WallTime) const override { return !Started; }
    std::string NextFileName(WallTime) const override { return "standard output"; }
    bool StartFile(WallTime, std::string&) override;
    bool Append(const std::string& bytes, std::string& error) override;
    bool Reopen(bool& startsEmpty, std::string&) override;
    bool StartsFiles() const override { return false; }

private:
    bool Started = false;
};

/// When the files in a folder follow one another, and how many are kept.
struct FolderRotation
{
    uint64_t SizeLimit = 0; ///< bytes a file may grow to before the next one starts; 0: no limit
    TimeRotation ByTime = TimeRotation::None;
    int MaxFiles = 0; ///< files of the recording kept, the current one included; 0: all
};

/// Files in a folder, each named by the time it was started and its number among the files
/// started within that millisecond: quorvane-20261216T091815.123Z-001.jsonl.
class FolderOutput : public RecordOutput
{
public:
    /// `warn` receives a line for every old file that could not be removed.
    FolderOutput(std::string folder, std::string extension, const FolderRotation& rotation,
                 std::function<void(const std::string&)> warn);

    bool NeedsNewFile(uint64_t bytes, WallTime now) const override;
    bool TimeIsUp(WallTime now) const override;
    std::string NextFileName(WallTime now) const override;
    bool StartFile(WallTime now, std::string& error) override;
    bool Append(const std::string& bytes, std::string& error) override;
    bool Reopen(bool& startsEmpty, std::string& error) override;
    bool StartsFiles() const override { return true; }

    /// The file being written, with its folder.
    const std::string& CurrentPath() const { return File.Path(); }

    /// True for the name of a file this output writes (with this extension).
    bool IsRecordingName(const std::string& name) const;

private:
    void RemoveOldestFiles();

    std::string Folder;
    std::string Extension;
    FolderRotation Rotation;
    std::function<void(const std::string&)> Warn;
    RecordFile File;
    std::string CurrentStamp; ///< the start time in the current file's name
    int CurrentSequence = 0;  ///< the number in the current file's name
    WallTime RotateAt = WallTime::max();
};
