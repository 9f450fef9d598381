#pragma once

/// What one poll step of the device link has to report.
enum PollResult
{
    PollIdle = 0,         ///< nothing to report
    PollConnected = 1,    ///< the link has just come up; "Connected" was appended to the text
    PollDisconnected = 2, ///< the link has just gone down; "Disconnected" was appended to the text
    PollData = 3          ///< the text now holds what the device sent
};
