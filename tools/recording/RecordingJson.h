#pragma once

#include "RecordingRecord.h"

#include <string>

/// True for a text JSON writes as it is between its quotes: printable ASCII without a quote
/// or a backslash. Records of such texts are written directly, without building a JSON value.
bool IsPlainText(const std::string& text);

/// The JSON Lines record: one JSON object with its fields in the schema's order, ended by
/// a line end. A recording's records read back by ReadRecord and written again are the
/// same bytes.
std::string RecordLine(const RecordingRecord& record);

/// What a reader takes in of a record.
struct RecordReading
{
    /// The types whose fields are read and checked; a record of another type comes back as
    /// Other with its "ms" alone, so that a reader is not held up by a record it has no use for.
    RecordTypes Fields = RecordTypes::All();
    /// "time" must be there; otherwise it is read when it is there.
    bool TimeRequired = true;
};

/// Reads one line of a recording (without its line end). A record of a type the schema does
/// not know is Other, with its type in TypeName. A line that is no record, or a record with
/// a field out of its form, gives false with a one-line reason.
bool ReadRecord(const std::string& line, RecordingRecord& record, std::string& error,
                const RecordReading& reading = {});

/// Reads a change record written exactly as RecordLine writes it (fields in their order, no
/// escapes, nothing else), without building a JSON value: the quick way through the bulk of
/// a recording. False for any other line, which ReadRecord then reads the general way; where
/// it reads a line it gives what the general way gives.
bool ScanChangeRecord(const std::string& line, RecordingRecord& record);
