#pragma once

#include "database/IoDatabase.h"
#include "database/ReadingTime.h"
#include "database/ReceivedTextDecoder.h"
#include "database/TableChanges.h"
#include "link/CConfigProtocol.h"
#include "link/DeviceConfig.h"
#include "link/PollResult.h"

#include <wx/string.h>

#include <chrono>
#include <functional>

/// Longest a tick goes on reading text that is already waiting, so that a device sending
/// faster than one read per tick is kept up with while the program stays responsive. It is
/// measured on the steady clock: setting the system clock back must not let a flooding
/// device hold the tick.
constexpr std::chrono::milliseconds TickDataBudget{20};

/// What differs between the readers of the link, the window and the recorder: the clock, and
/// what each does with a received text and with the changes its decoding made.
struct LinkReadingHooks
{
    std::function<ReadingTime()> Now = [] {
        return ReadingTime{std::chrono::system_clock::now(), std::chrono::steady_clock::now()};
    };
    /// Each received text, before it is decoded, with the time it was read.
    std::function<void(const wxString& text, const ReadingTime& at)> Received = [](const wxString&,
                                                                                   const ReadingTime&) {};
    /// The changes of each decoded text, or of a held line released, when there are any.
    std::function<void(const TableChanges& changes, const ReadingTime& at)> Changed = [](const TableChanges&,
                                                                                         const ReadingTime&) {};
};

/// The link's part of one tick: a poll step, and while it finds text and the data budget
/// lasts, further steps, each text decoded into `table` as it arrives. A held line is
/// released, after the text, when the hold time has run out or the link has gone down (so
/// that its changes come before the down edge). Returns the link edge to act on
/// (PollConnected or PollDisconnected, with its word in `message`), else PollIdle.
PollResult ReadLinkForTick(CConfigProtocol& link, ReceivedTextDecoder& decoder, IoDatabase& table,
                           const LinkReadingHooks& hooks, wxString& message);

/// A new connection's configuration, after its up edge: a line held from before is dropped
/// (it belongs to no table this read builds), the configuration is read into `config`, and
/// on success `build` turns it into the table. False, with the reason in `message`, when
/// the read fails.
bool ReadConfigurationAndBuild(CConfigProtocol& link, ReceivedTextDecoder& decoder, DeviceConfig& config,
                               wxString& message, const std::function<void()>& build);
