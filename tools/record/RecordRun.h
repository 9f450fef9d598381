#pragma once

#include "RecordClock.h"
#include "RecordOptions.h"
#include "RecordPlatform.h"

#include <cstdio>

/// Exit statuses of the recorder.
enum RecordExit
{
    RecordExitStopped = 0,  ///< stopped as asked: a signal, --duration or --count
    RecordExitRunError = 1, ///< a folder that cannot be written, a full disk ...
    RecordExitUsage = 2,    ///< bad command line
};

/// Records until a stop request, the duration or the count ends it, or writing fails:
/// the recorder's whole run after its command line has been read. Errors are written to
/// `errors` as one line each. Returns the exit status. The toolkit must be initialised.
int RunRecorder(const RecordOptions& options, const RecordClock& clock, OperatorRequests& requests, std::FILE* errors);
