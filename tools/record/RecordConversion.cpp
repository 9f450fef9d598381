#include "RecordConversion.h"
#include "ConversionProgress.h"
#include "RecordFile.h"
#include "RecordFormat.h"
#include "RecordOutput.h"
#include "RecordPlatform.h"
#include "RecordRun.h"

#include "RecordingJson.h"
#include "RecordingLines.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

namespace
{
/// Output is handed to the system in pieces of about this size.
constexpr size_t FlushBytes = 64 * 1024;

class Conversion
{
public:
    Conversion(RecordFormat& format, RecordOutput& output, std::FILE* errors, ConversionProgress* progress)
        : Format(format), Output(output), Errors(errors), Progress(progress)
    {
    }

    /// One file of the recording, as a stream named `name` in messages. False when the
    /// conversion cannot go on after it.
    bool ConvertStream(std::istream& input, const std::string& name)
    {
        std::string line;
        bool complete = false;
        bool tooLong = false;
        long long number = 0;
        bool first = true;
        RecordingRecord record;
        std::string error;
        while (ReadRecordingLine(input, line, complete, tooLong))
        {
            ++number;
            BytesRead += line.size() + (complete ? 1 : 0);
            if (Progress)
                Progress->Update(Records, BytesRead);
            if (line.empty() && complete)
                continue;
            const bool read = !tooLong && complete && ReadRecord(line, record, error);
            if (first)
            {
                first = false;
                if (!read || record.Type != RecordType::FileStart)
                {
                    Report(name + " is not a recording of quorvane-record: its first line is no \"recording\" record");
                    return Stop();
                }
            }
            if (!read)
            {
                Skipped(name, number,
                        tooLong     ? "longer than " + std::to_string(MaxRecordingLineLength) + " bytes"
                        : !complete ? std::string("cut off (the recording was not stopped cleanly)")
                                    : error);
                continue;
            }
            if (!Take(name, number, record))
                return Stop();
            ++Records;
        }
        if (first)
        {
            Report(name + " is not a recording of quorvane-record: it is empty");
            return Stop();
        }
        return true;
    }

    /// The end of the output: what the format still holds. Returns the exit status.
    int Finish()
    {
        if (FirstStart && !Failed)
        {
            Buffer += Format.Finish();
            Flush();
        }
        if (Progress)
            Progress->Clear();
        return Stopped || Damaged || Failed ? RecordExitRunError : RecordExitStopped;
    }

    /// A file that cannot be read: the conversion ends there.
    void Unreadable(const std::string& reason)
    {
        Report(reason);
        Stop();
    }

private:
    /// One whole record. False when the conversion cannot go on.
    bool Take(const std::string& path, long long number, const RecordingRecord& record)
    {
        switch (record.Type)
        {
        case RecordType::FileStart:
            if (record.Version > RecordingSchemaVersion)
            {
                Report(path + ":" + std::to_string(number) + ": a recording of schema version " +
                       std::to_string(record.Version) + ", newer than this program reads (" +
                       std::to_string(RecordingSchemaVersion) + ")");
                return false;
            }
            if (FirstStart)
                return true; // the next file of the same recording goes on in the output
            FirstStart = record;
            return StartOutputFile(record) && Write(record);
        case RecordType::Rotated: return true; // the next file follows in the output itself
        case RecordType::Other:
            Skipped(path, number, "a record of a type this program does not know (\"" + record.TypeName + "\")");
            return true;
        default: break;
        }
        if (Format.NeedsNewFile(record))
        {
            if (!Output.StartsFiles())
            {
                Buffer += Format.EndOfOutput(record);
                Flush();
                Report(path + ":" + std::to_string(number) + ": the device's table changed at " +
                       IsoUtcText(record.Time) + ": the " + Format.Extension() +
                       " dump on standard output ends there (with --out each table gets a file of its own)");
                return false;
            }
            if (!NextOutputFile(record))
                return false;
        }
        return Write(record);
    }

    bool StartOutputFile(const RecordingRecord& at)
    {
        std::string error;
        if (Output.StartFile(at.Time, error))
            return true;
        Report(error);
        Failed = true;
        return false;
    }

    /// Ends the output file before `record` and starts the next, with the first file's
    /// recording record as of now.
    bool NextOutputFile(const RecordingRecord& record)
    {
        RecordingRecord rotated;
        rotated.Type = RecordType::Rotated;
        rotated.Time = record.Time;
        rotated.Ms = record.Ms;
        rotated.Next = Output.NextFileName(record.Time);
        if (!Write(rotated) || !Flush() || !StartOutputFile(record))
            return false;
        RecordingRecord start = *FirstStart;
        start.Time = record.Time;
        start.Ms = record.Ms;
        start.File += ++FilesAfterFirst;
        return Write(start);
    }

    bool Write(const RecordingRecord& record)
    {
        Buffer += Format.Write(record);
        return Buffer.size() < FlushBytes || Flush();
    }

    bool Flush()
    {
        std::string error;
        if (Buffer.empty() || Output.Append(Buffer, error))
        {
            Buffer.clear();
            return true;
        }
        Report(error);
        Failed = true;
        return false;
    }

    bool Stop()
    {
        Stopped = true;
        return false;
    }

    void Skipped(const std::string& path, long long number, const std::string& why)
    {
        Damaged = true;
        Report(path + ":" + std::to_string(number) + ": " + why + "; line skipped");
    }

    void Report(const std::string& line)
    {
        if (Progress)
            Progress->Clear(); // the line starts where the status did, and is not written over
        std::fprintf(Errors, "quorvane-record: %s\n", line.c_str());
        std::fflush(Errors);
    }

    RecordFormat& Format;
    RecordOutput& Output;
    std::FILE* Errors;
    ConversionProgress* Progress; ///< null: none shown
    std::string Buffer;
    std::optional<RecordingRecord> FirstStart; ///< the recording record the output starts with
    int FilesAfterFirst = 0;
    long long Records = 0;  ///< records converted
    uint64_t BytesRead = 0; ///< of every input so far, line ends counted as one byte
    bool Damaged = false;   ///< a line was skipped
    bool Failed = false;    ///< the output could not be written
    bool Stopped = false;   ///< the recording could not be read to its end
};

/// The bytes of every file, 0 when one is no file of a known size (a pipe).
uint64_t SizeOfFiles(const std::vector<std::string>& paths)
{
    uint64_t total = 0;
    for (const std::string& path : paths)
    {
        std::error_code unknown;
        if (!std::filesystem::is_regular_file(path, unknown))
            return 0;
        const uintmax_t size = std::filesystem::file_size(path, unknown);
        if (unknown)
            return 0;
        total += size;
    }
    return total;
}

/// Progress is for an operator watching standard error on a terminal, and only where the
/// output does not go to that terminal too.
bool ShowsProgress(const RecordOptions& options, std::FILE* errors)
{
    return IsTerminal(errors) && !(options.OutFolder.empty() && IsTerminal(stdout));
}
} // namespace

int ConvertRecordingStreams(const std::vector<std::pair<std::istream*, std::string>>& inputs, RecordFormat& format,
                            RecordOutput& output, std::FILE* errors, ConversionProgress* progress)
{
    Conversion conversion(format, output, errors, progress);
    for (const auto& [input, name] : inputs)
        if (!conversion.ConvertStream(*input, name))
            break;
    return conversion.Finish();
}

int ConvertRecording(const RecordOptions& options, std::FILE* errors)
{
    const std::unique_ptr<RecordFormat> format = MakeRecordFormat(options.Format);
    std::unique_ptr<RecordOutput> output;
    if (options.OutFolder.empty())
        output = std::make_unique<StandardOutput>();
    else
        output = std::make_unique<FolderOutput>(options.OutFolder, format->Extension(), FolderRotation{},
                                                [errors](const std::string& warning)
                                                { std::fprintf(errors, "quorvane-record: %s\n", warning.c_str()); });
    std::optional<ConversionProgress> progress;
    if (ShowsProgress(options, errors))
        progress.emplace(
            SizeOfFiles(options.FromFiles), [] { return std::chrono::steady_clock::now(); },
            [errors](const std::string& text)
            {
                std::fputs(text.c_str(), errors);
                std::fflush(errors);
            });
    Conversion conversion(*format, *output, errors, progress ? &*progress : nullptr);
    std::vector<char> buffer(64 * 1024);
    for (const std::string& path : options.FromFiles)
    {
        std::ifstream file;
        file.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        file.open(path, std::ios::binary);
        if (!file)
        {
            conversion.Unreadable("cannot read " + path + ": " + SystemErrorText());
            break;
        }
        if (!conversion.ConvertStream(file, path))
            break;
    }
    return conversion.Finish();
}
