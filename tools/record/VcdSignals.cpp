/*
 * Numbers the table's bits as signals and writes their declarations. The constructor fixes where
 * each row's bits begin, and Declarations names them from those same bases. Declarations and value
 * changes must both spell a number with AppendVcdCode, or a value would land on another wire.
 */
#include "VcdSignals.h"

namespace
{
/// The row's number as its names show it, three digits so that the rows sort in order.
std::string RowName(size_t row)
{
    const std::string number = std::to_string(row);
    // The size test keeps the unsigned subtraction from wrapping for rows of four digits or more.
    return "r" + std::string(number.size() < 3 ? 3 - number.size() : 0, '0') + number;
}

void DeclareBits(std::string& text, const std::string& name, size_t base, size_t count)
{
    // The test comes before the decrement, so bit 0 is included and a count of 0 declares nothing.
    for (size_t bit = count; bit-- > 0;)
    {
        text += "$var wire 1 ";
        AppendVcdCode(base + bit, text);
        text += " " + name + "[" + std::to_string(bit) + "] $end\n";
    }
}
} // namespace

std::string VcdSafeName(const std::string& label)
{
    std::string name = label;
    for (char& ch : name)
    {
        const bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
        if (!plain)
            ch = '_';
    }
    return name;
}

void AppendVcdCode(size_t number, std::string& text)
{
    // The loop runs at least once, so that number 0 gets a code; 95 gives two digits of 1, "\"\"".
    do
    {
        text += static_cast<char>('!' + number % 94);
        number /= 94;
    } while (number > 0);
}

VcdSignals::VcdSignals(const std::vector<RecordedRow>& rows) : Rows(rows)
{
    // With 2 bytes in and 1 out, row 0 has bases 1 and 17, and row 1 starts at 25.
    size_t next = 1; // 0 is the link
    for (const RecordedRow& row : Rows)
    {
        InBase.push_back(next);
        next += 8u * row.Window.InLength;
        OutBase.push_back(next);
        next += 8u * row.Window.OutLength;
    }
}

std::string VcdSignals::Declarations() const
{
    std::string text = "$scope module quorvane $end\n$var wire 1 ";
    AppendVcdCode(0, text);
    text += " link $end\n";
    for (size_t k = 0; k < Rows.size(); ++k)
    {
        const RecordedRow& row = Rows[k];
        // A row without bits gets no scope but keeps its bases, so k still indexes them.
        if (row.Window.InLength == 0 && row.Window.OutLength == 0)
            continue;
        const std::string name = RowName(k);
        const std::string label = VcdSafeName(row.Label);
        text += "$scope module " + name + (label.empty() ? "" : "_" + label) + " $end\n";
        DeclareBits(text, name + "_in", InBase[k], 8u * row.Window.InLength);
        DeclareBits(text, name + "_out", OutBase[k], 8u * row.Window.OutLength);
        text += "$upscope $end\n";
    }
    return text + "$upscope $end\n";
}
