// Fuzz target: the simulator's line assembler, fed any bytes in pieces. It must give the
// same lines however the stream is cut, and never hold more than its bound.
//
// Input: byte 0 gives the number of cuts (0 to 15), the next that many bytes the length of
// each piece before the last (0 to 255); everything after them is the stream, which the
// pieces cover from its start, the last piece taking the rest.
#include "FuzzCheck.h"
#include "FuzzInput.h"

#include "tools/sim/LineAssembler.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
/// Feeds `pieces` one after the other and returns the lines, checking the bound throughout.
std::vector<std::string> Assemble(const uint8_t* stream, size_t size, const std::vector<size_t>& pieces)
{
    LineAssembler assembler;
    std::vector<std::string> lines;
    size_t position = 0;
    for (size_t piece : pieces)
    {
        const size_t count = std::min(piece, size - position);
        assembler.Feed(stream + position, count, lines);
        position += count;
        FUZZ_CHECK(assembler.HeldLength() <= LineAssembler::MaxLength);
    }
    assembler.Feed(stream + position, size - position, lines);
    FUZZ_CHECK(assembler.HeldLength() <= LineAssembler::MaxLength);
    for (const std::string& line : lines)
        FUZZ_CHECK(!line.empty() && line.size() <= LineAssembler::MaxLength);
    return lines;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    std::vector<size_t> pieces(input.Byte() % 16);
    for (size_t& piece : pieces)
        piece = input.Byte();
    const uint8_t* stream = nullptr;
    const size_t streamSize = input.Take(input.Remaining(), stream);

    const std::vector<std::string> whole = Assemble(stream, streamSize, {});
    FUZZ_CHECK(Assemble(stream, streamSize, pieces) == whole);
    const std::vector<size_t> bytewise(streamSize, 1);
    FUZZ_CHECK(Assemble(stream, streamSize, bytewise) == whole);
    return 0;
}
