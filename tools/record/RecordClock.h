#pragma once

#include "database/ReadingTime.h"

#include <chrono>

/// One reading of the recorder's clocks: the calendar time a record carries, and the steady
/// time that measures waits and the offset from the start of the recording.
using RecordStamp = ReadingTime;

/// Where the recorder reads the time. The program uses the system's clocks; tests move a
/// clock of their own, so that an hour's rotation or a minute's back-off takes no time.
class RecordClock
{
public:
    virtual ~RecordClock() = default;
    virtual RecordStamp Now() const = 0;
};

/// The system's clocks.
class SystemRecordClock : public RecordClock
{
public:
    RecordStamp Now() const override { return {std::chrono::system_clock::now(), std::chrono::steady_clock::now()}; }
};
