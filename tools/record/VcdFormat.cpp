// The signals form: a Value Change Dump (IEEE 1364) for waveform viewers such as GTKWave
// and PulseView. Every bit of every row is a one-bit wire, beside a wire for the link; time
// runs in milliseconds from the start of the file, taken from the steady offsets the records
// carry, so that a change of the system clock does not bend it.
//
// A dump declares its signals before its first value, so the declarations wait for the
// table (the first configuration); a configuration that brings another table needs a new
// file. Within one millisecond the dump shows where each bit ended up: the changes of a
// millisecond are written once it is over, those of the file's first as its initial values,
// so that every signal has one value at every time written, and the times only increase.
#include "RecordFormat.h"
#include "RecordingBytes.h"
#include "VcdSignals.h"

#include <algorithm>
#include <array>

namespace
{
class VcdFormat : public RecordFormat
{
public:
    const char* Extension() const override { return "vcd"; }

    std::string Write(const RecordingRecord& record) override
    {
        std::string text;
        switch (record.Type)
        {
        case RecordType::FileStart:
            File = record;
            HeaderWritten = false;
            StepTime = -1;
            LastTime = 0;
            break;
        case RecordType::Configuration: TakeConfiguration(record, text); break;
        case RecordType::State: TakeState(record, text); break;
        case RecordType::Change: TakeChange(record, text); break;
        case RecordType::Disconnected:
        case RecordType::ConfigFailed:
            if (Link)
            {
                text += Header();
                text += Step(record.Ms);
                Link = false;
            }
            break;
        case RecordType::Rotated:
        case RecordType::Stopped: text += EndAt(record.Ms); break;
        default: break;
        }
        return text;
    }

    std::string Finish() override { return Header() + CloseStep(); }

    bool NeedsNewFile(const RecordingRecord& record) const override
    {
        return record.Type == RecordType::Configuration && HeaderWritten && !(HaveTable && Rows == record.Rows);
    }

    std::string EndOfOutput(const RecordingRecord& record) override
    {
        return EndAt(record.Ms) + "$comment\n\tThe device's table changed here: a dump cannot declare new signals, "
                                  "so it ends here.\n$end\n";
    }

    size_t SizeOfLast(const RecordingRecord&) const override { return sizeof "#999999999999999\n" - 1; }

private:
    using Bytes = std::vector<uint8_t>;

    void TakeConfiguration(const RecordingRecord& record, std::string& text)
    {
        if (!HaveTable || Rows != record.Rows)
        {
            if (HeaderWritten)
                return; // the table of a dump cannot change (NeedsNewFile)
            Adopt(record.Rows);
        }
        if (record.Repeated)
        {
            // At the start of a file, while the link is up: the values follow (state).
            Link = true;
            return;
        }
        // A connect: the table as built, every byte zero, from now on.
        text += Header();
        text += Step(record.Ms);
        for (size_t k = 0; k < Rows.size(); ++k)
            for (int out = 0; out < 2; ++out)
            {
                std::fill(Values[out][k].begin(), Values[out][k].end(), 0);
                Touch(k, out);
            }
        Link = true;
    }

    void TakeState(const RecordingRecord& record, std::string& text)
    {
        if (!HaveTable)
            return;
        if (HeaderWritten)
            text += Step(record.Ms);
        for (size_t k = 0; k < Rows.size(); ++k)
        {
            static const Bytes none;
            const Bytes& in = k < record.Bytes.size() ? record.Bytes[k].first : none;
            const Bytes& out = k < record.Bytes.size() ? record.Bytes[k].second : none;
            Set(k, 0, in);
            Set(k, 1, out);
        }
    }

    void TakeChange(const RecordingRecord& record, std::string& text)
    {
        Bytes bytes;
        if (!HaveTable || record.Row < 0 || static_cast<size_t>(record.Row) >= Rows.size() ||
            !BytesOfHex(record.Hex, bytes))
            return; // no table to show it in
        text += Header();
        text += Step(record.Ms);
        Set(static_cast<size_t>(record.Row), record.IsOut ? 1 : 0, bytes);
    }

    void Adopt(const std::vector<RecordedRow>& rows)
    {
        HaveTable = true;
        Rows = rows;
        Signals = VcdSignals(Rows);
        for (int out = 0; out < 2; ++out)
        {
            Values[out].clear();
            for (const RecordedRow& row : Rows)
                Values[out].emplace_back(out ? row.Window.OutLength : row.Window.InLength, 0);
            Shown[out] = Values[out];
            Touched[out].assign(Rows.size(), false);
        }
        TouchedRows.clear();
    }

    /// A row's bytes in one direction, as far as its window goes.
    void Set(size_t row, int out, const Bytes& bytes)
    {
        Bytes& values = Values[out][row];
        std::copy_n(bytes.begin(), std::min(bytes.size(), values.size()), values.begin());
        Touch(row, out);
    }

    void Touch(size_t row, int out)
    {
        if (!Touched[out][row])
        {
            Touched[out][row] = true;
            TouchedRows.emplace_back(row, out);
        }
    }

    long long TimeOf(long long ms) const { return std::max(ms - File.Ms, LastTime); }

    /// The declarations, once per file, before its first value change (without a table yet:
    /// the link alone). They open time 0, whose values follow once it is over (DumpVars).
    std::string Header()
    {
        if (HeaderWritten)
            return {};
        HeaderWritten = true;
        ValuesDumped = false;
        LastTime = 0;
        StepTime = 0;
        return "$date\n\t" + IsoUtcText(File.Time) + "\n$end\n$version\n\t" + File.Program +
               "\n$end\n$comment\n\tdevice " + File.Device + ", recording started " + File.Started + ", file " +
               std::to_string(File.File) + "\n$end\n$timescale 1 ms $end\n" + Signals.Declarations() +
               "$enddefinitions $end\n";
    }

    /// Time 0 of the file: every value as its first millisecond ended. A file often starts
    /// right before a received text (a checkpoint), whose changes then share its first
    /// millisecond: they are where the bits start, not second values at time 0.
    std::string DumpVars()
    {
        std::string text = "#0\n$dumpvars\n";
        text += Link ? '1' : '0';
        AppendVcdCode(0, text);
        text += '\n';
        for (size_t k = 0; k < Rows.size(); ++k)
            for (int out = 0; out < 2; ++out)
                for (size_t bit = 0; bit < 8 * Values[out][k].size(); ++bit)
                    AppendBit(text, k, out, bit);
        text += "$end\n";
        for (int out = 0; out < 2; ++out)
        {
            Shown[out] = Values[out];
            std::fill(Touched[out].begin(), Touched[out].end(), false);
        }
        TouchedRows.clear();
        ShownLink = Link;
        ValuesDumped = true;
        StepTime = -1;
        return text;
    }

    void AppendBit(std::string& text, size_t row, int out, size_t bit) const
    {
        text += (Values[out][row][bit / 8] >> (bit % 8) & 1) ? '1' : '0';
        AppendVcdCode(Signals.SignalOf(row, out != 0, bit), text);
        text += '\n';
    }

    /// The millisecond the next changes belong to; the one before is written first. Time
    /// never runs back in a dump: a record with an earlier "ms" joins the open millisecond.
    std::string Step(long long ms)
    {
        if (StepTime >= 0 && TimeOf(ms) <= StepTime)
            return {};
        std::string text = CloseStep();
        StepTime = TimeOf(ms);
        return text;
    }

    /// The changes of the open millisecond: every bit whose value is not the one shown.
    std::string CloseStep()
    {
        if (StepTime < 0)
            return {};
        if (!ValuesDumped)
            return DumpVars();
        std::string changes;
        if (Link != ShownLink)
        {
            changes += Link ? '1' : '0';
            AppendVcdCode(0, changes);
            changes += '\n';
            ShownLink = Link;
        }
        for (const auto& [row, out] : TouchedRows)
        {
            Touched[out][row] = false;
            Bytes& shown = Shown[out][row];
            const Bytes& values = Values[out][row];
            for (size_t i = 0; i < values.size(); ++i)
            {
                const uint8_t differ = shown[i] ^ values[i];
                for (size_t bit = 0; bit < 8; ++bit)
                    if (differ >> bit & 1)
                        AppendBit(changes, row, out, 8 * i + bit);
                shown[i] = values[i];
            }
        }
        TouchedRows.clear();
        std::string text;
        if (!changes.empty())
        {
            text = "#" + std::to_string(StepTime) + "\n" + changes;
            LastTime = StepTime;
        }
        StepTime = -1;
        return text;
    }

    /// The end of the file at `ms`: what is held back, then the time, so that viewers show
    /// the signals up to it, and the last values for a millisecond at least.
    std::string EndAt(long long ms)
    {
        std::string text = Header() + CloseStep();
        LastTime = std::max(TimeOf(ms), LastTime + 1);
        return text + "#" + std::to_string(LastTime) + "\n";
    }

    // The table in force and its values.
    bool HaveTable = false;
    std::vector<RecordedRow> Rows;
    VcdSignals Signals;
    std::array<std::vector<Bytes>, 2> Values; ///< [0] data in, [1] data out, per row
    std::array<std::vector<Bytes>, 2> Shown;  ///< as the dump shows them
    bool Link = false;
    bool ShownLink = false;

    // The file being written.
    RecordingRecord File;       ///< its recording record: its start and what the header says of it
    bool HeaderWritten = false; ///< the declarations are written
    bool ValuesDumped = false;  ///< the values at time 0 are written
    long long LastTime = 0;     ///< the last time written
    long long StepTime = -1;    ///< the open millisecond, -1 when none is open
    std::array<std::vector<bool>, 2> Touched;
    std::vector<std::pair<size_t, int>> TouchedRows; ///< rows and directions changed in it
};
} // namespace

std::unique_ptr<RecordFormat> MakeVcdFormat()
{
    return std::make_unique<VcdFormat>();
}
