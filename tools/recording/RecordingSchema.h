#pragma once

// The recording's JSON Lines schema, in one place for every program that writes or reads
// it: its version, its record types and the names of their fields.

#include <cstddef>
#include <initializer_list>
#include <string>

/// The version of the JSON Lines schema, in the first record of every file. It goes up
/// when a record changes in a way an existing reader would misread; a reader refuses a
/// recording of a newer version.
constexpr int RecordingSchemaVersion = 1;

/// The latest "ms" a record may carry: a century after the recording started.
constexpr long long MaxRecordMs = 1000LL * 86400 * 366 * 100;

/// Longest line of a recording read: far beyond the largest record (the table's bytes at
/// the start of a file, about 300 KB at most).
constexpr size_t MaxRecordingLineLength = 1024 * 1024;

/// What a record is about: the value of its "type" field.
enum class RecordType
{
    FileStart,     ///< "recording": the first record of every file
    Attempt,       ///< "attempt": a connect attempt begins
    ConnectFailed, ///< "connect_failed": the attempt failed
    Connected,     ///< "connected": the link came up; the configuration is read next
    Configuration, ///< "configuration": the configuration as read and the table built from it
    ConfigFailed,  ///< "config_failed": the configuration read failed; the link is closed
    State,         ///< "state": the table's bytes as they stand, at the start of a file
    Received,      ///< "received": a text as received from the device (--raw)
    Change,        ///< "change": one row and direction whose bytes changed
    Disconnected,  ///< "disconnected": the link went down
    Rotated,       ///< "rotated": the recording goes on in another file
    Stopped,       ///< "stopped": the recording ends
    Other,         ///< a type this schema does not know (a newer recorder's)
};

/// The record types this schema knows, in the order above (Other excluded).
constexpr int KnownRecordTypes = static_cast<int>(RecordType::Other);

/// The "type" text of a known record type.
const char* RecordTypeName(RecordType type);

/// The record type of a "type" text; Other for a text this schema does not know.
RecordType RecordTypeNamed(const std::string& name);

/// A set of record types, for a reader that takes in the fields of some types only.
class RecordTypes
{
public:
    RecordTypes() = default;
    RecordTypes(std::initializer_list<RecordType> types)
    {
        for (const RecordType type : types)
            Bits |= 1u << static_cast<unsigned>(type);
    }
    static RecordTypes All() { return RecordTypes((1u << KnownRecordTypes) - 1); }
    bool Has(RecordType type) const { return (Bits >> static_cast<unsigned>(type) & 1u) != 0; }

private:
    explicit RecordTypes(unsigned bits) : Bits(bits) {}
    unsigned Bits = 0;
};

/// The field names of the records.
namespace RecordField
{
constexpr char Type[] = "type";
constexpr char Time[] = "time";
constexpr char Ms[] = "ms";
constexpr char Version[] = "version";
constexpr char Program[] = "program";
constexpr char Device[] = "device";
constexpr char Started[] = "started";
constexpr char File[] = "file";
constexpr char Raw[] = "raw";
constexpr char Attempt[] = "attempt";
constexpr char Reason[] = "reason";
constexpr char RetryInMs[] = "retry_in_ms";
constexpr char GapMs[] = "gap_ms";
constexpr char Header[] = "header";
constexpr char Nodes[] = "nodes";
constexpr char Trailer[] = "trailer";
constexpr char Rows[] = "rows";
constexpr char Label[] = "label";
constexpr char InStart[] = "in_start";
constexpr char InLength[] = "in_length";
constexpr char OutStart[] = "out_start";
constexpr char OutLength[] = "out_length";
constexpr char Error[] = "error";
constexpr char Repeated[] = "repeated";
constexpr char In[] = "in";
constexpr char Out[] = "out";
constexpr char Held[] = "held";
constexpr char Text[] = "text";
constexpr char Row[] = "row";
constexpr char Dir[] = "dir";
constexpr char Hex[] = "hex";
constexpr char Bits[] = "bits";
constexpr char Next[] = "next";
constexpr char Changes[] = "changes";
// The broker's messages only.
constexpr char Seq[] = "seq";
constexpr char Link[] = "link";
} // namespace RecordField
