/*
 * Maps record types to their "type" texts and back through one table, which the writer indexes by
 * enum value and the reader searches by text.
 */
#include "RecordingSchema.h"

namespace
{
/// Every known record type with its "type" text, in the order of RecordType.
struct TypeName
{
    RecordType Type;
    const char* Name;
};
// The order matters: RecordTypeName uses the enum value as the index.
constexpr TypeName TypeNames[] = {
    {RecordType::FileStart, "recording"},
    {RecordType::Attempt, "attempt"},
    {RecordType::ConnectFailed, "connect_failed"},
    {RecordType::Connected, "connected"},
    {RecordType::Configuration, "configuration"},
    {RecordType::ConfigFailed, "config_failed"},
    {RecordType::State, "state"},
    {RecordType::Received, "received"},
    {RecordType::Change, "change"},
    {RecordType::Disconnected, "disconnected"},
    {RecordType::Rotated, "rotated"},
    {RecordType::Stopped, "stopped"},
};
// Checks the count alone; two swapped entries would still compile.
static_assert(sizeof TypeNames / sizeof TypeNames[0] == KnownRecordTypes, "a name for every record type");
} // namespace

const char* RecordTypeName(RecordType type)
{
    const auto index = static_cast<size_t>(type);
    // Other lies one past the last entry and gives "unknown".
    return index < sizeof TypeNames / sizeof TypeNames[0] ? TypeNames[index].Name : "unknown";
}

RecordType RecordTypeNamed(const std::string& name)
{
    for (const TypeName& entry : TypeNames)
        if (name == entry.Name)
            return entry.Type;
    return RecordType::Other;
}
