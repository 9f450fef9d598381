#include "ReplayRecording.h"

#include <nlohmann/json.hpp>

#include <cstring>

namespace
{
using Json = nlohmann::json;

int HexDigit(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    return -1;
}

bool FromHex(const std::string& text, std::vector<uint8_t>& bytes)
{
    if (text.size() % 2 != 0)
        return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2)
    {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return true;
}

/// A field that must be a string of hexadecimal digits for exactly `size` bytes (or, with
/// `size` 0, at most 255 bytes) copied to `target`.
bool HexField(const Json& record, const char* name, size_t size, std::vector<uint8_t>& bytes, std::string& error)
{
    const auto field = record.find(name);
    if (field == record.end() || !field->is_string() || !FromHex(field->get<std::string>(), bytes) ||
        (size > 0 ? bytes.size() != size : bytes.size() > 255))
    {
        error = std::string("\"") + name + "\" is not " +
                (size > 0 ? "the hexadecimal digits of " + std::to_string(size) + " bytes"
                          : std::string("the hexadecimal digits of at most 255 bytes"));
        return false;
    }
    return true;
}

bool WholeField(const Json& record, const char* name, long long minimum, long long maximum, long long& value,
                std::string& error)
{
    const auto field = record.find(name);
    if (field == record.end() || !field->is_number_integer())
    {
        error = std::string("\"") + name + "\" is missing or not a whole number";
        return false;
    }
    const bool isUnsigned = field->is_number_unsigned();
    const long long number =
        isUnsigned
            ? static_cast<long long>(std::min<uint64_t>(field->get<uint64_t>(), static_cast<uint64_t>(maximum) + 1))
            : field->get<long long>();
    if (number < minimum || number > maximum)
    {
        error = std::string("\"") + name + "\" is out of range (" + std::to_string(minimum) + " to " +
                std::to_string(maximum) + ")";
        return false;
    }
    value = number;
    return true;
}

/// The bytes of a text whose characters are the byte values (ISO 8859-1 written as UTF-8,
/// the recorder's way of keeping any received byte in JSON text). False for a character
/// beyond U+00FF.
bool Latin1Bytes(const std::string& utf8, std::string& bytes)
{
    bytes.clear();
    for (size_t i = 0; i < utf8.size(); ++i)
    {
        const auto lead = static_cast<uint8_t>(utf8[i]);
        if (lead < 0x80)
            bytes += static_cast<char>(lead);
        else if ((lead == 0xC2 || lead == 0xC3) && i + 1 < utf8.size())
            bytes += static_cast<char>(((lead & 0x03) << 6) | (static_cast<uint8_t>(utf8[++i]) & 0x3F));
        else
            return false;
    }
    return true;
}

bool ParseConfiguration(const Json& record, ReplayRecord& parsed, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!HexField(record, "header", sizeof(ConfigHeader), bytes, error))
        return false;
    std::memcpy(&parsed.Config.Header, bytes.data(), bytes.size());

    const auto nodes = record.find("nodes");
    if (nodes == record.end() || !nodes->is_array() || nodes->size() > static_cast<size_t>(MaxNodes))
    {
        error = "\"nodes\" is not a list of at most 6 node records";
        return false;
    }
    for (size_t n = 0; n < nodes->size(); ++n)
    {
        const Json& node = (*nodes)[n];
        if (!node.is_string() || !FromHex(node.get<std::string>(), bytes) || bytes.size() != sizeof(NodeConfig))
        {
            error = "node record " + std::to_string(n + 1) + " is not the hexadecimal digits of 383 bytes";
            return false;
        }
        std::memcpy(&parsed.Config.Nodes[n], bytes.data(), bytes.size());
    }
    if (!HexField(record, "trailer", sizeof parsed.Config.Trailer, bytes, error))
        return false;
    std::memcpy(parsed.Config.Trailer, bytes.data(), bytes.size());

    const auto rows = record.find("rows");
    if (rows == record.end() || !rows->is_array() || rows->size() > static_cast<size_t>(MaxNodes * MaxSlavesPerNode))
    {
        error = "\"rows\" is not a list of at most 300 rows";
        return false;
    }
    for (const Json& row : *rows)
    {
        long long inStart = 0, inLength = 0, outStart = 0, outLength = 0;
        if (!row.is_object() || !WholeField(row, "in_start", 0, 65535, inStart, error) ||
            !WholeField(row, "in_length", 0, 255, inLength, error) ||
            !WholeField(row, "out_start", 0, 65535, outStart, error) ||
            !WholeField(row, "out_length", 0, 255, outLength, error))
        {
            if (!row.is_object())
                error = "a row is not an object";
            error = "row " + std::to_string(parsed.Rows.size() + 1) + ": " + error;
            return false;
        }
        parsed.Rows.push_back({static_cast<uint16_t>(inStart), static_cast<uint8_t>(inLength),
                               static_cast<uint16_t>(outStart), static_cast<uint8_t>(outLength)});
    }
    const auto repeated = record.find("repeated");
    parsed.Repeated = repeated != record.end() && repeated->is_boolean() && repeated->get<bool>();
    return true;
}

bool ParseState(const Json& record, ReplayRecord& parsed, std::string& error)
{
    const auto rows = record.find("rows");
    if (rows == record.end() || !rows->is_array() || rows->size() > static_cast<size_t>(MaxNodes * MaxSlavesPerNode))
    {
        error = "\"rows\" is not a list of at most 300 rows";
        return false;
    }
    for (const Json& row : *rows)
    {
        std::vector<uint8_t> in, out;
        if (!row.is_object() || !HexField(row, "in", 0, in, error) || !HexField(row, "out", 0, out, error))
        {
            error = "row " + std::to_string(parsed.Bytes.size() + 1) + ": " +
                    (row.is_object() ? error : std::string("not an object"));
            return false;
        }
        parsed.Bytes.emplace_back(std::move(in), std::move(out));
    }
    const auto held = record.find("held");
    if (held != record.end() && (!held->is_string() || !Latin1Bytes(held->get<std::string>(), parsed.Text)))
    {
        error = "\"held\" is not a text of byte values (characters up to U+00FF)";
        return false;
    }
    return true;
}

bool ParseFields(const Json& record, ReplayRecord& parsed, std::string& error)
{
    const auto type = record.find("type");
    if (type == record.end() || !type->is_string())
    {
        error = "the record has no \"type\"";
        return false;
    }
    const std::string kind = type->get<std::string>();
    if (kind == "recording")
        parsed.Type = ReplayRecord::Kind::Recording;
    else if (kind == "configuration")
        parsed.Type = ReplayRecord::Kind::Configuration;
    else if (kind == "state")
        parsed.Type = ReplayRecord::Kind::State;
    else if (kind == "received")
        parsed.Type = ReplayRecord::Kind::Received;
    else if (kind == "disconnected")
        parsed.Type = ReplayRecord::Kind::Disconnected;
    else
        return true; // a kind of record the replay does not use

    if (!WholeField(record, "ms", 0, 1000LL * 86400 * 366 * 100, parsed.Ms, error))
        return false;
    switch (parsed.Type)
    {
    case ReplayRecord::Kind::Recording:
    {
        long long version = 0;
        if (!WholeField(record, "version", 1, 1000000, version, error))
            return false;
        parsed.Version = static_cast<int>(version);
        const auto raw = record.find("raw");
        parsed.Raw = raw != record.end() && raw->is_boolean() && raw->get<bool>();
        return true;
    }
    case ReplayRecord::Kind::Configuration: return ParseConfiguration(record, parsed, error);
    case ReplayRecord::Kind::State: return ParseState(record, parsed, error);
    case ReplayRecord::Kind::Received:
    {
        const auto text = record.find("text");
        if (text == record.end() || !text->is_string() || !Latin1Bytes(text->get<std::string>(), parsed.Text))
        {
            error = "\"text\" is not a text of byte values (characters up to U+00FF)";
            return false;
        }
        if (parsed.Text.empty())
            parsed.Type = ReplayRecord::Kind::Other; // nothing to send
        return true;
    }
    case ReplayRecord::Kind::Disconnected:
    case ReplayRecord::Kind::Other: return true;
    }
    return true;
}
} // namespace

bool ParseReplayRecord(const std::string& line, ReplayRecord& record, std::string& error)
{
    record = ReplayRecord();
    const Json parsed = Json::parse(line, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
    {
        error = "not a JSON object";
        return false;
    }
    if (ParseFields(parsed, record, error))
        return true;
    record = ReplayRecord();
    return false;
}

bool ReadRecordingLine(std::istream& input, std::string& line, bool& complete, bool& tooLong)
{
    line.clear();
    complete = false;
    tooLong = false;
    bool any = false;
    // Straight from the stream's buffer: a weekend's recording is read a byte at a time.
    std::streambuf& buffer = *input.rdbuf();
    for (int ch; (ch = buffer.sbumpc()) != std::char_traits<char>::eof();)
    {
        any = true;
        if (ch == '\n')
        {
            complete = true;
            break;
        }
        if (line.size() < MaxRecordingLineLength)
            line += static_cast<char>(ch);
        else
            tooLong = true;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return any;
}
