#include "app/LogPane.h"

#include <wx/toplevel.h>

namespace
{
/// Ticks after a thaw in which the view is brought back to the end if the toolkit's layout
/// leaves it elsewhere: two seconds on an idle machine, longer on a loaded one, whose ticks
/// come late just as its layout does.
constexpr int SettlingTickBudget = 40;
/// Ticks in a row with the end in view after which the view has settled there (0.4 s or
/// more): GTK's own scroll to the end takes a few ticks to land and may still move after.
constexpr int SettledTicks = 8;
} // namespace

LogPane::LogPane(wxTextCtrl* text, size_t keptLines, size_t trimBlock) : Text(text), Kept(keptLines), Block(trimBlock)
{
#ifdef __WXMSW__
    // Windows' text box holds 30,000 characters unless told otherwise, and the toolkit lifts
    // that limit in steps as text arrives, undoing the cut insertion and making it again:
    // under Wine that loses or doubles text. The pane bounds itself by lines, so the text
    // box's own limit is lifted once, for good.
    Text->SetMaxLength(0);
#endif
    Visibility.Start(50);
}

void LogPane::Append(const wxString& text)
{
    FollowVisibility();
    Text->AppendText(text);
    Positions.Append(text);
    if (Positions.Lines() >= Kept + Block)
        RemoveOldestLines(Positions.Lines() - Kept);
}

void LogPane::RemoveOldestLines(size_t count)
{
    Text->Remove(0, static_cast<long>(Positions.PositionsOfOldest(count)));
    Positions.RemoveOldest(count);
}

void LogPane::OnTick()
{
    FollowVisibility();
    KeepShowingEndWhileSettling();
}

void LogPane::FollowVisibility()
{
    const wxTopLevelWindow* const window = wxDynamicCast(wxGetTopLevelParent(Text), wxTopLevelWindow);
    const int height = Text->GetClientSize().GetHeight();
    if (height != MeasuredHeight)
    {
        MeasuredHeight = height;
        RoomForALine = height >= Text->GetCharHeight();
    }
    const bool canBeSeen = Text->IsShownOnScreen() && !(window && window->IsIconized()) && RoomForALine;
    if (canBeSeen == !Frozen)
        return;
    if (canBeSeen)
    {
        Text->Thaw();
        ShowEnd();
        SettlingTicks = SettlingTickBudget;
        TicksWithEndShown = 0;
    }
    else
    {
        Text->Freeze();
        SettlingTicks = 0;
    }
    Frozen = !canBeSeen;
}

void LogPane::ShowEnd()
{
#ifdef __WXGTK__
    // GTK lays a thawed text out again from its first line, in the background, a piece at a
    // time (seconds for a full pane); a scroll asked for meanwhile lands by the lines laid
    // out so far, which shows the oldest ones, and painting them before the end is laid out
    // lays out every line below them at once. Only an append at the end keeps the view at
    // the end while the layout runs, as it does while a device sends: so the last character
    // is taken off and appended again, which leaves the text as it was. The append follows
    // the end only while the view is at the bottom of what is laid out so far, and how far
    // the background layout has got depends on the machine's load: so the view is put at
    // that bottom first.
    const long last = Text->GetLastPosition();
    if (last == 0)
        return;
    Text->SetScrollPos(wxVERTICAL, Text->GetScrollRange(wxVERTICAL));
    const wxString lastCharacter = Text->GetRange(last - 1, last);
    Text->Remove(last - 1, last);
    Text->AppendText(lastCharacter);
#else
    // The caret at the end, scrolled into view as an append does.
    Text->SetInsertionPointEnd();
#endif
}

void LogPane::KeepShowingEndWhileSettling()
{
    if (SettlingTicks == 0)
        return;
    --SettlingTicks;
#ifdef __WXGTK__
    // The one scroll of the thaw lands against the layout and the pane's size of that moment;
    // on a loaded machine GTK may settle the pane's height and the lines' heights after it
    // and leave the view among the older lines. The view has settled once the end has been
    // in view for SettledTicks in a row; from then on it is the operator's.
    const bool endShown =
        Text->GetScrollPos(wxVERTICAL) + Text->GetScrollThumb(wxVERTICAL) >= Text->GetScrollRange(wxVERTICAL);
    TicksWithEndShown = endShown ? TicksWithEndShown + 1 : 0;
    if (TicksWithEndShown >= SettledTicks)
        SettlingTicks = 0;
    else if (!endShown)
        ShowEnd();
#else
    // Windows' text box lays out as it scrolls: the thaw's scroll is where the view stays.
    SettlingTicks = 0;
#endif
}
