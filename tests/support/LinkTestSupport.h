#pragma once

#include "link/CConfigProtocol.h"
#include "link/LinkTimings.h"

/// The device's timing shortened for tests: a silent device's outcome in well under a second.
LinkTimings ShortTimings();

/// Polls until a step returns something other than PollIdle, at most timeoutMs.
/// Returns that result (or PollIdle on time-out), the text in text.
PollResult PollUntilNews(CConfigProtocol& link, wxString& text, int timeoutMs = 3000);

/// Connects the link to the loopback port; fails the calling test if it cannot.
void ConnectOnLoopback(CConfigProtocol& link, uint16_t port);
