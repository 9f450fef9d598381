// The JSON Lines form: every event, one object per line, as the recording schema writes it.
#include "RecordFormat.h"
#include "RecordingJson.h"

namespace
{
class JsonlFormat : public RecordFormat
{
public:
    const char* Extension() const override { return "jsonl"; }
    std::string Write(const RecordingRecord& record) override { return RecordLine(record); }
    size_t SizeOfLast(const RecordingRecord& rotated) const override { return RecordLine(rotated).size(); }
};
} // namespace

std::unique_ptr<RecordFormat> MakeJsonlFormat()
{
    return std::make_unique<JsonlFormat>();
}
