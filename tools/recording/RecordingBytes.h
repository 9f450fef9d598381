#pragma once

// Bytes as the recording's text fields hold them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// Bytes as hexadecimal digits, two per byte in order, capitals: {0x05, 0x30} is "0530".
std::string HexText(const uint8_t* bytes, size_t count);

/// The bytes of hexadecimal digits (either case). False when the text is no such digits.
bool BytesOfHex(const std::string& text, std::vector<uint8_t>& bytes);

/// Bytes read as ISO 8859-1 and written as UTF-8: every byte value becomes the character of
/// that code, so that any received bytes make valid JSON text and come back unchanged.
std::string Latin1ToUtf8(const std::string& bytes);

/// The bytes of a text whose characters are the byte values (the reverse of Latin1ToUtf8).
/// False for a character beyond U+00FF.
bool Latin1Bytes(const std::string& utf8, std::string& bytes);
