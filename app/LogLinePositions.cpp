#include "app/LogLinePositions.h"

#include <iterator>
#include <numeric>

void LogLinePositions::Append(const wxString& text)
{
    if (Ends == LineEnds::AsAppended)
    {
        for (const wxUniChar ch : text)
        {
            ++OpenLinePositions;
            if (ch == '\n')
            {
                LinePositions.push_back(OpenLinePositions);
                OpenLinePositions = 0;
            }
        }
        return;
    }

    // A CR is a line end of its own unless an LF follows it in the same append, when the
    // two are one: it is counted when the next character (or the end of the append) shows.
    constexpr size_t CrLfPositions = 2;
    bool pendingCr = false;
    for (const wxUniChar ch : text)
    {
        if (ch == '\n')
        {
            OpenLinePositions += CrLfPositions;
            LinePositions.push_back(OpenLinePositions);
            OpenLinePositions = 0;
            pendingCr = false;
            continue;
        }
        if (pendingCr)
            OpenLinePositions += CrLfPositions;
        pendingCr = ch == '\r';
        if (!pendingCr)
            ++OpenLinePositions;
    }
    if (pendingCr)
        OpenLinePositions += CrLfPositions;
}

size_t LogLinePositions::PositionsOfOldest(size_t count) const
{
    return std::accumulate(LinePositions.begin(), std::next(LinePositions.begin(), static_cast<std::ptrdiff_t>(count)),
                           size_t{0});
}

void LogLinePositions::RemoveOldest(size_t count)
{
    LinePositions.erase(LinePositions.begin(), std::next(LinePositions.begin(), static_cast<std::ptrdiff_t>(count)));
}
