#pragma once

#include "database/IoDatabase.h"

#include <wx/string.h>

/// Characters of one update that are looked at; the rest of a longer update is ignored.
constexpr int UpdateWindow = 10;

/// Reads one update "address:value" as swscanf reads "%d:%X": a decimal address with an
/// optional sign, a colon right after its digits, a hexadecimal value with an optional 0x
/// prefix; white space before either number is skipped and trailing characters are ignored.
/// `token` is NUL-terminated and at most UpdateWindow characters long. False unless both
/// fields were read.
bool ParseUpdate(const wchar_t* token, int& address, unsigned& value);

/// Stores the low 8 bits of `value` at the 1-based data address `address` in every data-in
/// and data-out window of the rows in use that covers it. Address 0 or below, or one outside
/// every window, changes nothing.
void ApplyUpdate(IoDatabase& table, int address, unsigned value);

/// Applies an update list: updates separated by spaces, each read from its first
/// UpdateWindow characters; updates that do not read are dropped. Applied in order, so the
/// last write to an address stays.
void ApplyUpdateList(IoDatabase& table, wxString updateList);
