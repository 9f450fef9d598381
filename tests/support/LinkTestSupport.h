#pragma once

#include "link/CConfigProtocol.h"
#include "link/LinkTimings.h"

#include <cstddef>

/// The device's timing shortened for tests: a silent device's outcome in well under a second.
LinkTimings ShortTimings();

/// Polls until a step returns something other than PollIdle, at most timeoutMs.
/// Returns that result (or PollIdle on time-out), the text in text.
PollResult PollUntilNews(CConfigProtocol& link, wxString& text, int timeoutMs = 3000);

/// Waits until at least `bytes` received bytes wait unread at the link, at most timeoutMs;
/// true if they do. A test that then reads reads them whatever the time the device took
/// to get them out.
bool WaitUntilBytesWait(CConfigProtocol& link, size_t bytes, int timeoutMs = 10000);

/// Connects the link to the loopback port; fails the calling test if it cannot.
void ConnectOnLoopback(CConfigProtocol& link, uint16_t port);
