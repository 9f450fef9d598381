#pragma once

#include "RecordEvent.h"
#include "RecordFormat.h"
#include "RecordOutput.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

/// What every file of the recording says about it.
struct RecordingInfo
{
    std::string Device;       ///< "HOST:PORT" as given
    bool Raw = false;         ///< the received texts are recorded
    long long CountLimit = 0; ///< change records after which the recording ends; 0: no limit
};

/// Writes the recording's events in one format to an output. Records are gathered and
/// handed to the system together at every Flush (the recorder flushes at the end of every
/// poll step and before every wait on the device). Each file starts with what makes it
/// readable on its own: the recording record, and while the link is up the configuration,
/// the table's bytes and the line the decoder holds. So a file that is full or whose time is
/// up is followed by the next one only at a checkpoint, where those agree with every record
/// written: before a received text is decoded, and at the end of a poll step. A file can
/// therefore grow beyond its size limit by the records of one received text. A record the
/// format cannot put in the current file (a VCD's new table) starts the next file at once,
/// or where the output has no files ends it as an error. The first write error ends the
/// writing: it is kept in Error.
class RecordWriter
{
public:
    RecordWriter(RecordFormat& format, RecordOutput& output, const RecordingInfo& info, RecordStamp start);

    /// Starts the first file. False on failure (see Error).
    bool Start();
    /// Writes one event. Its stamp must be set; its offset is worked out here. A
    /// Configuration event's table and held line are repeated at the start of every file
    /// until the link goes down, as they stand then.
    void Record(RecordEvent event);
    /// A checkpoint: starts the next file when the current one is full or its time has come.
    void Checkpoint(const RecordStamp& now);
    /// Where the line the decoder holds is kept, for the start of a file (the session's).
    void WatchHeldLine(const wxString* heldLine) { HeldLine = heldLine; }
    /// Another reader of the events recorded (the broker): it gets each event that becomes
    /// a record, with its record and, for a change, its number among the recording's changes,
    /// whatever the format keeps of it.
    using EventReader = std::function<void(const RecordEvent& event, const RecordingRecord& record, long long change)>;
    void AlsoTo(EventReader reader) { Readers.push_back(std::move(reader)); }
    /// Hands the gathered records to the system. False on failure (see Error).
    bool Flush();
    /// Reopens the current file (SIGHUP). False on failure (see Error).
    bool Reopen(const RecordStamp& now);

    bool Failed() const { return !Error.empty(); }
    const std::string& ErrorText() const { return Error; }
    long long Changes() const { return ChangeCount; }
    bool CountReached() const { return Info.CountLimit > 0 && ChangeCount >= Info.CountLimit; }

private:
    void BeginFile(const RecordStamp& now);
    void WriteFileStart(const RecordStamp& now);
    bool MakeRoomFor(const RecordingRecord& record, const RecordStamp& now);
    RecordEvent EventAt(RecordKind kind, const RecordStamp& now) const;

    RecordFormat& Format;
    RecordOutput& Output;
    RecordingInfo Info;
    RecordStamp StartStamp;
    std::string Pending;
    size_t RotatedReserve = 0;
    std::string Error;
    int FileNumber = 0;
    long long RecordsInFile = 0;
    long long ChangeCount = 0;

    // What a new file repeats while the link is up.
    bool LinkUp = false;
    const DeviceConfig* Config = nullptr;
    const IoDatabase* Table = nullptr;
    const std::vector<std::string>* Labels = nullptr;
    const wxString* HeldLine = nullptr;
    std::string BuildError;

    std::vector<EventReader> Readers;
};
