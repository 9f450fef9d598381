#include "ReplayRecording.h"

bool ParseReplayRecord(const std::string& line, ReplayRecord& record, std::string& error)
{
    RecordReading reading;
    reading.Fields = {RecordType::FileStart, RecordType::Configuration, RecordType::State, RecordType::Received,
                      RecordType::Disconnected};
    // The times of day are not played: only the steady offsets are.
    reading.TimeRequired = false;
    return ReadRecord(line, record, error, reading);
}
