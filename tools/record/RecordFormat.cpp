/*
 * Turns a FormatKind into a new writer by calling one of four factories, which are declared here
 * rather than in a header.
 */
#include "RecordFormat.h"

std::unique_ptr<RecordFormat> MakeJsonlFormat();
std::unique_ptr<RecordFormat> MakeCsvFormat();
std::unique_ptr<RecordFormat> MakeTextFormat();
std::unique_ptr<RecordFormat> MakeVcdFormat();

std::unique_ptr<RecordFormat> MakeRecordFormat(FormatKind kind)
{
    switch (kind)
    {
    case FormatKind::Csv: return MakeCsvFormat();
    case FormatKind::Text: return MakeTextFormat();
    case FormatKind::Vcd: return MakeVcdFormat();
    case FormatKind::Jsonl: break;
    }
    // Reached for Jsonl, and for a value outside the enum.
    return MakeJsonlFormat();
}
