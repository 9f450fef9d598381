// Fuzz target: any bytes from the device, cut into received texts anywhere, decoded into a
// full table of 300 rows. Where the texts were cut must not matter: the table's bytes must
// equal those of the same bytes received in one piece, and with lines no longer than one
// read also those of the whole text decoded at once. Every change line must name a row and
// show its new bits.
//
// Input: byte 0 and 1 set the rows' windows (a stride between rows and the window lengths),
// byte 2 the number of cuts (0 to 15) and the next bytes that many piece lengths; the rest is
// the stream, NUL bytes and all.
#include "FuzzCheck.h"
#include "FuzzInput.h"

#include "database/BitText.h"
#include "database/IoDatabase.h"
#include "database/ReceivedTextDecoder.h"
#include "link/ByteText.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
const wxDateTime FixedTime(1, wxDateTime::Jan, 2026, 14, 5, 33);

/// Row labels, made once: formatting them for every table would cost more than decoding.
const std::vector<wxString>& Labels()
{
    static const std::vector<wxString> labels = []
    {
        std::vector<wxString> made;
        for (int k = 0; k < MaxDatabaseRows; ++k)
            made.push_back(wxString::Format("Row %d", k));
        return made;
    }();
    return labels;
}

std::unique_ptr<IoDatabase> FullTable(uint8_t stride, uint8_t lengths)
{
    auto table = std::make_unique<IoDatabase>();
    table->RowCount = MaxDatabaseRows;
    for (int k = 0; k < MaxDatabaseRows; ++k)
    {
        DatabaseRow& row = table->Rows[k];
        row.Label = Labels()[k];
        row.InStart = static_cast<uint16_t>(k * stride);
        row.InLength = static_cast<uint8_t>(1 + (lengths & 0x0F));
        row.OutStart = static_cast<uint16_t>(row.InStart + row.InLength);
        row.OutLength = static_cast<uint8_t>(lengths >> 4);
    }
    return table;
}

FUZZ_ORACLE bool SameBytes(const IoDatabase& a, const IoDatabase& b)
{
    for (int k = 0; k < MaxDatabaseRows; ++k)
        if (std::memcmp(a.Rows[k].DataIn, b.Rows[k].DataIn, sizeof a.Rows[k].DataIn) != 0 ||
            std::memcmp(a.Rows[k].DataOut, b.Rows[k].DataOut, sizeof a.Rows[k].DataOut) != 0)
            return false;
    return true;
}

/// Every change line is "14:05:33: <label> in|out > <bits>" with bits of its row's length.
FUZZ_ORACLE void CheckChangeLines(const IoDatabase& table, const wxString& lines)
{
    size_t start = 0;
    while (start < lines.length())
    {
        const size_t end = lines.find('\n', start);
        FUZZ_CHECK(end != wxString::npos);
        const wxString line = lines.Mid(start, end - start);
        FUZZ_CHECK(line.StartsWith("14:05:33: Row "));
        const int inAt = line.Find(" in > ");
        const int outAt = line.Find(" out > ");
        FUZZ_CHECK((inAt == wxNOT_FOUND) != (outAt == wxNOT_FOUND));
        long row = -1;
        const size_t labelEnd = static_cast<size_t>(inAt != wxNOT_FOUND ? inAt : outAt);
        FUZZ_CHECK(line.Mid(14, labelEnd - 14).ToLong(&row) && row >= 0 && row < MaxDatabaseRows);
        const bool isOut = outAt != wxNOT_FOUND;
        const int length = isOut ? table.Rows[row].OutLength : table.Rows[row].InLength;
        const size_t bitsAt = labelEnd + (isOut ? 7 : 6);
        FUZZ_CHECK(line.length() - bitsAt == static_cast<size_t>(length > 0 ? 9 * length - 1 : 0));
        start = end + 1;
    }
}

FUZZ_ORACLE bool LinesFitOneRead(const wxString& text)
{
    size_t lineLength = 0;
    for (const wxChar ch : text)
    {
        lineLength = (ch == '\r' || ch == '\n') ? 0 : lineLength + 1;
        if (lineLength >= ReceivedTextDecoder::MaxLineLength)
            return false;
    }
    return true;
}

/// Receives the stream in the given pieces and releases what is held at the end.
std::unique_ptr<IoDatabase> Receive(uint8_t stride, uint8_t lengths, const uint8_t* stream, size_t count,
                                    const std::vector<size_t>& pieces)
{
    auto table = FullTable(stride, lengths);
    ReceivedTextDecoder decoder;
    const auto now = ReceivedTextDecoder::Clock::now();
    size_t position = 0;
    for (size_t i = 0; i <= pieces.size(); ++i)
    {
        const size_t piece = i < pieces.size() ? std::min(pieces[i], count - position) : count - position;
        const wxString changes = decoder.Receive(*table, ReceivedText(stream + position, piece), false, FixedTime, now);
        CheckChangeLines(*table, changes);
        position += piece;
    }
    CheckChangeLines(*table, decoder.Release(*table, true, FixedTime));
    FUZZ_CHECK(decoder.HeldLine().empty());
    return table;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool assertsTrap = (wxSetAssertHandler(TrapOnToolkitAssert), true);
    (void)assertsTrap;

    FuzzInput input(data, size);
    const uint8_t stride = input.Byte();
    const uint8_t lengths = input.Byte();
    std::vector<size_t> pieces(input.Byte() % 16);
    for (size_t& piece : pieces)
        piece = input.Byte();
    const uint8_t* stream = nullptr;
    const size_t streamSize = input.Take(input.Remaining(), stream);

    const auto whole = Receive(stride, lengths, stream, streamSize, {});
    FUZZ_CHECK(SameBytes(*whole, *Receive(stride, lengths, stream, streamSize, pieces)));

    const wxString text = ReceivedText(stream, streamSize);
    if (LinesFitOneRead(text))
    {
        auto decodedAtOnce = FullTable(stride, lengths);
        CheckChangeLines(*decodedAtOnce, DecodeText(*decodedAtOnce, text, false, FixedTime));
        FUZZ_CHECK(SameBytes(*whole, *decodedAtOnce));
    }
    return 0;
}
