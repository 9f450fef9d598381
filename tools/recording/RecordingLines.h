#pragma once

#include <istream>
#include <string>

/// Reads the next line of a recording from `input` into `line`, without its line end (LF,
/// or CR LF); a line longer than MaxRecordingLineLength is cut there (and the rest skipped)
/// and flagged in `tooLong`. False at the end of the input. `complete` is false for a last
/// line with no line end.
bool ReadRecordingLine(std::istream& input, std::string& line, bool& complete, bool& tooLong);
