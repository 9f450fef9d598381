#pragma once

#include "RecordingBytes.h"

#include "database/IoDatabase.h"

#include <wx/datetime.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>

/// A received text back as the bytes it was made of (one character per byte).
std::string ReceivedBytes(const wxString& text);

/// A row's bytes in one direction over its window, as hexadecimal digits, first byte first.
std::string RowHex(const IoDatabase& table, int row, bool isOut);

/// The bytes that bit strings with the least significant bit on the right stand for (as the
/// monitor's change lines show them: the last byte first), as hexadecimal digits, first byte
/// first: "00110000 00000101" is "0530". Empty when the text is no such bit string.
std::string HexOfBits(const std::string& bits);

/// The local date and time of a calendar time, as the monitor's change lines show the time
/// of day: "2026-12-16 14:05:33".
wxString LocalDateTimeText(const wxDateTime& time);
