#include "app/LogPane.h"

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
}

void LogPane::Append(const wxString& text)
{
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
