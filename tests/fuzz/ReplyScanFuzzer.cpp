// Fuzz target: the reply scan of a command exchange, with any expected prefix, any reply
// buffer size and any bytes from the device, cut into reads anywhere. The outcome must match
// a plain reading of the line rules over the same reads (where a read that begins with a
// reply start gives up the line left open before it), so in one read it is the plain
// reading of the whole stream; and the scan must never write past the reply buffer (the
// buffer is exactly its size, none at all included, so AddressSanitizer sees any byte
// beyond it).
//
// Input: byte 0 gives the prefix length (0 to 31), then the prefix (a NUL in it becomes
// 0x01, as the prefix is NUL-ended text); a 16-bit little-endian reply size (0 to 2,048);
// one byte with the number of cuts (0 to 15) and that many piece lengths; the rest is the
// stream.
#include "FuzzCheck.h"
#include "FuzzInput.h"

#include "link/CommandFrame.h"
#include "link/ReplyAssembler.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Outcome
{
    int Result = 0;
    bool Overflowed = false;
    std::string Reply; ///< the reply line, or a refusal's text

    bool operator==(const Outcome& other) const
    {
        return Result == other.Result && Overflowed == other.Overflowed && Reply == other.Reply;
    }
};

FUZZ_ORACLE bool BeginsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0 && text.size() >= start.size();
}

/// The first line of a read, de-escaped, with its terminator if it has one.
FUZZ_ORACLE std::string FirstLineOf(const uint8_t* read, size_t count)
{
    std::string line;
    bool escaped = false;
    for (size_t i = 0; i < count; ++i)
    {
        if (!escaped && read[i] == Dle)
        {
            escaped = true;
            continue;
        }
        const bool lineEnd = !escaped && (read[i] == Cr || read[i] == Lf);
        escaped = false;
        line += static_cast<char>(read[i]);
        if (lineEnd)
            break;
    }
    return line;
}

/// The line rules read plainly, read by read: de-escape, end lines at unescaped CR or LF,
/// take the first line of more than its terminator that begins with the prefix or a refusal;
/// a read of some bytes that begins (unescaped) with one of those starts gives up the line
/// left open.
FUZZ_ORACLE Outcome Expected(const std::string& prefix, size_t size, const uint8_t* stream, size_t count,
                             const std::vector<size_t>& pieces)
{
    std::string line;
    bool escaped = false;
    size_t position = 0;
    for (size_t p = 0; p <= pieces.size(); ++p)
    {
        const size_t piece = p < pieces.size() ? std::min(pieces[p], count - position) : count - position;
        const std::string first = FirstLineOf(stream + position, piece);
        if (piece > 0 && !line.empty() && !escaped &&
            (BeginsWith(first, prefix) || BeginsWith(first, DeviceErrorPrefix) ||
             BeginsWith(first, UnknownCommandPrefix)))
            line.clear();
        for (size_t i = position; i < position + piece; ++i)
        {
            const uint8_t byte = stream[i];
            if (!escaped && byte == Dle)
            {
                escaped = true;
                continue;
            }
            const bool lineEnd = !escaped && (byte == Cr || byte == Lf);
            escaped = false;
            if (line.size() == size)
                return {0, true, std::string()};
            line += static_cast<char>(byte);
            if (!lineEnd)
                continue;
            if (line.size() > 1)
            {
                if (BeginsWith(line, prefix))
                    return {static_cast<int>(line.size()), false, line};
                const std::string text = line.substr(0, line.size() - 1);
                if (BeginsWith(text, DeviceErrorPrefix) || BeginsWith(text, UnknownCommandPrefix))
                    return {-static_cast<int>(text.size()), false, text};
            }
            line.clear();
        }
        if (!line.empty() && line.size() == size)
            return {0, true, std::string()};
        position += piece;
    }
    return {};
}

int ResultOf(const ReplyAssembler::ReadOutcome& outcome)
{
    switch (outcome.Decision)
    {
    case ReplyAssembler::Verdict::Reply: return static_cast<int>(outcome.LineLength);
    case ReplyAssembler::Verdict::Refusal: return -static_cast<int>(outcome.LineLength);
    case ReplyAssembler::Verdict::Undecided: break;
    }
    return 0;
}

Outcome Scan(const std::string& prefix, size_t size, const uint8_t* stream, size_t count,
             const std::vector<size_t>& pieces)
{
    std::vector<uint8_t> reply(size);
    ReplyAssembler assembler(prefix.c_str(), prefix.size(), reply.data(), reply.size());
    Outcome outcome;
    size_t position = 0;
    for (size_t i = 0; i <= pieces.size() && outcome.Result == 0 && !assembler.Overflowed(); ++i)
    {
        const size_t piece = i < pieces.size() ? std::min(pieces[i], count - position) : count - position;
        outcome.Result = ResultOf(assembler.Feed(stream + position, piece));
        position += piece;
    }
    outcome.Overflowed = assembler.Overflowed();
    if (outcome.Result > 0)
    {
        FUZZ_CHECK(static_cast<size_t>(outcome.Result) <= size);
        outcome.Reply.assign(reinterpret_cast<const char*>(reply.data()), outcome.Result);
    }
    else if (outcome.Result < 0)
    {
        const size_t textLength = static_cast<size_t>(-outcome.Result);
        FUZZ_CHECK(textLength < size && reply[textLength] == 0);
        outcome.Reply.assign(reinterpret_cast<const char*>(reply.data()), textLength);
    }
    return outcome;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    std::string prefix(input.Byte() % 32, '\0');
    for (char& ch : prefix)
        ch = static_cast<char>(std::max<uint8_t>(input.Byte(), 1));
    const size_t replySize = input.Word16() % 2049;
    std::vector<size_t> pieces(input.Byte() % 16);
    for (size_t& piece : pieces)
        piece = input.Byte();
    const uint8_t* stream = nullptr;
    const size_t streamSize = input.Take(input.Remaining(), stream);

    const std::vector<size_t> bytewise(streamSize, 1);
    for (const std::vector<size_t>& reads : {std::vector<size_t>(), pieces, bytewise})
        FUZZ_CHECK(Scan(prefix, replySize, stream, streamSize, reads) ==
                   Expected(prefix, replySize, stream, streamSize, reads));
    return 0;
}
