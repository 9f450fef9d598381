#pragma once

#include "database/IoDatabase.h"
#include "database/ReceivedTextDecoder.h"
#include "link/CConfigProtocol.h"
#include "link/PollResult.h"

#include <wx/string.h>

#include <chrono>
#include <functional>

/// What one tick of the poll cycle took from the link.
struct TickReading
{
    /// The link edge to act on (PollConnected or PollDisconnected), else PollIdle.
    PollResult Result = PollIdle;
    /// "Connected" or "Disconnected" with an edge; empty otherwise.
    wxString Message;
    /// The change lines of the text decoded in this tick, in order; empty if nothing changed.
    wxString ChangeLines;
};

/// Longest a tick goes on reading text that is already waiting, so that a device sending
/// faster than one read per tick is kept up with while the window stays responsive. It is
/// measured on the steady clock: setting the system clock back must not let a flooding
/// device hold the tick.
constexpr std::chrono::milliseconds TickDataBudget{20};

/// The clocks a tick reads: the time of day its change lines carry, and the steady time on
/// which its data budget and the hold time of an unterminated line run.
struct TickClock
{
    std::function<wxDateTime()> WallNow = [] { return wxDateTime::Now(); };
    std::function<std::chrono::steady_clock::time_point()> SteadyNow = [] { return std::chrono::steady_clock::now(); };
};

/// The link's part of one tick: a poll step, and while it finds text and the budget lasts,
/// further steps, each text decoded into `table` as it arrives with its own time stamp. A
/// held line is released, after the text, when the hold time has run out or the link has
/// gone down (so its change lines come before "Disconnected").
TickReading ReadLinkForTick(CConfigProtocol& link, ReceivedTextDecoder& decoder, IoDatabase& table, bool lsbOnLeft,
                            const TickClock& clock = TickClock());
