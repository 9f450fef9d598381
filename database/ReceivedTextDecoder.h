#pragma once

#include "database/IoDatabase.h"

#include <wx/datetime.h>
#include <wx/string.h>

#include <chrono>
#include <cstddef>

/// Decodes one complete received text into `table`: every data line's updates are applied in
/// order, the end of the text ending the last line. Returns the change lines of every row and
/// direction whose bytes changed, stamped with the time of day of `now`; empty if nothing
/// changed.
wxString DecodeText(IoDatabase& table, const wxString& text, bool lsbOnLeft, const wxDateTime& now);

/// Decodes the device's text as the byte stream it is: TCP may cut a line anywhere, so the
/// unterminated last line of a received text is held and joined with the next text instead
/// of being decoded as two halves.
///
/// A held line is decoded on its own (the end of the text ending it) when nothing more
/// arrives within HoldTime, when joining would make it longer than one read (MaxLineLength
/// characters), or when the caller releases it (the link's down edge).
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
    /// unterminated last line, if any. NUL characters are dropped. Returns the change lines,
    /// stamped with `now`.
    wxString Receive(IoDatabase& table, const wxString& text, bool lsbOnLeft, const wxDateTime& now,
                     Clock::time_point receivedAt);

    /// True when a line is held and nothing has arrived for HoldTime.
    bool HoldExpired(Clock::time_point now) const;

    /// Decodes the held line as it stands and forgets it. Returns its change lines, stamped
    /// with `now`; empty when nothing is held or nothing changed.
    wxString Release(IoDatabase& table, bool lsbOnLeft, const wxDateTime& now);

    /// Forgets the held line without decoding it.
    void Drop() { Held.clear(); }

    /// The unterminated line waiting for its rest; empty when none.
    const wxString& HeldLine() const { return Held; }

private:
    wxString Held;
    Clock::time_point LastReceived;
};
