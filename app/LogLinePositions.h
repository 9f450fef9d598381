#pragma once

#include <wx/string.h>

#include <cstddef>
#include <deque>

/// The complete lines of a text that is only ever appended to, each with the positions it
/// takes in the multi-line text control that shows it, counted the way that control keeps
/// the text: what the log pane removes to drop its oldest lines whole. A line is the text up
/// to and including an LF, as the log writes it; a CR inside one (an "Error:" reply may
/// carry one) is part of the line.
class LogLinePositions
{
public:
    /// How a text control keeps the line ends of the text appended to it.
    enum class LineEnds
    {
        /// As appended, every character one position (GTK: a lone CR ends a line on screen,
        /// and is one position all the same).
        AsAppended,
        /// Every line end of an appended text, LF, CR LF or a lone CR, kept as CR LF, two
        /// positions (Windows' text box, as the toolkit writes to it). Each append is
        /// converted by itself: a CR that ends one append and an LF that begins the next are
        /// two line ends.
        CrLf,
    };

    /// The platform's text control.
#ifdef _WIN32
    static constexpr LineEnds NativeLineEnds = LineEnds::CrLf;
#else
    static constexpr LineEnds NativeLineEnds = LineEnds::AsAppended;
#endif

    explicit LogLinePositions(LineEnds lineEnds = NativeLineEnds) : Ends(lineEnds)
    {
    }

    /// Counts a text appended at the end.
    void Append(const wxString& text);

    /// Complete lines counted.
    size_t Lines() const
    {
        return LinePositions.size();
    }

    /// The positions the oldest `count` complete lines take, their line ends included: the
    /// text control's position where the line after them begins.
    size_t PositionsOfOldest(size_t count) const;

    /// Forgets the oldest `count` complete lines, once they have been removed from the
    /// control.
    void RemoveOldest(size_t count);

private:
    LineEnds Ends;
    /// The positions of each complete line, oldest first.
    std::deque<size_t> LinePositions;
    /// The positions of the text appended since the last LF.
    size_t OpenLinePositions = 0;
};
