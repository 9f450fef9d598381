#pragma once

// The records of a recording as the replay reads them: the recording schema's own records
// (tools/recording), with the fields of the types a replay plays.

#include "RecordingJson.h"
#include "RecordingLines.h"

#include <string>

/// A record of a recording, as far as a replay needs it.
using ReplayRecord = RecordingRecord;
/// A row of the recorded table: where its windows lie in the device's data area (0-based).
using ReplayRow = RecordedRow;

/// Reads one line of a recording with the fields a replay uses: those of the recording,
/// configuration, state, received and disconnected records; any other record is Other. A
/// line that is no record, or a record with a field out of its form, gives false with a
/// one-line reason.
bool ParseReplayRecord(const std::string& line, ReplayRecord& record, std::string& error);
