// Fuzz target: any bytes from the device, cut into received texts anywhere, decoded into a
// full table of 300 rows as the window decodes them (the last held line released at the
// end). Checked:
// - no byte value reaches the table that the stream does not hold as an update item (or the
//   beginning of one, where a line was cut), reading each cut that a message keyword
//   follows as a line end: joining cut text never makes up a value;
// - the cuts change nothing else: the table equals that of the same stream in one piece
//   with a line end at each such cut, read by an independent line framing and by the
//   decoder's own one-piece path (when no line reaches one read's length, where a line is
//   cut as the reads fell);
// - every change line names a row and shows its new bits.
//
// Input: byte 0 and 1 set the rows' windows (a stride between rows and the window lengths),
// byte 2 the number of cuts (0 to 15) and the next bytes that many piece lengths; the rest is
// the stream, NUL bytes and all.
#include "FuzzCheck.h"
#include "FuzzInput.h"

#include "database/DataLines.h"
#include "database/IoDatabase.h"
#include "database/ReceivedTextDecoder.h"
#include "database/UpdateList.h"
#include "link/ByteText.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace
{
const wxDateTime FixedTime(1, wxDateTime::Jan, 2026, 14, 5, 33);

/// The message keywords, made once: converting them for every comparison would cost more
/// than decoding.
const std::vector<wxString>& Keywords()
{
    static const std::vector<wxString> keywords = {"Data in", "Data out", "Database changed:"};
    return keywords;
}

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

FUZZ_ORACLE bool IsLineEnd(wxChar ch)
{
    return ch == '\r' || ch == '\n';
}

/// True when `text` from `from` on, after blanks, begins with a keyword, or all of it is the
/// beginning of one: a new message where a cut falls.
FUZZ_ORACLE bool MessageStartsAt(const wxString& text, size_t from)
{
    while (from < text.length() &&
           (text[from] == ' ' || text[from] == '\t' || text[from] == '\v' || text[from] == '\f'))
        ++from;
    const wxString rest = text.Mid(from);
    for (const wxString& keyword : Keywords())
        if (rest.StartsWith(keyword) || keyword.StartsWith(rest))
            return true;
    return false;
}

/// The stream in one piece with a line end at each cut a new message follows.
FUZZ_ORACLE wxString WithLineEndsAtMessageCuts(const std::vector<wxString>& texts)
{
    wxString whole;
    for (const wxString& text : texts)
        whole += text;
    wxString marked;
    size_t position = 0;
    for (size_t i = 0; i < texts.size(); ++i)
    {
        if (i > 0 && !texts[i].empty() && MessageStartsAt(whole, position))
            marked += '\n';
        marked += texts[i];
        position += texts[i].length();
    }
    return marked;
}

FUZZ_ORACLE std::vector<wxString> LinesOf(const wxString& text)
{
    std::vector<wxString> lines(1);
    for (const wxChar ch : text)
    {
        if (IsLineEnd(ch))
            lines.emplace_back();
        else
            lines.back() += ch;
    }
    return lines;
}

FUZZ_ORACLE bool LinesFitOneRead(const wxString& text)
{
    for (const wxString& line : LinesOf(text))
        if (line.length() + 1 >= ReceivedTextDecoder::MaxLineLength)
            return false;
    return true;
}

/// An independent reading of a text in one piece: each line ended by CR, LF or the end.
FUZZ_ORACLE void DecodeLineByLine(IoDatabase& table, const wxString& text)
{
    wxString updateList;
    for (const wxString& line : LinesOf(text))
        if (UpdateListOf(line, updateList))
            ApplyUpdateList(table, updateList);
}

using AddressValue = std::pair<int, unsigned>;

/// Every address:value the text's update items, or the beginnings of them, can give. An item
/// begins behind a keyword and its separator (blanks skipped), or behind a space.
FUZZ_ORACLE std::set<AddressValue> ValuesSent(const wxString& text)
{
    std::set<AddressValue> values;
    for (const wxString& line : LinesOf(text))
    {
        std::vector<size_t> starts;
        for (size_t i = 0; i < line.length(); ++i)
        {
            if (line[i] == ' ')
                starts.push_back(i + 1);
            for (const wxString& keyword : Keywords())
            {
                if (line[i] != keyword[0] || line.compare(i, keyword.length(), keyword) != 0)
                    continue;
                size_t list = i + keyword.length() + 1;
                while (list < line.length() && wxString(" \t\v\f").Find(line[list]) != wxNOT_FOUND)
                    ++list;
                starts.push_back(list);
            }
        }
        for (const size_t start : starts)
        {
            wchar_t item[UpdateWindow + 1] = {};
            for (size_t n = 0; n < static_cast<size_t>(UpdateWindow) && start + n < line.length(); ++n)
            {
                if (line[start + n] == ' ')
                    break;
                item[n] = static_cast<wchar_t>(line[start + n]);
                int address = 0;
                unsigned value = 0;
                if (ParseUpdate(item, address, value))
                    values.insert({address, value & 0xFF});
            }
        }
    }
    return values;
}

/// Every byte the decoding set (all start at zero) is a value the stream sent to its address.
FUZZ_ORACLE void CheckNoValueMadeUp(const IoDatabase& table, const std::set<AddressValue>& sent)
{
    for (int k = 0; k < MaxDatabaseRows; ++k)
    {
        const DatabaseRow& row = table.Rows[k];
        for (int i = 0; i < row.InLength; ++i)
            FUZZ_CHECK(row.DataIn[i] == 0 || sent.count({row.InStart + i + 1, row.DataIn[i]}) != 0);
        for (int i = 0; i < row.OutLength; ++i)
            FUZZ_CHECK(row.DataOut[i] == 0 || sent.count({row.OutStart + i + 1, row.DataOut[i]}) != 0);
    }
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

    std::vector<wxString> texts;
    size_t position = 0;
    for (size_t i = 0; i <= pieces.size(); ++i)
    {
        const size_t piece = i < pieces.size() ? std::min(pieces[i], streamSize - position) : streamSize - position;
        texts.push_back(ReceivedText(stream + position, piece));
        position += piece;
    }

    auto received = FullTable(stride, lengths);
    ReceivedTextDecoder decoder;
    const auto now = ReceivedTextDecoder::Clock::now();
    for (const wxString& text : texts)
        CheckChangeLines(*received, decoder.Receive(*received, text, false, FixedTime, now));
    CheckChangeLines(*received, decoder.Release(*received, true, FixedTime));
    FUZZ_CHECK(decoder.HeldLine().empty());

    const wxString marked = WithLineEndsAtMessageCuts(texts);
    CheckNoValueMadeUp(*received, ValuesSent(marked));

    if (LinesFitOneRead(marked))
    {
        auto lineByLine = FullTable(stride, lengths);
        DecodeLineByLine(*lineByLine, marked);
        FUZZ_CHECK(SameBytes(*received, *lineByLine));

        auto onePiece = FullTable(stride, lengths);
        CheckChangeLines(*onePiece, ReceivedTextDecoder().ReceiveToEnd(*onePiece, marked, false, FixedTime));
        FUZZ_CHECK(SameBytes(*received, *onePiece));
    }
    return 0;
}
