#pragma once

#include "RecordEvent.h"
#include "RecordingRecord.h"

#include <cstddef>
#include <memory>
#include <string>

/// The forms a recording can take.
enum class FormatKind
{
    Jsonl, ///< one JSON object per line, every event (the default)
    Csv,   ///< RFC 4180 with a header row: the changes only
    Text,  ///< the monitor's own log lines, each with the date
    Vcd,   ///< a Value Change Dump: every bit a signal over time, for waveform viewers
};

/// Turns records into the text of one format. The recorder hands it the records of its
/// events, the conversion (--from) those read from a recording; either starts every file
/// it writes with a recording record.
class RecordFormat
{
public:
    virtual ~RecordFormat() = default;

    /// The file name extension, without the dot.
    virtual const char* Extension() const = 0;

    /// The record's text in this format, ending in a line end; empty when the format keeps
    /// no record of its type. A format may hold back part of what it writes until a later
    /// record (see Finish).
    virtual std::string Write(const RecordingRecord& record) = 0;

    /// What the format still holds back, when the output ends without a last record.
    virtual std::string Finish() { return {}; }

    /// True when the record cannot go into the file being written: the file must end and a
    /// new one start before it. Where no new file can start (standard output), the output
    /// ends with EndOfOutput instead.
    virtual bool NeedsNewFile(const RecordingRecord&) const { return false; }

    /// The end of an output that cannot take `record` and cannot go on in a new file.
    virtual std::string EndOfOutput(const RecordingRecord&) { return Finish(); }

    /// The most bytes the last record of a file (rotated) takes in this format, for the room
    /// a full file keeps for it.
    virtual size_t SizeOfLast(const RecordingRecord& rotated) const = 0;

    /// The event's record in this format.
    std::string Format(const RecordEvent& event) { return Write(RecordOf(event)); }
};

std::unique_ptr<RecordFormat> MakeRecordFormat(FormatKind kind);
