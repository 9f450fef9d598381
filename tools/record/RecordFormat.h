#pragma once

#include "RecordEvent.h"

#include <memory>
#include <string>

/// The forms a recording can take.
enum class FormatKind
{
    Jsonl, ///< one JSON object per line, every event (the default)
    Csv,   ///< RFC 4180 with a header row: the changes only
    Text,  ///< the monitor's own log lines, each with the date
};

/// The version of the JSON Lines schema, in the first record of every file. It goes up
/// when a record changes in a way an existing reader would misread.
constexpr int RecordSchemaVersion = 1;

/// Turns events into the text of one format.
class RecordFormat
{
public:
    virtual ~RecordFormat() = default;

    /// The file name extension, without the dot.
    virtual const char* Extension() const = 0;

    /// The event's record, ending in a line end; empty when the format keeps no record of
    /// this kind of event.
    virtual std::string Format(const RecordEvent& event) const = 0;
};

std::unique_ptr<RecordFormat> MakeRecordFormat(FormatKind kind);
