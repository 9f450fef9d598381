#pragma once

#include "BrokerOutbox.h"
#include "RecordEvent.h"

#include <string>

/// The broker's view of the recording: one more reader of the events the recorder records,
/// turning each into what the broker holds for the device. A change becomes a message on the
/// changes topic and the row's new retained value; the link's edges set the link's value; a
/// configuration read sets the configuration's value and every row's (and removes the values
/// of rows a previous table had beyond the new one).
class BrokerPublisher
{
public:
    /// `started`: when the recording started, as its records say it.
    BrokerPublisher(BrokerOutbox& outbox, std::string started);

    /// One event as the recording keeps it: its record (with its "ms") and, for a change,
    /// its number among the recording's changes.
    void Publish(const RecordEvent& event, const RecordingRecord& record, long long changeNumber);

private:
    void PublishTable(const RecordEvent& configuration);

    BrokerOutbox& Outbox;
    const std::string Started;
    int RowsPublished = 0;
};
