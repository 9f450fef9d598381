#pragma once

#include "database/IoDatabase.h"

#include <wx/datetime.h>
#include <wx/string.h>

#include <chrono>
#include <cstddef>

class ChangeCollector;

/// Decodes the device's text as the byte stream it is. TCP may cut a message anywhere, and a
/// device may leave a message unterminated, so lines are put together across received texts
/// and a message is told from the next one by its keyword, never by where a read ended.
///
/// The device begins every message with a keyword ("Data in", "Data out", "Database
/// changed:") and no update list holds one. So wherever a keyword falls behind the content
/// of a line (at the start of a read, after blanks, in the middle of a read, or cut across
/// reads), it begins a new message: the line before it is decoded on its own, and reported on
/// its own, so a byte it changed is logged even if the new message changes it back. A tail
/// that may still grow into a keyword ("D", "Dat", "Datab"...) waits for more text; if the
/// line is released before it grows into one, it is data and the line is decoded whole, as
/// the device sent it.
///
/// The unterminated last line of a text is held and joined with the text that follows. It is
/// decoded when nothing more arrives within HoldTime, when the caller releases it (the link's
/// down edge, a new connection), or in the part that reaches one read's length
/// (MaxLineLength characters) without a line end.
///
/// A NUL ends a text, and so its last line: what follows it is read as the text after it,
/// never joined to the line before, and its changes are reported apart. A run of NULs is one
/// such end. NULs alone do not restart the hold time.
///
/// Every call returns the change lines of the rows and directions whose bytes changed,
/// stamped with the time of day it is given.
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
    /// unterminated last line, if any.
    wxString Receive(IoDatabase& table, const wxString& text, bool lsbOnLeft, const wxDateTime& now,
                     Clock::time_point receivedAt);

    /// Decodes `text` to its end, the end of the text ending its last line: a text taken on
    /// its own. A line held before it is joined or decoded on its own as by Receive.
    wxString ReceiveToEnd(IoDatabase& table, const wxString& text, bool lsbOnLeft, const wxDateTime& now);

    /// True when a line is held and nothing has arrived for HoldTime.
    bool HoldExpired(Clock::time_point now) const;

    /// Decodes the held line whole, as it stands, and forgets it. Empty when nothing is held
    /// or nothing changed.
    wxString Release(IoDatabase& table, bool lsbOnLeft, const wxDateTime& now);

    /// Forgets the held line without decoding it.
    void Drop();

    /// The unterminated line waiting for its rest; empty when none.
    const wxString& HeldLine() const { return Held; }

private:
    bool Take(ChangeCollector& changes, const wxString& text);
    void Append(ChangeCollector& changes, wxChar ch);
    void FollowKeyword(ChangeCollector& changes);
    void DecodeHeldPartOnItsOwn(ChangeCollector& changes, size_t end);
    void DecodeHeld(ChangeCollector& changes);
    void Forget();

    wxString Held;
    /// Where the first character other than a blank stands in the held line; npos if none.
    size_t ContentStart = wxString::npos;
    /// Where a keyword may have begun behind the held line's content, while the text from
    /// there on is the beginning of one; npos otherwise.
    size_t KeywordStart = wxString::npos;
    Clock::time_point LastReceived;
};
