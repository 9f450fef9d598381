/*
 * Builds the broker's messages as compact JSON texts without a line end. Changes and
 * configurations reuse the text RecordLine makes, so they follow the files' format by themselves;
 * row values and the link state are put together here.
 */
#include "RecordingMessages.h"
#include "RecordingJson.h"

#include <nlohmann/json.hpp>

namespace
{
namespace F = RecordField;
using OrderedJson = nlohmann::ordered_json;

/// A record's JSON Lines line without its line end.
std::string RecordObject(const RecordingRecord& record)
{
    std::string line = RecordLine(record);
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}
} // namespace

std::string ChangeMessage(const RecordingRecord& change, long long seq, const std::string& started)
{
    // The two extra fields are spliced into the finished text, which keeps the quick way of
    // writing changes. `..."bits":"x"}` loses its brace and becomes
    // `..."bits":"x","seq":7,"started":"..."}`. The leading comma is right because a record is
    // never an empty object.
    std::string message = RecordObject(change);
    if (message.empty() || message.back() != '}')
        return message;
    message.pop_back();
    message += ",\"";
    message += F::Seq;
    message += "\":";
    message += std::to_string(seq);
    message += ",\"";
    message += F::Started;
    message += "\":";
    // Goes through the JSON writer for its quotes and any escapes.
    message += OrderedJson(started).dump();
    message += '}';
    return message;
}

std::string RowValueMessage(const RecordingRecord& change)
{
    // Written directly, as the JSON writer writes it, when the texts need no escapes: a row's
    // value goes out with every change.
    if (IsPlainText(change.Label) && IsPlainText(change.Hex) && IsPlainText(change.Bits))
    {
        std::string message;
        message.reserve(96 + change.Label.size() + change.Hex.size() + change.Bits.size());
        // Names and order must stay the same as in the JSON object below, which serves texts that
        // need escapes.
        message += R"({"time":")";
        message += IsoUtcText(change.Time);
        message += R"(","row":)";
        message += std::to_string(change.Row);
        message += R"(,"label":")";
        message += change.Label;
        message += change.IsOut ? R"(","dir":"out","hex":")" : R"(","dir":"in","hex":")";
        message += change.Hex;
        message += R"(","bits":")";
        message += change.Bits;
        message += "\"}";
        return message;
    }
    const OrderedJson json = {{F::Time, IsoUtcText(change.Time)},      {F::Row, change.Row}, {F::Label, change.Label},
                              {F::Dir, change.IsOut ? F::Out : F::In}, {F::Hex, change.Hex}, {F::Bits, change.Bits}};
    // Compact output, with invalid UTF-8 replaced by U+FFFD instead of throwing.
    return json.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

std::string LinkStateMessage(bool up, WallTime at)
{
    return OrderedJson{{F::Link, up ? "up" : "down"}, {F::Time, IsoUtcText(at)}}.dump();
}

std::string ConfigurationMessage(const RecordingRecord& configuration)
{
    return RecordObject(configuration);
}
