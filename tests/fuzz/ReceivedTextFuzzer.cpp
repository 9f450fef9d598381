// Fuzz target: the device's data messages as the monitor receives them, cut anywhere into
// received texts with gaps shorter or longer than the hold time, decoded into a table as
// the window decodes them. The property is a comparison with the device's own messages:
// every value in the table and every change reported is what decoding the messages one by one,
// each on its own, gives. The messages are made from the input the way the device makes
// them: each begins with a keyword ("Data in", "Data out", "Database changed:"), perhaps
// after blanks, and is ended by CR LF, CR, LF, NUL or nothing; no update list holds a
// keyword. Other text the device sends (a status answer) is ended by a line end. The device
// pauses longer than the hold time only between messages.
//
// With the first input byte odd the stream is the raw input instead, cut the same way: then
// only the decoder's own promises are checked (no crash, well-formed changes and change
// lines, nothing held once released).
//
// The changes of one received text are reported together, so a text that completes several
// messages reports the changes of them all at once: the stream's changes must read as the
// one-by-one states taken in order, some of them skipped over in such groups.
#include "FuzzCheck.h"
#include "FuzzInput.h"

#include "database/ChangeLog.h"
#include "database/DataLines.h"
#include "database/IoDatabase.h"
#include "database/ReceivedTextDecoder.h"
#include "database/TableSnapshot.h"
#include "database/UpdateList.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
using Clock = ReceivedTextDecoder::Clock;
using std::chrono::milliseconds;

const char* const Keywords[] = {"Data in", "Data out", "Database changed:"};

/// A table of a few rows whose windows the input places, so that updates often land. With
/// bit 3 of `lengths` set the data-in windows are empty, and with no data-out bytes either
/// the table holds no bytes at all, as a device whose slaves have no data has.
std::unique_ptr<IoDatabase> TableFor(uint8_t rows, uint8_t stride, uint8_t lengths)
{
    auto table = std::make_unique<IoDatabase>();
    table->RowCount = 1 + rows % 24;
    for (int k = 0; k < table->RowCount; ++k)
    {
        DatabaseRow& row = table->Rows[k];
        row.Label = wxString::Format("Row %d", k);
        row.InStart = static_cast<uint16_t>(k * (stride % 16));
        row.InLength = static_cast<uint8_t>((lengths & 0x08) ? 0 : 1 + (lengths & 0x07));
        row.OutStart = static_cast<uint16_t>(row.InStart + row.InLength);
        row.OutLength = static_cast<uint8_t>((lengths >> 4) & 0x07);
    }
    return table;
}

/// One message as the device sends it: its bytes, terminator included.
struct Message
{
    std::string Bytes;
    bool Ended = true; ///< a CR, LF or NUL ends it
};

/// Characters an update list is made of: no keyword can be spelt with them ("t" is not
/// among them), though "D" and "a" can begin one.
const char UpdateAlphabet[] = "0123456789ABCDEFabcdefxX:+- ";

FUZZ_ORACLE std::string UpdateItem(FuzzInput& input)
{
    const uint8_t kind = input.Byte();
    if (kind % 4 != 3)
    {
        // A well-formed update, often for an address some window covers.
        const int address = 1 + input.Byte() % 200;
        const unsigned value = input.Byte();
        char item[32];
        std::snprintf(item, sizeof item, kind & 0x40 ? "%d:0x%x" : "%d:%X", address, value);
        return item;
    }
    std::string item;
    const size_t length = 1 + input.Byte() % 14;
    while (item.size() < length)
        item += UpdateAlphabet[input.Byte() % (sizeof UpdateAlphabet - 2)]; // no blank inside
    return item;
}

/// A message from the input. `mustBeData`: it follows one the device left unended, which
/// only a keyword can end.
FUZZ_ORACLE Message MakeMessage(FuzzInput& input, bool mustBeData)
{
    const uint8_t shape = input.Byte();
    Message message;
    for (int blank = 0; blank < (shape >> 6); ++blank)
        message.Bytes += (input.Byte() & 1) ? '\t' : ' ';
    const int kind = (shape & 0x03) == 3 && mustBeData ? 0 : shape & 0x03;
    if (kind == 3)
    {
        // Other text, such as a status answer: no keyword, always ended by a line end.
        const char* const others[] = {"Status OK", "Status: running", "Error: busy", "Get config D "};
        message.Bytes += others[input.Byte() % 4];
        message.Bytes += (shape & 0x04) ? "\r\n" : "\n";
        return message;
    }
    message.Bytes += Keywords[kind];
    const char separators[] = {' ', ':', '\t', '='};
    message.Bytes += separators[input.Byte() % 4];
    const int items = input.Byte() % 7;
    for (int i = 0; i < items; ++i)
    {
        if (i > 0)
            message.Bytes += (input.Byte() % 4 == 0) ? "  " : " ";
        message.Bytes += UpdateItem(input);
    }
    switch ((shape >> 2) % 5)
    {
    case 0: message.Bytes += "\r\n"; break;
    case 1: message.Bytes += "\r"; break;
    case 2: message.Bytes += "\n"; break;
    case 3: message.Bytes += '\0'; break;
    default: message.Ended = false; break;
    }
    return message;
}

/// The table's bytes in one state, row by row.
using TableBytes = std::vector<uint8_t>;

FUZZ_ORACLE TableBytes BytesOf(const IoDatabase& table)
{
    TableBytes bytes;
    for (int k = 0; k < table.RowCount; ++k)
    {
        const DatabaseRow& row = table.Rows[k];
        bytes.insert(bytes.end(), row.DataIn, row.DataIn + row.InLength);
        bytes.insert(bytes.end(), row.DataOut, row.DataOut + row.OutLength);
    }
    return bytes;
}

/// Decodes one message on its own, as the whole of a received text: each of its lines
/// (ended by CR, LF, its NUL or its end) read for a keyword and an update list.
FUZZ_ORACLE void DecodeOnItsOwn(IoDatabase& table, const std::string& bytes)
{
    std::string line;
    const auto decode = [&]
    {
        wxString updateList;
        if (UpdateListOf(wxString(line.data(), wxConvISO8859_1, line.size()), updateList))
            ApplyUpdateList(table, updateList);
        line.clear();
    };
    for (const char ch : bytes)
    {
        if (ch == '\r' || ch == '\n' || ch == '\0')
            decode();
        else
            line += ch;
    }
    decode();
}

/// One change as a value: the row, the direction and the row's bytes in it.
struct ChangeValue
{
    int Row;
    bool IsOut;
    std::vector<uint8_t> Bytes;

    bool operator==(const ChangeValue& other) const
    {
        return Row == other.Row && IsOut == other.IsOut && Bytes == other.Bytes;
    }
};

FUZZ_ORACLE void Append(std::vector<ChangeValue>& values, const TableChanges& changes)
{
    for (const TableChanges::Change& change : changes.Items())
        values.push_back({change.Row, change.IsOut,
                          std::vector<uint8_t>(changes.BytesOf(change), changes.BytesOf(change) + change.Length)});
}

/// The changes that take the table from one state to another, in table order.
FUZZ_ORACLE std::vector<ChangeValue> ChangesBetween(IoDatabase& table, const TableBytes& from, const TableBytes& to)
{
    const auto set = [&table](const TableBytes& bytes)
    {
        size_t at = 0;
        for (int k = 0; k < table.RowCount; ++k)
        {
            DatabaseRow& row = table.Rows[k];
            // std::copy_n: a table of no bytes has no storage, which memcpy may not be given.
            std::copy_n(bytes.data() + at, row.InLength, row.DataIn);
            at += row.InLength;
            std::copy_n(bytes.data() + at, row.OutLength, row.DataOut);
            at += row.OutLength;
        }
    };
    set(from);
    const TableSnapshot before(table);
    set(to);
    TableChanges changes;
    for (const RowChange& change : ChangedRows(table, before))
        changes.Add(table, change.Row, change.IsOut);
    std::vector<ChangeValue> values;
    Append(values, changes);
    return values;
}

/// True when `changes` are those of states[0] -> states[a] -> states[b] -> ... -> states[n]
/// for some rising a, b, ...: the one-by-one states, grouped.
FUZZ_ORACLE bool ReadsAsTheStatesInOrder(IoDatabase& scratch, const std::vector<TableBytes>& states,
                                         const std::vector<ChangeValue>& changes)
{
    const size_t n = states.size() - 1;
    std::vector<std::set<size_t>> reached(n + 1);
    reached[0].insert(0);
    for (size_t from = 0; from < n; ++from)
    {
        if (reached[from].empty())
            continue;
        for (size_t to = from + 1; to <= n; ++to)
        {
            const std::vector<ChangeValue> block = ChangesBetween(scratch, states[from], states[to]);
            for (const size_t at : reached[from])
                if (at + block.size() <= changes.size() && std::equal(block.begin(), block.end(), changes.begin() + at))
                    reached[to].insert(at + block.size());
        }
    }
    return reached[n].count(changes.size()) != 0;
}

/// Every change names a row in use, a direction it has, and as many bytes as its window,
/// and the change lines the window makes of it are well formed.
FUZZ_ORACLE void CheckChanges(const IoDatabase& table, const TableChanges& changes, bool lsbOnLeft)
{
    for (const TableChanges::Change& change : changes.Items())
    {
        FUZZ_CHECK(change.Row >= 0 && change.Row < table.RowCount);
        const DatabaseRow& row = table.Rows[change.Row];
        FUZZ_CHECK(change.Length == (change.IsOut ? row.OutLength : row.InLength));
        FUZZ_CHECK(change.Length > 0);
    }
    const std::string lines = ChangeLines(table, changes, lsbOnLeft, "14:05:33").utf8_string();
    FUZZ_CHECK(static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n')) == changes.Items().size());
}

/// A received text and how long after the one before it arrives.
struct Piece
{
    wxString Text;
    milliseconds Gap;
};

/// Cuts the stream into pieces of at least one byte. A gap longer than the hold time falls
/// only where a message ends (`boundaries`, offsets in the stream), as the device pauses.
FUZZ_ORACLE std::vector<Piece> Cut(FuzzInput& input, const std::string& stream, const std::set<size_t>& boundaries)
{
    std::vector<Piece> pieces;
    size_t at = 0;
    while (at < stream.size())
    {
        const uint8_t cut = input.Byte();
        const size_t length = std::min<size_t>(stream.size() - at, input.Empty() ? stream.size() : 1 + cut % 48);
        const bool mayPause = boundaries.count(at) != 0;
        const milliseconds gap = mayPause && (cut & 0x80) ? ReceivedTextDecoder::HoldTime + milliseconds(cut % 200)
                                                          : milliseconds(cut % 200);
        pieces.push_back({wxString(stream.data() + at, wxConvISO8859_1, length), gap});
        at += length;
    }
    return pieces;
}

/// Feeds the pieces as the poll cycle does: a line whose hold time ran out before a piece
/// arrives is released first, and after the last piece the hold time runs out. Returns the
/// changes, in order.
FUZZ_ORACLE std::vector<ChangeValue> DecodeAsReceived(IoDatabase& table, const std::vector<Piece>& pieces,
                                                      bool lsbOnLeft, const std::vector<TableBytes>* states)
{
    ReceivedTextDecoder decoder;
    Clock::time_point now{};
    std::vector<ChangeValue> all;
    size_t state = 0;
    TableChanges changes;
    const auto take = [&]
    {
        CheckChanges(table, changes, lsbOnLeft);
        Append(all, changes);
        changes.Clear();
        if (!states)
            return;
        // After every call the table is one of the one-by-one states, never going back.
        const TableBytes bytes = BytesOf(table);
        while (state < states->size() && (*states)[state] != bytes)
            ++state;
        FUZZ_CHECK(state < states->size());
    };
    for (const Piece& piece : pieces)
    {
        now += piece.Gap;
        if (decoder.HoldExpired(now))
        {
            decoder.Release(table, changes);
            take();
        }
        decoder.Receive(table, piece.Text, now, changes);
        take();
    }
    decoder.Release(table, changes);
    take();
    FUZZ_CHECK(decoder.HeldLine().empty());
    return all;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool assertsTrap = (wxSetAssertHandler(TrapOnToolkitAssert), true);
    (void)assertsTrap;

    FuzzInput input(data, size);
    const uint8_t mode = input.Byte();
    const bool lsbOnLeft = (mode & 0x02) != 0;
    const uint8_t rows = input.Byte();
    const uint8_t stride = input.Byte();
    const uint8_t lengths = input.Byte();

    if (mode & 0x01)
    {
        // Raw bytes, behind the bytes that cut them: only what the decoder promises for any
        // input.
        const uint8_t* cuts = nullptr;
        const size_t cutCount = input.Take(input.Byte() % 16, cuts);
        const uint8_t* raw = nullptr;
        const size_t rawSize = input.Take(input.Remaining(), raw);
        const std::string stream(reinterpret_cast<const char*>(raw), rawSize);
        FuzzInput cutInput(cuts, cutCount);
        auto table = TableFor(rows, stride, lengths);
        DecodeAsReceived(*table, Cut(cutInput, stream, {}), lsbOnLeft, nullptr);
        return 0;
    }

    // The device's messages, and the table after each one decoded on its own.
    auto table = TableFor(rows, stride, lengths);
    std::vector<TableBytes> states = {BytesOf(*table)};
    std::string stream;
    std::set<size_t> boundaries;
    const int count = 1 + input.Byte() % 12;
    bool lastEnded = true;
    for (int m = 0; m < count && !input.Empty(); ++m)
    {
        const Message message = MakeMessage(input, !lastEnded);
        boundaries.insert(stream.size());
        stream += message.Bytes;
        lastEnded = message.Ended;
        DecodeOnItsOwn(*table, message.Bytes);
        states.push_back(BytesOf(*table));
    }
    if (stream.empty())
        return 0;
    const std::vector<Piece> pieces = Cut(input, stream, boundaries);

    auto received = TableFor(rows, stride, lengths);
    const std::vector<ChangeValue> changes = DecodeAsReceived(*received, pieces, lsbOnLeft, &states);
    FUZZ_CHECK(BytesOf(*received) == states.back());
    FUZZ_CHECK(ReadsAsTheStatesInOrder(*table, states, changes));

    // The same stream as one text taken on its own, the end of it ending its last line.
    auto whole = TableFor(rows, stride, lengths);
    TableChanges wholeChanges;
    ReceivedTextDecoder().ReceiveToEnd(*whole, wxString(stream.data(), wxConvISO8859_1, stream.size()), wholeChanges);
    CheckChanges(*whole, wholeChanges, lsbOnLeft);
    std::vector<ChangeValue> wholeValues;
    Append(wholeValues, wholeChanges);
    FUZZ_CHECK(BytesOf(*whole) == states.back());
    FUZZ_CHECK(ReadsAsTheStatesInOrder(*table, states, wholeValues));
    return 0;
}
