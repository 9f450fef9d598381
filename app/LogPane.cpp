#include "app/LogPane.h"

#include <wx/toplevel.h>

namespace
{
/// Positions in the widget past one line end: on Windows its text control keeps a line end
/// as CR LF and counts both.
#ifdef __WXMSW__
constexpr size_t PositionsPerLineEnd = 2;
#else
constexpr size_t PositionsPerLineEnd = 1;
#endif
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
}

void LogPane::Append(const wxString& text)
{
    FollowVisibility();
    Text->AppendText(text);
    for (const wxUniChar ch : text)
    {
        ++OpenLineLength;
        if (ch == '\n')
        {
            LineLengths.push_back(OpenLineLength);
            OpenLineLength = 0;
        }
    }
    if (LineLengths.size() >= Kept + Block)
        RemoveOldestLines(LineLengths.size() - Kept);
}

void LogPane::RemoveOldestLines(size_t count)
{
    size_t end = 0;
    for (size_t line = 0; line < count; ++line)
        end += LineLengths[line] - 1 + PositionsPerLineEnd;
    Text->Remove(0, static_cast<long>(end));
    LineLengths.erase(LineLengths.begin(), LineLengths.begin() + static_cast<std::ptrdiff_t>(count));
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
        Text->ShowPosition(Text->GetLastPosition());
    }
    else
        Text->Freeze();
    Frozen = !canBeSeen;
}
