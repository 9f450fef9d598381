#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

/// How far a long conversion (--from) has come, for the operator at a terminal: a week's
/// recording takes minutes. One status line, "1,234,567 records converted, 433,000 a second,
/// 37 % of the input read", written over itself with a carriage return, and blanked when the
/// conversion ends or another line is to be written to the terminal. It is drawn first once
/// RedrawPeriod has passed, so a short conversion shows nothing, and at most that often
/// after. Fed counts and a clock; writes through a function, so it knows no terminal.
class ConversionProgress
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Writer = std::function<void(const std::string& text)>;

    /// How often the line may change: a few times a second is readable, and costs nothing.
    static constexpr std::chrono::milliseconds RedrawPeriod{250};
    /// The clock is read only every this many updates: a conversion reads several hundred
    /// thousand records a second.
    static constexpr long long UpdatesPerLook = 1024;

    /// `inputBytes` is the size of every file to read, 0 when unknown (the share is then
    /// left out). The time of the start is read now.
    ConversionProgress(uint64_t inputBytes, Clock now, Writer write);

    /// After every line read: the records converted and the bytes read so far.
    void Update(long long records, uint64_t bytesRead);
    /// Blanks the status line, if shown; the next update due draws it again.
    void Clear();

private:
    void Draw(long long records, uint64_t bytesRead, std::chrono::steady_clock::time_point now);

    uint64_t InputBytes;
    Clock Now;
    Writer Write;
    std::chrono::steady_clock::time_point Start;
    std::chrono::steady_clock::time_point LastDrawn;
    long long Updates = 0;
    size_t Shown = 0; ///< the length of the line on the terminal, 0 when none is
};

/// A count as the status line shows it, its thousands apart: "1,234,567".
std::string GroupedDigits(long long count);
