#pragma once

/// The waits and pauses of the device link, in milliseconds. The defaults are the device's
/// timing; tests shorten them to reach a silent device's outcome quickly.
struct LinkTimings
{
    long ConnectWait = 2000;       ///< each connect attempt waits this long for the device
    long ConnectRetryPause = 1000; ///< pause before the second connect attempt
    long SettleAfterConnect = 100; ///< pause after a successful connect
    long PauseBeforeSend = 100;    ///< after discarding pending input, before a command goes out
    long PauseAfterSend = 10;      ///< after each send of a command
    long ReplyWait = 5000;         ///< each wait for a reply read
    long LineCompletion = 10000;   ///< a reply line cut across reads must end this soon after its first byte
    long FirstStatusDelay = 100;   ///< from the up edge to the first status request
    long StatusInterval = 30000;   ///< between status requests
};
