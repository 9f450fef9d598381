#pragma once

#include "database/IoDatabase.h"

#include <wx/datetime.h>
#include <wx/string.h>

#include <chrono>
#include <cstddef>

class ChangeCollector;

/// Decodes the device's text as the byte stream it is: TCP may cut a line anywhere, so the
/// unterminated last line of a received text is held and joined with the next text instead
/// of being decoded as two halves.
///
/// A held line is decoded on its own (as a text whose end ends the line) when the next text
/// begins, after any blanks, with a message keyword ("Data in", "Data out", "Database
/// changed:"): no update list holds one, so that text is a new message, and joining it would
/// read its keyword as digits of the held line's last value. Text that carries on an update
/// list is joined. A held line is also decoded on its own when nothing more arrives within
/// HoldTime, when joining would make it longer than one read (MaxLineLength characters), or
/// when the caller releases it (the link's down edge, a new connection).
///
/// Every call returns the change lines of the rows and directions whose bytes changed,
/// stamped with the time of day it is given; a held line decoded on its own is reported on
/// its own, so a byte it changed is logged even if the new text changes it back.
class ReceivedTextDecoder
{
public:
    using Clock = std::chrono::steady_clock;

    /// How long an unterminated line waits for the rest of it. A device's TCP stack may hold
    /// the tail of a line back (Nagle) until the monitor acknowledges the segment before it,
    /// and the monitor may delay that acknowledgement: commonly up to 200 ms, at most 500 ms
    /// by the TCP standard. 500 ms covers that whole gap, and with the 50 ms poll tick a line
    /// the device never ends is still logged well within a second.
    static constexpr std::chrono::milliseconds HoldTime{500};
    /// The longest line held: one read's worth of text.
    static constexpr size_t MaxLineLength = 1023;

    /// Decodes the complete lines of the held line joined with `text` and holds the new
    /// unterminated last line, if any. NUL characters are dropped; a text of nothing else
    /// leaves the hold time running.
    wxString Receive(IoDatabase& table, const wxString& text, bool lsbOnLeft, const wxDateTime& now,
                     Clock::time_point receivedAt);

    /// Decodes `text` to its end, the end of the text ending its last line: a text taken on
    /// its own. A line held before it is joined or decoded on its own as by Receive.
    wxString ReceiveToEnd(IoDatabase& table, const wxString& text, bool lsbOnLeft, const wxDateTime& now);

    /// True when a line is held and nothing has arrived for HoldTime.
    bool HoldExpired(Clock::time_point now) const;

    /// Decodes the held line as it stands and forgets it. Empty when nothing is held or
    /// nothing changed.
    wxString Release(IoDatabase& table, bool lsbOnLeft, const wxDateTime& now);

    /// Forgets the held line without decoding it.
    void Drop();

    /// The unterminated line waiting for its rest; empty when none.
    const wxString& HeldLine() const { return Held; }

private:
    bool Take(ChangeCollector& changes, const wxString& text);
    void WatchForMessageStart(ChangeCollector& changes);
    void DecodeHeldPartOnItsOwn(ChangeCollector& changes, size_t end);
    void DecodeHeld(ChangeCollector& changes);

    wxString Held;
    /// Where a later text began in the held line while it may still prove to be the start of
    /// a new message; npos otherwise.
    size_t Boundary = wxString::npos;
    Clock::time_point LastReceived;
};
