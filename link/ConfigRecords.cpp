/*
 * Walks the fetch in its fixed order through the caller's step reader, copying each record before
 * asking for the next line.
 */
#include "link/ConfigRecords.h"

#include "link/ConfigCommands.h"

#include <algorithm>

bool ReadConfigRecords(DeviceConfig& config, const ConfigStepReader& readStep)
{
    const uint8_t* line = nullptr;
    size_t lineLength = 0;

    if (!readStep('S', line, lineLength))
        return false;

    if (!readStep('0', line, lineLength))
        return false;
    CopyReplyRecord(line, lineLength, &config.Header, sizeof config.Header);

    // The count comes from the header just copied: 0 skips the loop, and 9 is cut to 6, keeping
    // selectors within '1' to '6'.
    const int nodes = std::min<int>(config.Header.NodeCount, MaxNodes);
    for (int n = 1; n <= nodes; ++n)
    {
        if (!readStep(static_cast<char>('0' + n), line, lineLength))
            return false;
        CopyReplyRecord(line, lineLength, &config.Nodes[n - 1], sizeof(NodeConfig));
    }

    if (!readStep('E', line, lineLength))
        return false;
    CopyReplyRecord(line, lineLength, config.Trailer, sizeof config.Trailer);

    // Only the success of this last step counts; its line is not stored.
    return readStep('D', line, lineLength);
}
