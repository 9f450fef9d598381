/*
 * Turns recording records into JSON Lines text and reads such lines back. Writing tries a direct
 * text form for plain changes and otherwise fills an insertion-ordered JSON object, so field order
 * follows the order of assignment. Reading tries the quick change scan first, then parses the line
 * and checks the type, the common fields and the fields of that type in turn. The field helpers
 * share one convention: they return false with a reason in `error`, and that result is passed
 * straight up to ReadRecord, which then clears the record. Writer and reader must change together
 * for records to survive a round trip.
 */
#include "RecordingJson.h"
#include "RecordingBytes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>

namespace
{
namespace F = RecordField;

// Bounds both "rows" lists and a change's row number. The refusal texts below spell out 6, 300 and
// 383 as digits, so they have to be changed by hand along with the constants and structures they
// describe.
constexpr size_t MaxRows = static_cast<size_t>(MaxNodes * MaxSlavesPerNode);

// --- Writing ---

using OrderedJson = nlohmann::ordered_json;

// Takes the object with "type", "time" and "ms" already in it and hands it back, so those three
// stay ahead of the fields added here.
OrderedJson ConfigurationFields(const RecordingRecord& record, OrderedJson json)
{
    const DeviceConfig& config = record.Config;
    json[F::Device] = record.Device;
    // The structure's memory is written as it lies, padding included, and ReadConfiguration copies
    // it back the same way. A change to its layout therefore changes the recording's format.
    json[F::Header] = HexText(reinterpret_cast<const uint8_t*>(&config.Header), sizeof config.Header);
    OrderedJson nodes = OrderedJson::array();
    // The clamp keeps the index within MaxNodes whatever the count says: -1 writes an empty list,
    // and a count above MaxNodes writes MaxNodes records.
    for (int n = 0; n < std::clamp(record.NodesRecorded, 0, MaxNodes); ++n)
        nodes.push_back(HexText(reinterpret_cast<const uint8_t*>(&config.Nodes[n]), sizeof(NodeConfig)));
    json[F::Nodes] = std::move(nodes);
    json[F::Trailer] = HexText(config.Trailer, sizeof config.Trailer);
    OrderedJson rows = OrderedJson::array();
    for (const RecordedRow& row : record.Rows)
        rows.push_back(OrderedJson{{F::Label, row.Label},
                                   {F::InStart, row.Window.InStart},
                                   {F::InLength, row.Window.InLength},
                                   {F::OutStart, row.Window.OutStart},
                                   {F::OutLength, row.Window.OutLength}});
    json[F::Rows] = std::move(rows);
    // "error" and "repeated" are left out when empty or false; the reader takes a missing field as
    // just that, so nothing is lost.
    if (!record.Error.empty())
        json[F::Error] = record.Error;
    if (record.Repeated)
        json[F::Repeated] = true;
    return json;
}

OrderedJson StateFields(const RecordingRecord& record, OrderedJson json)
{
    // A row carries no number of its own: its place in the list is its place in the table.
    OrderedJson rows = OrderedJson::array();
    for (const auto& [in, out] : record.Bytes)
        rows.push_back(OrderedJson{{F::In, HexText(in.data(), in.size())}, {F::Out, HexText(out.data(), out.size())}});
    json[F::Rows] = std::move(rows);
    // The held line may contain any byte, and the JSON writer accepts only valid UTF-8. Byte 0xE9,
    // for example, goes out as the character U+00E9.
    if (!record.Text.empty())
        json[F::Held] = Latin1ToUtf8(record.Text);
    return json;
}

// Declared ahead because RecordLine, which falls back on it, comes before its definition.
std::string GeneralRecordLine(const RecordingRecord& record);

// --- Reading ---

using Json = nlohmann::json;

// Always returns false, so that a check can end with `return Refuse(...)`. The reason is taken by
// value: callers may build it from the old `error`, which is overwritten only afterwards.
bool Refuse(std::string& error, std::string reason)
{
    error = std::move(reason);
    return false;
}

/// A field that must be a string of hexadecimal digits for exactly `size` bytes (or, with
/// `size` 0, at most 255 bytes).
bool HexField(const Json& record, const char* name, size_t size, std::vector<uint8_t>& bytes, std::string& error)
{
    const auto field = record.find(name);
    // The tests run in this order because each relies on the one before: no access to a missing
    // field, no get of a non-string, no size check before decoding. `bytes` may already hold a
    // text of the wrong length when this refuses.
    if (field == record.end() || !field->is_string() || !BytesOfHex(field->get<std::string>(), bytes) ||
        (size > 0 ? bytes.size() != size : bytes.size() > 255))
        return Refuse(error, std::string("\"") + name + "\" is not " +
                                 (size > 0 ? "the hexadecimal digits of " + std::to_string(size) + " bytes"
                                           : std::string("the hexadecimal digits of at most 255 bytes")));
    return true;
}

bool WholeField(const Json& record, const char* name, long long minimum, long long maximum, long long& value,
                std::string& error)
{
    const auto field = record.find(name);
    if (field == record.end() || !field->is_number_integer())
        return Refuse(error, std::string("\"") + name + "\" is missing or not a whole number");
    // The parser holds non-negative numbers as unsigned 64-bit values, and a huge one would turn
    // negative in the cast. Capping at maximum + 1 keeps it out of range instead: with a maximum
    // of 255, 18446744073709551615 becomes 256 and is refused. This needs a `maximum` that is not
    // negative and lies below the largest long long.
    const long long number =
        field->is_number_unsigned()
            ? static_cast<long long>(std::min<uint64_t>(field->get<uint64_t>(), static_cast<uint64_t>(maximum) + 1))
            : field->get<long long>();
    if (number < minimum || number > maximum)
        return Refuse(error, std::string("\"") + name + "\" is out of range (" + std::to_string(minimum) + " to " +
                                 std::to_string(maximum) + ")");
    value = number;
    return true;
}

/// A whole-number field that may be left out (`value` keeps its default then).
bool OptionalWholeField(const Json& record, const char* name, long long minimum, long long maximum, long long& value,
                        std::string& error)
{
    return record.find(name) == record.end() || WholeField(record, name, minimum, maximum, value, error);
}

// An empty string passes; only a missing field or another JSON type is refused, and `value` is
// then left alone.
bool TextField(const Json& record, const char* name, std::string& value, std::string& error)
{
    const auto field = record.find(name);
    if (field == record.end() || !field->is_string())
        return Refuse(error, std::string("\"") + name + "\" is missing or not a text");
    value = field->get<std::string>();
    return true;
}

// Leaving the field out keeps `value`, but a field that is there must be a string: even null is
// refused.
bool OptionalTextField(const Json& record, const char* name, std::string& value, std::string& error)
{
    return record.find(name) == record.end() || TextField(record, name, value, error);
}

/// A flag that counts as set only when it is there and true.
bool FlagField(const Json& record, const char* name)
{
    // A value of another type, such as 1 or "true", counts as not set and is no error.
    const auto field = record.find(name);
    return field != record.end() && field->is_boolean() && field->get<bool>();
}

// Versions above RecordingSchemaVersion pass here too; the number goes back in the record for the
// caller to judge.
bool ReadRecording(const Json& json, RecordingRecord& record, std::string& error)
{
    long long version = 0;
    long long file = 0;
    if (!WholeField(json, F::Version, 1, 1000000, version, error) ||
        !OptionalTextField(json, F::Program, record.Program, error) ||
        !OptionalTextField(json, F::Device, record.Device, error) ||
        !OptionalTextField(json, F::Started, record.Started, error) ||
        !OptionalWholeField(json, F::File, 0, 1000000000, file, error))
        return false;
    // The limits checked above, at most 1000000000, fit an int, so neither cast can lose anything.
    record.Version = static_cast<int>(version);
    record.File = static_cast<int>(file);
    record.Raw = FlagField(json, F::Raw);
    return true;
}

// Relies on the freshly cleared record that ReadRecord provides: rows are appended to an empty
// list, and node records not in the line stay zero.
bool ReadConfiguration(const Json& json, RecordingRecord& record, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!OptionalTextField(json, F::Device, record.Device, error) ||
        !HexField(json, F::Header, sizeof(ConfigHeader), bytes, error))
        return false;
    // HexField has checked for exactly this many bytes, so the copy fills the header and no more.
    // `bytes` is used again for each later field.
    std::memcpy(&record.Config.Header, bytes.data(), bytes.size());

    const auto nodes = json.find(F::Nodes);
    // The limit on the count has to come before the loop, which uses it as the index into
    // Config.Nodes.
    if (nodes == json.end() || !nodes->is_array() || nodes->size() > static_cast<size_t>(MaxNodes))
        return Refuse(error, "\"nodes\" is not a list of at most 6 node records");
    for (size_t n = 0; n < nodes->size(); ++n)
    {
        const Json& node = (*nodes)[n];
        if (!node.is_string() || !BytesOfHex(node.get<std::string>(), bytes) || bytes.size() != sizeof(NodeConfig))
            return Refuse(error,
                          "node record " + std::to_string(n + 1) + " is not the hexadecimal digits of 383 bytes");
        std::memcpy(&record.Config.Nodes[n], bytes.data(), bytes.size());
    }
    record.NodesRecorded = static_cast<int>(nodes->size());
    if (!HexField(json, F::Trailer, sizeof record.Config.Trailer, bytes, error))
        return false;
    std::memcpy(record.Config.Trailer, bytes.data(), bytes.size());

    const auto rows = json.find(F::Rows);
    if (rows == json.end() || !rows->is_array() || rows->size() > MaxRows)
        return Refuse(error, "\"rows\" is not a list of at most 300 rows");
    for (const Json& row : *rows)
    {
        long long inStart = 0, inLength = 0, outStart = 0, outLength = 0;
        RecordedRow read;
        if (!row.is_object() || !WholeField(row, F::InStart, 0, 65535, inStart, error) ||
            !WholeField(row, F::InLength, 0, 255, inLength, error) ||
            !WholeField(row, F::OutStart, 0, 65535, outStart, error) ||
            !WholeField(row, F::OutLength, 0, 255, outLength, error) ||
            !OptionalTextField(row, F::Label, read.Label, error))
        {
            // A row that is no object fails before any field is read, so `error` has no reason yet
            // and gets one here. Rows are stored only once they pass, which makes size() + 1 the
            // number of the bad one: after two good rows it says "row 3: ".
            if (!row.is_object())
                error = "a row is not an object";
            return Refuse(error, "row " + std::to_string(record.Rows.size() + 1) + ": " + error);
        }
        // The ranges above, 0 to 65535 and 0 to 255, are those of the 16-bit and 8-bit members, so
        // these casts keep the value.
        read.Window.InStart = static_cast<uint16_t>(inStart);
        read.Window.InLength = static_cast<uint8_t>(inLength);
        read.Window.OutStart = static_cast<uint16_t>(outStart);
        read.Window.OutLength = static_cast<uint8_t>(outLength);
        record.Rows.push_back(std::move(read));
    }
    record.Repeated = FlagField(json, F::Repeated);
    return OptionalTextField(json, F::Error, record.Error, error);
}

// Rows are checked only for their form: their number and lengths are not compared with any
// configuration record, since each line is read by itself.
bool ReadState(const Json& json, RecordingRecord& record, std::string& error)
{
    const auto rows = json.find(F::Rows);
    if (rows == json.end() || !rows->is_array() || rows->size() > MaxRows)
        return Refuse(error, "\"rows\" is not a list of at most 300 rows");
    for (const Json& row : *rows)
    {
        std::vector<uint8_t> in, out;
        if (!row.is_object() || !HexField(row, F::In, 0, in, error) || !HexField(row, F::Out, 0, out, error))
            return Refuse(error, "row " + std::to_string(record.Bytes.size() + 1) + ": " +
                                     (row.is_object() ? error : std::string("not an object")));
        record.Bytes.emplace_back(std::move(in), std::move(out));
    }
    // The writer leaves "held" out when there is no text, so a missing field simply leaves Text
    // empty.
    const auto held = json.find(F::Held);
    if (held != json.end() && (!held->is_string() || !Latin1Bytes(held->get<std::string>(), record.Text)))
        return Refuse(error, "\"held\" is not a text of byte values (characters up to U+00FF)");
    return true;
}

bool ReadChange(const Json& json, RecordingRecord& record, std::string& error)
{
    long long row = 0;
    std::string direction;
    std::vector<uint8_t> bytes;
    // Rows count from 0, so the last one allowed is MaxRows - 1. The decoded `bytes` serve only to
    // check the digits.
    if (!WholeField(json, F::Row, 0, static_cast<long long>(MaxRows) - 1, row, error) ||
        !TextField(json, F::Label, record.Label, error) || !TextField(json, F::Dir, direction, error) ||
        !HexField(json, F::Hex, 0, bytes, error) || !TextField(json, F::Bits, record.Bits, error))
        return false;
    if (direction != F::In && direction != F::Out)
        return Refuse(error, "\"dir\" is neither \"in\" nor \"out\"");
    record.Row = static_cast<int>(row);
    record.IsOut = direction == F::Out;
    // Kept as written rather than rebuilt from the bytes, so that lower-case digits are written
    // again as they were.
    record.Hex = json.at(F::Hex).get<std::string>();
    return true;
}

/// The fields of a record of a known type.
bool ReadTypeFields(const Json& json, RecordingRecord& record, std::string& error)
{
    long long number = 0;
    switch (record.Type)
    {
    case RecordType::FileStart: return ReadRecording(json, record, error);
    case RecordType::Attempt:
        if (!TextField(json, F::Device, record.Device, error) ||
            !WholeField(json, F::Attempt, 0, 1000000000, number, error))
            return false;
        record.Attempt = static_cast<int>(number);
        return true;
    case RecordType::ConnectFailed:
    case RecordType::ConfigFailed: return TextField(json, F::Reason, record.Reason, error);
    // Without the field GapMs keeps its -1, which the writer in turn leaves out.
    case RecordType::Connected: return OptionalWholeField(json, F::GapMs, 0, MaxRecordMs, record.GapMs, error);
    case RecordType::Configuration: return ReadConfiguration(json, record, error);
    case RecordType::State: return ReadState(json, record, error);
    case RecordType::Received:
    {
        const auto text = json.find(F::Text);
        if (text == json.end() || !text->is_string() || !Latin1Bytes(text->get<std::string>(), record.Text))
            return Refuse(error, "\"text\" is not a text of byte values (characters up to U+00FF)");
        return true;
    }
    case RecordType::Change: return ReadChange(json, record, error);
    case RecordType::Disconnected: return true;
    case RecordType::Rotated: return TextField(json, F::Next, record.Next, error);
    case RecordType::Stopped:
        return TextField(json, F::Reason, record.Reason, error) &&
               WholeField(json, F::Changes, 0, 1000000000000000LL, record.Changes, error);
    case RecordType::Other: return true;
    }
    return true;
}

// "type" is read first because it decides whether the other fields are looked at: a type outside
// `reading.Fields` must not fail on fields its reader does not want.
bool ReadFields(const Json& json, RecordingRecord& record, std::string& error, const RecordReading& reading)
{
    const auto type = json.find(F::Type);
    if (type == json.end() || !type->is_string())
        return Refuse(error, "the record has no \"type\"");
    record.TypeName = type->get<std::string>();
    record.Type = RecordTypeNamed(record.TypeName);
    // TypeName is still set on this path: a reader of changes alone gets a "state" record as Other
    // with TypeName "state".
    if (record.Type == RecordType::Other || !reading.Fields.Has(record.Type))
    {
        record.Type = RecordType::Other; // a record this reader has no use for
        return true;
    }
    // For a type that is read, Type says it all; TypeName is kept for Other.
    record.TypeName.clear();
    if (!WholeField(json, F::Ms, 0, MaxRecordMs, record.Ms, error))
        return false;
    const auto time = json.find(F::Time);
    // A time that is there is checked even when it is not required, so a malformed one is refused
    // either way.
    if (time != json.end() || reading.TimeRequired)
    {
        if (time == json.end() || !time->is_string() || !ParseIsoUtcText(time->get<std::string>(), record.Time))
            return Refuse(error, "\"time\" is not a UTC time such as 2026-12-16T09:18:15.123Z");
    }
    if (!ReadTypeFields(json, record, error))
        return false;
    // Any record may say when the next connect attempt follows.
    return OptionalWholeField(json, F::RetryInMs, 0, MaxRecordMs, record.RetryInMs, error);
}

/// A change record written directly, as the JSON writer writes it: the bulk of a recording
/// is written without building a JSON value.
bool AppendPlainChange(const RecordingRecord& record, std::string& line)
{
    // Refuses before touching `line`, so the caller can go on to the general way. A change with a
    // retry time goes that way too, as the text below has no place for it.
    if (record.RetryInMs >= 0 || !IsPlainText(record.Label) || !IsPlainText(record.Hex) || !IsPlainText(record.Bits))
        return false;
    line.reserve(120 + record.Label.size() + record.Hex.size() + record.Bits.size());
    // The names and their order are fixed in these literals and must match the RecordField names
    // and the order in GeneralRecordLine, or the two ways would write different bytes.
    line += R"({"type":"change","time":")";
    line += IsoUtcText(record.Time);
    line += R"(","ms":)";
    line += std::to_string(record.Ms);
    line += R"(,"row":)";
    line += std::to_string(record.Row);
    line += R"(,"label":")";
    line += record.Label;
    line += record.IsOut ? R"(","dir":"out","hex":")" : R"(","dir":"in","hex":")";
    line += record.Hex;
    line += R"(","bits":")";
    line += record.Bits;
    line += "\"}\n";
    return true;
}
} // namespace

bool IsPlainText(const std::string& text)
{
    // Bytes from 0x80 up are refused whether char is signed or not: they are either negative, so
    // below 0x20, or above 0x7E. An empty text is plain.
    for (const char ch : text)
        if (ch < 0x20 || ch > 0x7E || ch == '"' || ch == '\\')
            return false;
    return true;
}

std::string RecordLine(const RecordingRecord& record)
{
    std::string line;
    if (record.Type == RecordType::Change && AppendPlainChange(record, line))
        return line;
    return GeneralRecordLine(record);
}

namespace
{
std::string GeneralRecordLine(const RecordingRecord& record)
{
    // These three open every record; the assignments below append in the order they run, so moving
    // one changes the bytes written.
    OrderedJson json = {{F::Type, RecordTypeName(record.Type)}, {F::Time, IsoUtcText(record.Time)}, {F::Ms, record.Ms}};
    switch (record.Type)
    {
    case RecordType::FileStart:
        json[F::Version] = record.Version;
        json[F::Program] = record.Program;
        json[F::Device] = record.Device;
        json[F::Started] = record.Started;
        json[F::File] = record.File;
        json[F::Raw] = record.Raw;
        break;
    case RecordType::Attempt:
        json[F::Device] = record.Device;
        json[F::Attempt] = record.Attempt;
        break;
    case RecordType::ConnectFailed:
    case RecordType::ConfigFailed: json[F::Reason] = record.Reason; break;
    case RecordType::Connected:
        // Only a negative gap means none; a gap of 0 is written.
        if (record.GapMs >= 0)
            json[F::GapMs] = record.GapMs;
        break;
    case RecordType::Configuration: json = ConfigurationFields(record, std::move(json)); break;
    case RecordType::State: json = StateFields(record, std::move(json)); break;
    case RecordType::Received: json[F::Text] = Latin1ToUtf8(record.Text); break;
    case RecordType::Change:
        json[F::Row] = record.Row;
        json[F::Label] = record.Label;
        json[F::Dir] = record.IsOut ? F::Out : F::In;
        json[F::Hex] = record.Hex;
        json[F::Bits] = record.Bits;
        break;
    case RecordType::Disconnected:
    case RecordType::Other: break;
    case RecordType::Rotated: json[F::Next] = record.Next; break;
    case RecordType::Stopped:
        json[F::Reason] = record.Reason;
        json[F::Changes] = record.Changes;
        break;
    }
    // Comes after the type's own fields, for any type, just as ReadFields reads it for any type.
    if (record.RetryInMs >= 0)
        json[F::RetryInMs] = record.RetryInMs;
    // Line ends inside strings are escaped by dump(), so the only real one is that added here and
    // a record stays on one line. dump() throws on a string that is not valid UTF-8.
    return json.dump() + "\n";
}
} // namespace

bool ReadRecord(const std::string& line, RecordingRecord& record, std::string& error, const RecordReading& reading)
{
    // Callers may pass the same record again and again; without this, Rows and Bytes would grow
    // from line to line.
    record = RecordingRecord();
    // The quick scan is tried only for a reader that wants changes; for others a change has to
    // come back as Other, which ReadFields sees to.
    if (reading.Fields.Has(RecordType::Change))
    {
        if (ScanChangeRecord(line, record))
            return true;
        // Clears whatever the scan may have set before it gave up.
        record = RecordingRecord();
    }
    // With exceptions turned off, a malformed line gives a discarded value, tested next.
    const Json json = Json::parse(line, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return Refuse(error, "not a JSON object");
    if (ReadFields(json, record, error, reading))
        return true;
    // A refused line leaves no half-read fields behind, only the reason in `error`.
    record = RecordingRecord();
    return false;
}
