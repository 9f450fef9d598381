// Fuzz target: the reply scan of a command exchange, with any expected prefix, any reply
// buffer size and any bytes from the device, cut into reads anywhere. The outcome must not
// depend on where the reads were cut, must match a plain reading of the line rules, and the
// scan must never write past the reply buffer (the buffer is exactly its size, so
// AddressSanitizer sees any byte beyond it).
//
// Input: byte 0 gives the prefix length (0 to 31), then the prefix (a NUL in it becomes
// 0x01, as the prefix is NUL-ended text); a 16-bit little-endian reply size (1 to 2,048);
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

/// The line rules read plainly: de-escape, end lines at unescaped CR or LF, take the first
/// line of more than its terminator that begins with the prefix or a refusal.
FUZZ_ORACLE Outcome Expected(const std::string& prefix, size_t size, const uint8_t* stream, size_t count)
{
    std::string line;
    bool escaped = false;
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t byte = stream[i];
        if (!escaped && byte == Dle)
        {
            escaped = true;
            continue;
        }
        const bool lineEnd = !escaped && (byte == Cr || byte == Lf);
        escaped = false;
        line += static_cast<char>(byte);
        if (!lineEnd)
        {
            if (line.size() == size)
                return {0, true, std::string()};
            continue;
        }
        if (line.size() > 1)
        {
            if (line.compare(0, prefix.size(), prefix) == 0)
                return {static_cast<int>(line.size()), false, line};
            const std::string text = line.substr(0, line.size() - 1);
            if (text.rfind(DeviceErrorPrefix, 0) == 0 || text.rfind(UnknownCommandPrefix, 0) == 0)
                return {-static_cast<int>(text.size()), false, text};
        }
        line.clear();
    }
    return {};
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
        outcome.Result = assembler.Feed(stream + position, piece).Result;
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
    const size_t replySize = 1 + input.Word16() % 2048;
    std::vector<size_t> pieces(input.Byte() % 16);
    for (size_t& piece : pieces)
        piece = input.Byte();
    const uint8_t* stream = nullptr;
    const size_t streamSize = input.Take(input.Remaining(), stream);

    const Outcome expected = Expected(prefix, replySize, stream, streamSize);
    FUZZ_CHECK(Scan(prefix, replySize, stream, streamSize, {}) == expected);
    FUZZ_CHECK(Scan(prefix, replySize, stream, streamSize, pieces) == expected);
    FUZZ_CHECK(Scan(prefix, replySize, stream, streamSize, std::vector<size_t>(streamSize, 1)) == expected);
    return 0;
}
