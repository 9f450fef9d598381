/*
 * Plays the device for one connection, turning received bytes into answers and, once streaming,
 * producing data messages. Receive assembles lines and hands them to Answer, which separates the
 * status request from command frames; AnswerCommand serves the configuration steps, and step D
 * switches the stream on. From then on CollectData yields what is due and NextDataDue tells when
 * to ask again. Both answers and stream use the same Area and message count, so a status answer
 * reflects the data sent so far.
 */
#include "DeviceSession.h"

#include "link/CommandFrame.h"
#include "link/ConfigCommands.h"
#include "link/Crc16.h"

namespace
{
constexpr char StatusRequest[] = "status";

/// The reply line to a configuration command: the prefix, then the record DLE-escaped.
std::string ReplyLine(const std::string& prefix, const void* record, size_t recordSize)
{
    std::vector<uint8_t> line(prefix.begin(), prefix.end());
    AppendEscaped(static_cast<const uint8_t*>(record), recordSize, line);
    return std::string(line.begin(), line.end());
}

// Reads two bytes past the command text, high byte of the CRC first, so the length must be checked
// before the call, as Answer does.
bool HasValidCrc(const std::string& message)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(message.data());
    const uint16_t crc = ComputeCrc16(bytes, CommandTextLength, 0);
    return bytes[CommandTextLength] == (crc >> 8) && bytes[CommandTextLength + 1] == (crc & 0xFF);
}

OutgoingLine TextLine(const std::string& text)
{
    return {text, false};
}

/// What --fragment-at sends before an answer: the beginning of a data message, never ended.
const char* const DataFragment = "Data out 5:1 3:8";
} // namespace

// The scenario and the configuration are kept by reference and must outlive the session; the
// behaviour is copied.
DeviceSession::DeviceSession(const Scenario& scenario, const DeviceConfig& config, const DeviceBehaviour& behaviour)
    : Device(scenario), Config(config), Behaviour(behaviour), Area(scenario.Nodes),
      Pattern(scenario.Pattern, scenario.Flips, scenario.Seed)
{
}

void DeviceSession::Receive(const uint8_t* bytes, size_t count, SimClock::time_point now,
                            std::vector<OutgoingLine>& answers)
{
    std::vector<std::string> lines;
    Input.Feed(bytes, count, lines);
    for (const std::string& line : lines)
        Answer(line, now, answers);
}

void DeviceSession::Answer(const std::string& line, SimClock::time_point now, std::vector<OutgoingLine>& answers)
{
    // The input has still been consumed, and since step D is never answered, no stream starts
    // either.
    if (Behaviour.Silent)
        return;
    // The status request is plain text without a CRC, so it is recognised before the frame checks.
    if (line == StatusRequest)
        AnswerStatus(answers);
    else if (line.size() != CommandMessageLength)
        answers.push_back(TextLine(UnknownCommandPrefix));
    else if (!HasValidCrc(line))
        answers.push_back(TextLine(std::string(DeviceErrorPrefix) + "bad CRC"));
    else
        AnswerCommand(line.substr(0, CommandTextLength), now, answers);
}

void DeviceSession::AnswerCommand(const std::string& text, SimClock::time_point now, std::vector<OutgoingLine>& answers)
{
    const std::string verb = "get config ";
    const char step = text.back();
    const bool isConfigCommand = text.compare(0, verb.size(), verb) == 0;
    const bool isNodeNumber = step >= '1' && step <= '9';
    if (!isConfigCommand || !(step == 'S' || step == '0' || step == 'E' || step == 'D' || isNodeNumber))
    {
        answers.push_back(TextLine(UnknownCommandPrefix));
        return;
    }
    // The fragment comes in addition to the answer, whichever of the cases below supplies that. It
    // is not marked as a data message and does not count as one sent.
    if (Behaviour.FragmentAt.count(step) != 0)
        answers.push_back({DataFragment, false, true});
    // An error wins over an unknown-command reply when a step is in both sets. Either one returns
    // early, so a faulted step D leaves the stream off.
    if (Behaviour.ErrorAt.count(step) != 0)
    {
        answers.push_back(TextLine(std::string(DeviceErrorPrefix) + "simulated fault at " + text));
        return;
    }
    if (Behaviour.UnknownAt.count(step) != 0)
    {
        answers.push_back(TextLine(UnknownCommandPrefix));
        return;
    }

    const std::string prefix = ConfigStepFor(step).Prefix;
    switch (step)
    {
    case 'S': answers.push_back(TextLine(prefix)); break;
    case '0': answers.push_back(TextLine(ReplyLine(prefix, &Config.Header, sizeof Config.Header))); break;
    case 'E': answers.push_back(TextLine(ReplyLine(prefix, Config.Trailer, sizeof Config.Trailer))); break;
    case 'D':
        answers.push_back(TextLine(prefix));
        // A repeated request gets the same reply but does not restart the stream, so the script
        // position and the tick times are kept.
        if (!Streaming)
        {
            // The first data follow one period later, never in the same write as the reply.
            Streaming = true;
            StreamStart = now;
            NextTick = now + std::chrono::milliseconds(Device.RateMs);
        }
        break;
    default:
    {
        // Every node number the records hold is answered, also beyond the scenario's nodes
        // (a zero record), so that a NodeCount override can be fetched in full.
        const int node = step - '1';
        // Step 1 maps to index 0. The steps go up to 9, so this bound keeps the index inside the
        // node records.
        if (node < MaxNodes)
            answers.push_back(TextLine(ReplyLine(prefix, &Config.Nodes[node], sizeof(NodeConfig))));
        else
            answers.push_back(TextLine(std::string(DeviceErrorPrefix) + "no such node"));
        break;
    }
    }
}

void DeviceSession::AnswerStatus(std::vector<OutgoingLine>& answers)
{
    size_t slaves = 0;
    for (const ScenarioNode& node : Device.Nodes)
        slaves += node.Slaves.size();
    // The count is taken before the snapshot lines below are added to it: a first status request
    // without a stream reports 0 sent, and the next one includes the first snapshot.
    answers.push_back(TextLine("Status: running, " + std::to_string(Device.Nodes.size()) + " nodes, " +
                               std::to_string(slaves) + " slaves, data messages " + (Streaming ? "on" : "off") + ", " +
                               std::to_string(DataMessagesSent) + " sent"));
    AddDataMessages(SnapshotMessages(Area), answers);
}

void DeviceSession::AddDataMessages(const std::vector<std::string>& lines, std::vector<OutgoingLine>& out)
{
    // The mark matters to OutputQueue, which applies its garbage, NUL endings and missing
    // terminators to data messages.
    for (const std::string& line : lines)
        out.push_back({line, true});
    DataMessagesSent += lines.size();
}

void DeviceSession::CollectData(SimClock::time_point now, std::vector<OutgoingLine>& lines)
{
    if (!Streaming)
        return;
    if (Device.Pattern == PatternKind::Script)
    {
        const auto& script = Device.Script;
        // Normally one call sends the lines that have come due, in script order, stopping at the
        // first that is still ahead. Flood ignores the times but sends a single line per call.
        while (NextScriptLine < script.size() &&
               (Behaviour.Flood || StreamStart + std::chrono::milliseconds(script[NextScriptLine].AtMs) <= now))
        {
            // Script lines go out as written; data messages among them also change the
            // device's data, so that a status answer shows them.
            const std::string& text = script[NextScriptLine++].Text;
            for (const ByteUpdate& update : ParseDataMessage(text))
                Area.Store(update.Address, update.Value);
            AddDataMessages({text}, lines);
            if (Behaviour.Flood)
                break;
        }
        return;
    }
    if (!Behaviour.Flood)
    {
        if (now < NextTick)
            return;
        // A tick that is late is not made up for: the next one is a whole period later.
        NextTick += std::chrono::milliseconds(Device.RateMs);
        // With a period of 100 ms and a tick due at 1000, a call at 1030 sets the next to 1100 and
        // keeps the rhythm. A call at 1250 finds 1100 already past and sets 1350, so the missed
        // ticks are dropped.
        if (NextTick <= now)
            NextTick = now + std::chrono::milliseconds(Device.RateMs);
    }
    // A tick that changes no byte adds no line.
    AddDataMessages(ChangeMessages(Area, Pattern.Step(Area)), lines);
}

std::optional<SimClock::time_point> DeviceSession::NextDataDue() const
{
    if (!Streaming)
        return std::nullopt;
    if (Device.Pattern == PatternKind::Script)
    {
        // A finished script has nothing more due, and the index below would be past its end.
        if (NextScriptLine >= Device.Script.size())
            return std::nullopt;
        return StreamStart + std::chrono::milliseconds(Device.Script[NextScriptLine].AtMs);
    }
    return NextTick;
}
