// Fuzz target: any bytes as a recording given to quorvane-record --from. Every line must be
// read as a record or refused with a one-line reason; a change record read the quick way
// must say what the JSON says; a record written again must read back the same; and the
// conversion into every format must hold: its JSON Lines read back as records, and its
// Value Change Dump declares every signal it changes, with times that only increase and
// one value per signal at each.
//
// Input: byte 0 chooses where the recording is cut into two files; the rest is the recording.
#include "FuzzCheck.h"

#include "tools/record/RecordConversion.h"
#include "tools/recording/RecordingJson.h"
#include "tools/recording/RecordingLines.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace
{
/// Output kept in memory, in files.
class MemoryFiles : public RecordOutput
{
public:
    bool NeedsNewFile(uint64_t, WallTime) const override { return Files.empty(); }
    bool TimeIsUp(WallTime) const override { return Files.empty(); }
    std::string NextFileName(WallTime) const override { return "next"; }
    bool StartFile(WallTime, std::string&) override
    {
        Files.emplace_back();
        return true;
    }
    bool Append(const std::string& bytes, std::string&) override
    {
        FUZZ_CHECK(!Files.empty());
        Files.back() += bytes;
        return true;
    }
    bool Reopen(bool& startsEmpty, std::string&) override
    {
        startsEmpty = false;
        return true;
    }
    bool StartsFiles() const override { return true; }

    std::vector<std::string> Files;
};

/// The quick reading of a change record agrees with the JSON itself.
FUZZ_ORACLE void CheckScan(const std::string& line)
{
    RecordingRecord scanned;
    if (!ScanChangeRecord(line, scanned))
        return;
    const nlohmann::json json = nlohmann::json::parse(line, nullptr, false);
    FUZZ_CHECK(json.is_object());
    FUZZ_CHECK(json.at("type") == "change");
    FUZZ_CHECK(json.at("time") == IsoUtcText(scanned.Time));
    FUZZ_CHECK(json.at("ms") == scanned.Ms);
    FUZZ_CHECK(json.at("row") == scanned.Row);
    FUZZ_CHECK(json.at("label") == scanned.Label);
    FUZZ_CHECK(json.at("dir") == (scanned.IsOut ? "out" : "in"));
    FUZZ_CHECK(json.at("hex") == scanned.Hex);
    FUZZ_CHECK(json.at("bits") == scanned.Bits);
    FUZZ_CHECK(json.size() == 8u);
    FUZZ_CHECK(RecordLine(scanned) == line + "\n"); // the quick way reads only what is written so
}

FUZZ_ORACLE void CheckRecord(const std::string& line)
{
    RecordingRecord record;
    std::string error;
    if (!ReadRecord(line, record, error))
    {
        FUZZ_CHECK(!error.empty() && error.find_first_of("\r\n") == std::string::npos);
        return;
    }
    CheckScan(line);
    if (record.Type == RecordType::Other)
        return;
    // Written again and read back, a record is written the same.
    const std::string written = RecordLine(record);
    RecordingRecord again;
    FUZZ_CHECK(ReadRecord(written.substr(0, written.size() - 1), again, error));
    FUZZ_CHECK(RecordLine(again) == written);
}

/// A dump's structure: declarations, then times that only increase and values of declared
/// signals only, one per signal at each time.
FUZZ_ORACLE void CheckDump(const std::string& dump)
{
    std::istringstream lines(dump);
    std::set<std::string> declared;
    std::set<std::string> valued; // the signals given a value at `time`
    bool definitions = true;
    long long time = -1;
    for (std::string line; std::getline(lines, line);)
    {
        if (definitions)
        {
            if (line.rfind("$var wire 1 ", 0) == 0)
                declared.insert(line.substr(12, line.find(' ', 12) - 12));
            if (line == "$enddefinitions $end")
                definitions = false;
            continue;
        }
        if (line.empty() || line[0] == '$' || line[0] == '\t')
            continue;
        if (line[0] == '#')
        {
            const long long next = std::stoll(line.substr(1));
            FUZZ_CHECK(next > time);
            time = next;
            valued.clear();
            continue;
        }
        FUZZ_CHECK(line[0] == '0' || line[0] == '1');
        FUZZ_CHECK(declared.count(line.substr(1)) == 1);
        FUZZ_CHECK(valued.insert(line.substr(1)).second);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string recording(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::istringstream lines(recording);
    std::string line;
    bool complete = false;
    bool tooLong = false;
    while (ReadRecordingLine(lines, line, complete, tooLong))
        CheckRecord(line);

    // The recording cut into two files, converted into every format.
    const size_t cut = recording.size() * data[0] / 255;
    std::FILE* errors = std::fopen("/dev/null", "w");
    for (const FormatKind kind : {FormatKind::Jsonl, FormatKind::Csv, FormatKind::Text, FormatKind::Vcd})
    {
        std::istringstream first(recording.substr(0, cut));
        std::istringstream second(recording.substr(cut));
        const std::unique_ptr<RecordFormat> format = MakeRecordFormat(kind);
        MemoryFiles output;
        const int status = ConvertRecordingStreams({{&first, "a"}, {&second, "b"}}, *format, output, errors);
        FUZZ_CHECK(status == 0 || status == 1);
        for (const std::string& file : output.Files)
        {
            if (kind == FormatKind::Vcd)
                CheckDump(file);
            if (kind != FormatKind::Jsonl)
                continue;
            std::istringstream written(file);
            for (std::string record; std::getline(written, record);)
            {
                RecordingRecord read;
                std::string error;
                FUZZ_CHECK(ReadRecord(record, read, error));
            }
        }
    }
    std::fclose(errors);
    return 0;
}
