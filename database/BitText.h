#pragma once

#include "database/IoDatabase.h"

#include <wx/string.h>

#include <cstdint>

/// Bytes b[0] .. b[count-1] as bit digits, eight per byte with one blank between bytes
/// (9 * count - 1 characters, empty for none). Least significant bit on the right: b[count-1]
/// first, each byte from bit 7 down to bit 0. On the left: that text reversed character by
/// character, so b[0] comes first, each byte from bit 0 up to bit 7.
wxString BitText(const uint8_t* bytes, int count, bool lsbOnLeft);

/// The bit text of row `row`'s data in (isOut false) or data out (isOut true) over its
/// window length. False, with `text` untouched, for a row outside 0 to 299; RowCount is not
/// looked at.
bool RowBitText(const IoDatabase& table, int row, bool isOut, bool lsbOnLeft, wxString& text);
