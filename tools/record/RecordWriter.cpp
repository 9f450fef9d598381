/*
 * Turns events into text and spreads it over the output's files. Record updates the remembered
 * link state, calls the readers and adds the text to Pending; Flush hands Pending to the output.
 * Checkpoint and MakeRoomFor start the next file through BeginFile, which closes the old one with
 * a record naming its successor and opens the new one with the remembered configuration and table.
 * Once writing has failed, Record, Checkpoint and Flush do nothing more.
 */
#include "RecordWriter.h"
#include "RecordText.h"

RecordWriter::RecordWriter(RecordFormat& format, RecordOutput& output, const RecordingInfo& info, RecordStamp start)
    : Format(format), Output(output), Info(info), StartStamp(start)
{
    // Room a full file keeps for the record that names the next one: as long as it can be.
    RecordEvent rotated = EventAt(RecordKind::Rotated, start);
    rotated.OffsetMs = 999999999999999;
    rotated.NextFile = "quorvane-20261216T091815.123Z-999.jsonl";
    // Checkpoint adds this to the waiting bytes, so the size test already counts the closing
    // record.
    RotatedReserve = Format.SizeOfLast(RecordOf(rotated));
}

RecordEvent RecordWriter::EventAt(RecordKind kind, const RecordStamp& now) const
{
    RecordEvent event;
    event.Kind = kind;
    event.Stamp = now;
    event.OffsetMs = std::chrono::duration_cast<std::chrono::milliseconds>(now.Steady - StartStamp.Steady).count();
    return event;
}

bool RecordWriter::Start()
{
    BeginFile(StartStamp);
    return Flush();
}

void RecordWriter::Record(RecordEvent event)
{
    if (Failed())
        return;
    event.OffsetMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(event.Stamp.Steady - StartStamp.Steady).count();
    const RecordingRecord record = RecordOf(event);
    // Done before the state below is updated: for a configuration after a disconnect, LinkUp is
    // still false, so the new file does not repeat the configuration this record is about to
    // bring.
    if (Format.NeedsNewFile(record) && !MakeRoomFor(record, event.Stamp))
        return;
    switch (event.Kind)
    {
    case RecordKind::Configuration:
        LinkUp = true;
        // Pointers, not copies: the session's objects must outlive their use here, and a later
        // file start shows the table as it is then.
        Config = event.Config;
        Table = event.Table;
        Labels = event.Labels;
        BuildError = event.BuildError;
        break;
    case RecordKind::ConfigFailed:
    case RecordKind::Disconnected: LinkUp = false; break;
    case RecordKind::Change:
        // One reading can bring more changes than the count has left; the surplus reaches neither
        // the readers nor the file.
        if (CountReached())
            return;
        ++ChangeCount;
        break;
    default: break;
    }
    for (const EventReader& reader : Readers)
        reader(event, record, ChangeCount);
    const std::string text = Format.Write(record);
    if (text.empty())
        return;
    Pending += text;
    ++RecordsInFile;
}

bool RecordWriter::MakeRoomFor(const RecordingRecord& record, const RecordStamp& now)
{
    if (Output.StartsFiles())
    {
        BeginFile(now);
        return !Failed();
    }
    Pending += Format.EndOfOutput(record);
    // If the flush itself fails, its own error text is kept instead of this one.
    if (Flush())
        Error = "the device's table changed at " + IsoUtcText(record.Time) + ": the " + Format.Extension() +
                " dump on standard output ends there (with --out each table gets a file of its own)";
    return false;
}

void RecordWriter::Checkpoint(const RecordStamp& now)
{
    if (Failed() || !Output.NeedsNewFile(Pending.size() + RotatedReserve, now.Wall))
        return;
    // Size ends a file only once it holds a record of its own beyond what it starts with:
    // what every file starts with may be larger than the limit, and must not make file after
    // file. Its time ends it anyway.
    if (RecordsInFile == 0 && !Output.TimeIsUp(now.Wall))
        return;
    // Every name that would sort after the current file's is taken within this millisecond
    // (a very small size limit): the file goes on until the next.
    if (Output.NextFileName(now.Wall).empty())
        return;
    BeginFile(now);
}

void RecordWriter::BeginFile(const RecordStamp& now)
{
    // The first file has no predecessor to close. For later ones the closing record must be
    // flushed before StartFile, or it would land in the new file.
    if (FileNumber > 0)
    {
        RecordEvent rotated = EventAt(RecordKind::Rotated, now);
        rotated.NextFile = Output.NextFileName(now.Wall);
        Pending += Format.Format(rotated);
        if (!Flush())
            return;
    }
    if (!Output.StartFile(now.Wall, Error))
        return;
    ++FileNumber;
    WriteFileStart(now);
}

void RecordWriter::WriteFileStart(const RecordStamp& now)
{
    RecordEvent start = EventAt(RecordKind::FileStart, now);
    start.Device = Info.Device;
    start.Raw = Info.Raw;
    start.FileNumber = FileNumber;
    start.StartedAt = IsoUtcText(StartStamp.Wall);
    Pending += Format.Format(start);
    // With the link down the remembered table is not repeated; the next configuration record
    // brings a new one.
    if (LinkUp && Config && Table)
    {
        RecordEvent configuration = EventAt(RecordKind::Configuration, now);
        configuration.Device = Info.Device;
        configuration.Config = Config;
        configuration.Table = Table;
        configuration.Labels = Labels;
        configuration.BuildError = BuildError;
        configuration.Repeated = true;
        Pending += Format.Format(configuration);
        RecordEvent state = EventAt(RecordKind::State, now);
        state.Table = Table;
        if (HeldLine)
            state.HeldLine = ReceivedBytes(*HeldLine);
        Pending += Format.Format(state);
    }
    // The start records do not count, so Checkpoint can tell a file that holds nothing else.
    RecordsInFile = 0;
}

bool RecordWriter::Flush()
{
    if (Failed())
        return false;
    if (Pending.empty())
        return true;
    if (!Output.Append(Pending, Error))
        return false;
    Pending.clear();
    return true;
}

bool RecordWriter::Reopen(const RecordStamp& now)
{
    // Waiting records belong to the file open until now, so they go out first.
    if (!Flush())
        return false;
    bool startsEmpty = false;
    if (!Output.Reopen(startsEmpty, Error))
        return false;
    if (startsEmpty)
    {
        ++FileNumber;
        WriteFileStart(now);
    }
    return Flush();
}
