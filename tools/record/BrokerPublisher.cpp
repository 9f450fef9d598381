/*
 * Turns recorder events into broker messages and hands them to the outbox; nothing is sent from
 * here. Link state, configuration and row values are retained, while a change is also queued with
 * its number. RowsPublished carries over from one configuration to the next, so that topics of
 * rows that are gone can be cleared.
 */
#include "BrokerPublisher.h"

#include "RecordingBytes.h"
#include "RecordingMessages.h"

#include "database/BitText.h"

#include <algorithm>

namespace
{
std::string RowLevel(int row, bool out)
{
    return "rows/" + std::to_string(row) + (out ? "/out" : "/in");
}

/// A row's value in one direction as a change record would give it.
RecordingRecord RowValue(const RecordEvent& at, int row, bool out)
{
    const DatabaseRow& bytes = at.Table->Rows[row];
    const uint8_t* data = out ? bytes.DataOut : bytes.DataIn;
    const int length = out ? bytes.OutLength : bytes.InLength;
    RecordingRecord value;
    value.Type = RecordType::Change;
    value.Time = at.Stamp.Wall;
    value.Row = row;
    value.IsOut = out;
    // The event's own labels win where they cover this row; otherwise the table's label is used.
    value.Label =
        at.Labels && row < static_cast<int>(at.Labels->size()) ? (*at.Labels)[row] : bytes.Label.utf8_string();
    value.Hex = HexText(data, static_cast<size_t>(length));
    value.Bits = BitText(data, length, false).utf8_string();
    return value;
}
} // namespace

BrokerPublisher::BrokerPublisher(BrokerOutbox& outbox, std::string started)
    : Outbox(outbox), Started(std::move(started))
{
}

void BrokerPublisher::Publish(const RecordEvent& event, const RecordingRecord& record, long long changeNumber)
{
    switch (event.Kind)
    {
    case RecordKind::Connected: Outbox.Retain("link", LinkStateMessage(true, record.Time)); break;
    case RecordKind::ConfigFailed:
    case RecordKind::Disconnected: Outbox.Retain("link", LinkStateMessage(false, record.Time)); break;
    case RecordKind::Configuration:
        if (!event.Repeated)
        {
            Outbox.Retain("config", ConfigurationMessage(record));
            PublishTable(event);
        }
        break;
    case RecordKind::Change:
        // A change goes out in two forms: queued with its number, so that none is merged with
        // another, and retained, so that the row's topic holds the newest value.
        Outbox.AddChange(changeNumber, ChangeMessage(record, changeNumber, Started));
        Outbox.Retain(RowLevel(record.Row, record.IsOut), RowValueMessage(record));
        break;
    default: break;
    }
}

void BrokerPublisher::PublishTable(const RecordEvent& configuration)
{
    if (configuration.Table == nullptr)
        return;
    const int rows = configuration.Table->RowsInUse();
    for (int row = 0; row < rows; ++row)
        for (const bool out : {false, true})
            Outbox.Retain(RowLevel(row, out), RowValueMessage(RowValue(configuration, row, out)));
    // After a table of 10 rows, one of 8 clears rows 8 and 9 in both directions; the maximum below
    // stays 10, so later configurations clear them again.
    for (int row = rows; row < RowsPublished; ++row)
        for (const bool out : {false, true})
            Outbox.Retain(RowLevel(row, out), std::string());
    RowsPublished = std::max(RowsPublished, rows);
}
