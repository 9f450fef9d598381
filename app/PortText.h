#pragma once

#include <wx/string.h>

#include <cstdint>

/// Reads the port the operator typed, base 10, as the toolkit's number conversion does:
/// leading blanks and a sign are accepted and anything after the digits is ignored
/// ("23x" gives 23). Only the low 16 bits are kept ("65559" gives 23, "-1" 65535).
/// Returns false, leaving port alone, for a text with no number at all or one outside
/// the range of a long.
bool ParsePortText(const wxString& text, uint16_t& port);
