#include "RecordingLines.h"
#include "RecordingSchema.h"

bool ReadRecordingLine(std::istream& input, std::string& line, bool& complete, bool& tooLong)
{
    line.clear();
    complete = false;
    tooLong = false;
    bool any = false;
    // Straight from the stream's buffer: a weekend's recording is read a byte at a time.
    std::streambuf& buffer = *input.rdbuf();
    for (int ch; (ch = buffer.sbumpc()) != std::char_traits<char>::eof();)
    {
        any = true;
        if (ch == '\n')
        {
            complete = true;
            break;
        }
        // A CR just past the limit may be the first half of the line end: it is kept until
        // the next byte says whether it was.
        if (line.size() < MaxRecordingLineLength || (ch == '\r' && line.size() == MaxRecordingLineLength))
            line += static_cast<char>(ch);
        else
            tooLong = true;
    }
    // A CR past the limit is dropped either way: it was the line end, or the line is cut at
    // the limit anyway.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return any;
}
