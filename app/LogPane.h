#pragma once

#include "app/LogLinePositions.h"

#include <wx/string.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <cstddef>

/// The lines the log pane keeps at least: 100,000 on Linux, 25,000 on Windows. Windows' text
/// box costs more per append the more lines it holds (under Wine it finds a line by walking
/// its list of lines from the first). Under the realistic load of the full table, with the
/// pane open and full, the monitor under Wine took 10.0 % of a processor at 10,000 lines and
/// at 25,000, 12.2 % at 50,000 and 21.7 % at 100,000 (docs/windows.md): below 25,000 the
/// pane's cost no longer shows. On Linux 100,000 take 6.4 %. The build setting
/// QUORVANE_LOG_PANE_LINES takes another bound, for measuring.
#if defined(QUORVANE_LOG_PANE_LINES)
constexpr size_t LogPaneBound = QUORVANE_LOG_PANE_LINES;
#elif defined(__WXMSW__)
constexpr size_t LogPaneBound = 25000;
#else
constexpr size_t LogPaneBound = 100000;
#endif

/// The log pane's text, appended to only and bounded by lines: it keeps the newest lines.
/// Within the bound it is the plain growing log (the same texts, in the same order, each one
/// appended as it comes). When it passes the bound by a block, the oldest block of whole
/// lines is removed at once, so that trimming is rare and cheap and never cuts a line: a
/// window left open for a week beside a flooding device holds its newest lines in bounded
/// memory instead of running its machine out of it. The lines are counted here as they are
/// appended (LogLinePositions); asking the widget would cost more than the append.
///
/// While the pane cannot be seen (folded under the grid, as on a first start, or the window
/// minimised) the text control is frozen: the text goes on being appended, but the toolkit
/// does not lay out lines nobody can see, which under a busy device is most of the window's
/// work. When the pane shows again it lays out what it holds and shows its newest line at
/// once, whether or not more text arrives.
class LogPane
{
public:
    /// Lines the pane keeps at least, once it holds that many (see LogPaneBound).
    static constexpr size_t KeptLines = LogPaneBound;
    /// Lines removed at once when the pane holds KeptLines and this many more.
    static constexpr size_t TrimBlock = KeptLines / 10;

    explicit LogPane(wxTextCtrl* text, size_t keptLines = KeptLines, size_t trimBlock = TrimBlock);

    /// Appends `text` at the end of the log, then removes the oldest lines if the pane has
    /// passed its bound.
    void Append(const wxString& text);

    /// Complete lines the pane holds.
    size_t Lines() const { return Positions.Lines(); }

    /// Freezes the text control while it cannot show a line, thaws it when it can. Called
    /// before every append and every 50 ms by the pane's own timer.
    void FollowVisibility();

    /// True while the text control is frozen because it cannot be seen.
    bool Hidden() const { return Frozen; }

private:
    void RemoveOldestLines(size_t count);
    /// The pane's own 50 ms tick: follows the pane's visibility, and after a thaw brings the
    /// newest line back into view until the view has settled there.
    void OnTick();
    /// Brings the newest line into view at the pane's foot, and keeps it there while the
    /// toolkit lays out the text.
    void ShowEnd();
    /// After a thaw, until the view has shown the end on several ticks in a row or a budget
    /// of ticks has passed: brings the newest line into view again whenever it is out of it.
    void KeepShowingEndWhileSettling();

    /// Asks the pane every 50 ms whether it can be seen. A timer of the pane's own: the
    /// window's poll timer does not tick while a link operation that one of its ticks began
    /// waits (a configuration read, up to 15 s a step), and a pane opened then must show its
    /// lines at once. The waits keep the window's events flowing, this timer's included.
    class VisibilityTimer : public wxTimer
    {
    public:
        explicit VisibilityTimer(LogPane& pane) : Pane(pane) {}
        void Notify() override { Pane.OnTick(); }

    private:
        LogPane& Pane;
    };

    wxTextCtrl* Text;
    size_t Kept;
    size_t Block;
    /// The complete lines, and the positions each takes in the text control.
    LogLinePositions Positions;
    bool Frozen = false;
    /// The text control's client height when it was last measured against a line's height,
    /// and whether it had room for a line then: measuring a line costs the toolkit a text
    /// layout, so it is measured again only when the pane's height changes.
    int MeasuredHeight = -1;
    bool RoomForALine = false;
    /// Ticks left in which the view is brought back to the end after a thaw (0: it is left
    /// to the operator), and how many ticks in a row have found the end in view.
    int SettlingTicks = 0;
    int TicksWithEndShown = 0;
    VisibilityTimer Visibility{*this};
};
