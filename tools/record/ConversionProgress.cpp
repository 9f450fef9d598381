/*
 * Keeps one status line up to date from calls made for every input line. Update counts the calls
 * and looks at the clock on every 1024th, and Draw runs only when RedrawPeriod has passed since
 * the last drawing. Shown carries the drawn length from Draw to Clear, which needs it to blank the
 * line.
 */
#include "ConversionProgress.h"

#include <algorithm>

ConversionProgress::ConversionProgress(uint64_t inputBytes, Clock now, Writer write)
    : InputBytes(inputBytes), Now(std::move(now)), Write(std::move(write))
{
    Start = Now();
    LastDrawn = Start;
}

void ConversionProgress::Update(long long records, uint64_t bytesRead)
{
    if (++Updates % UpdatesPerLook != 0)
        return;
    const auto now = Now();
    if (now - LastDrawn >= RedrawPeriod)
        Draw(records, bytesRead, now);
}

void ConversionProgress::Draw(long long records, uint64_t bytesRead, std::chrono::steady_clock::time_point now)
{
    LastDrawn = now;
    // Never zero: LastDrawn begins at Start, so the first drawing comes at least 250 ms later.
    const double seconds = std::chrono::duration<double>(now - Start).count();
    std::string line = GroupedDigits(records) + " records converted, " +
                       GroupedDigits(static_cast<long long>(static_cast<double>(records) / seconds)) + " a second";
    if (InputBytes > 0)
        line += ", " + std::to_string(std::min<uint64_t>(100, bytesRead * 100 / InputBytes)) + " % of the input read";
    // A shorter line leaves nothing of the longer one before it.
    const size_t length = line.size();
    line.resize(std::max(length, Shown), ' ');
    Shown = length;
    Write("\r" + line);
}

void ConversionProgress::Clear()
{
    if (Shown == 0)
        return;
    Write("\r" + std::string(Shown, ' ') + "\r");
    Shown = 0;
}

std::string GroupedDigits(long long count)
{
    const std::string digits = std::to_string(count);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i)
    {
        // "1234567" gets commas at i = 1 and 4, with 6 and 3 digits left. The '-' test keeps
        // "-123" from becoming "-,123".
        if (i > 0 && (digits.size() - i) % 3 == 0 && digits[i - 1] != '-')
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}
