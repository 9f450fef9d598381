#pragma once

// The broker's messages, made from the recording's records with the schema's own field
// names, so that a reader of the broker and a reader of the files read the same things.

#include "RecordingRecord.h"

#include <string>

/// A change as the broker's changes topic carries it: the fields of its JSON Lines record,
/// in their order, then "seq" (the change's number in the recording, from 1) and "started"
/// (when the recording started). A change sent again after a lost session is the same
/// message again: a reader drops a change whose "started" and "seq" it has already seen.
std::string ChangeMessage(const RecordingRecord& change, long long seq, const std::string& started);

/// A row's current value in one direction, for its retained topic: "time", "row", "label",
/// "dir", "hex" and "bits", as in a change record.
std::string RowValueMessage(const RecordingRecord& change);

/// The device link's state for its retained topic: {"link":"up","time":"..."}.
std::string LinkStateMessage(bool up, WallTime at);

/// The configuration record as one JSON object, without a line end.
std::string ConfigurationMessage(const RecordingRecord& configuration);
