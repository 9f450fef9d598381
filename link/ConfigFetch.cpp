#include "link/ByteText.h"
#include "link/CConfigProtocol.h"
#include "link/ConfigCommands.h"
#include "link/LinkOperation.h"

#include <algorithm>

bool CConfigProtocol::ReadConfig(DeviceConfig& config, wxString& message)
{
    Operation operation(*this);
    if (!operation)
    {
        message = LinkBusyText;
        return false;
    }

    uint8_t reply[ReplyBufferSize];
    size_t lineLength = 0;

    if (!FetchStep('S', reply, lineLength, message))
        return false;

    if (!FetchStep('0', reply, lineLength, message))
        return false;
    CopyReplyRecord(reply, lineLength, &config.Header, sizeof config.Header);

    const int nodes = std::min<int>(config.Header.NodeCount, MaxNodes);
    for (int n = 1; n <= nodes; ++n)
    {
        if (!FetchStep(static_cast<char>('0' + n), reply, lineLength, message))
            return false;
        CopyReplyRecord(reply, lineLength, &config.Nodes[n - 1], sizeof(NodeConfig));
    }

    if (!FetchStep('E', reply, lineLength, message))
        return false;
    CopyReplyRecord(reply, lineLength, config.Trailer, sizeof config.Trailer);

    return FetchStep('D', reply, lineLength, message);
}

bool CConfigProtocol::FetchStep(char selector, uint8_t* reply, size_t& lineLength, wxString& message)
{
    const ConfigStep step = ConfigStepFor(selector);
    uint8_t command[CommandMessageLength];
    BuildCommandMessage(step.Command, command);

    const int16_t result =
        Exchange(command, CommandMessageLength, step.Prefix.c_str(), reply, ReplyBufferSize, ConfigAttempts);
    if (result == 0)
    {
        message = "No/Unknown response";
        return false;
    }
    if (result < 0)
    {
        message = BytesToText(reply, ReplyBufferSize);
        return false;
    }
    lineLength = static_cast<size_t>(result);
    return true;
}
