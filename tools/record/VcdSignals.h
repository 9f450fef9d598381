#pragma once

// The signals of a Value Change Dump of the table: their names and identifier codes.

#include "RecordingRecord.h"

#include <string>
#include <vector>

/// A label made safe for a VCD name: letters, digits and '_'; anything else becomes '_'.
std::string VcdSafeName(const std::string& label);

/// The identifier code of signal number `number`: printable ASCII from '!' to '~', the
/// lowest digit first ("!", "\"", ... "~", "!\"" ...).
void AppendVcdCode(size_t number, std::string& text);

/// The table as signals: signal 0 is the link; then every row's data-in bits, then its
/// data-out bits, each bit a one-bit wire of its own.
class VcdSignals
{
public:
    explicit VcdSignals(const std::vector<RecordedRow>& rows = {});

    /// The signal number of a row's bit (bit 0 is the least significant bit of the window's
    /// first byte, bit 8 that of its second byte ...).
    size_t SignalOf(size_t row, bool isOut, size_t bit) const { return (isOut ? OutBase : InBase)[row] + bit; }

    /// The declarations: the scope "quorvane" with the link, and in it one scope per row
    /// that has bits, "r012_UCE_Slave_3", whose wires are named "r012_in[15]" ... "r012_in[0]"
    /// and "r012_out[7]" ... "r012_out[0]" (the bit order of the monitor's bit strings:
    /// waveform viewers join such wires into one bus, r012_in[15:0]).
    std::string Declarations() const;

private:
    std::vector<RecordedRow> Rows;
    std::vector<size_t> InBase;
    std::vector<size_t> OutBase;
};
