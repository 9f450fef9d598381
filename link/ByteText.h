#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>

/// Text made of received bytes, one character per byte with the byte's value as its code,
/// up to the first NUL. The device speaks 7-bit ASCII; any other byte keeps its value.
wxString BytesToText(const uint8_t* bytes, size_t count);

/// Text of bytes received from the device, one character per byte with the byte's value as
/// its code, NUL bytes included: a NUL ends what the device sent before it, and the data
/// decoder reads it so.
wxString ReceivedText(const uint8_t* bytes, size_t count);
