#pragma once

#include "ConversionProgress.h"
#include "RecordFormat.h"
#include "RecordOptions.h"
#include "RecordOutput.h"

#include <cstdio>
#include <istream>
#include <string>
#include <utility>
#include <vector>

/// Converts the recording in options.FromFiles (a JSON Lines file, or the files of a rotated
/// recording in order) into options.Format, on standard output or in a file in
/// options.OutFolder, as one recording: the recording record of the first file starts the
/// output, those of the files after it and the records naming the next file are left out.
/// A damaged line is skipped with one line on `errors`; a file that is not a recording, or
/// one of a newer schema version, ends the conversion there. When `errors` is a terminal
/// (and the output does not go to it), a status line there tells how far the conversion has
/// come (ConversionProgress). Returns the exit status: 0 for
/// a recording converted whole, 1 otherwise (what came before the damage is converted).
int ConvertRecording(const RecordOptions& options, std::FILE* errors);

/// The same from streams already open, each with the name its messages give it, into the
/// given format and output (for the fuzz target and the tests, which keep everything in
/// memory), its progress told to `progress` when given.
int ConvertRecordingStreams(const std::vector<std::pair<std::istream*, std::string>>& inputs, RecordFormat& format,
                            RecordOutput& output, std::FILE* errors, ConversionProgress* progress = nullptr);
