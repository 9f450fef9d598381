#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>

/// Text made of received bytes, one character per byte with the byte's value as its code,
/// up to the first NUL. The device speaks 7-bit ASCII; any other byte keeps its value.
wxString BytesToText(const uint8_t* bytes, size_t count);
