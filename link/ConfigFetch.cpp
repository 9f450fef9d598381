/*
 * Runs the whole configuration fetch as one link operation. ReadConfigRecords chooses the steps
 * and calls back into FetchStep, which builds the command, exchanges it and turns a failure into
 * message text.
 */
#include "link/ByteText.h"
#include "link/CConfigProtocol.h"
#include "link/ConfigCommands.h"
#include "link/ConfigRecords.h"
#include "link/LinkOperation.h"

bool CConfigProtocol::ReadConfig(DeviceConfig& config, wxString& message)
{
    Operation operation(*this);
    if (!operation)
    {
        message = LinkBusyText;
        return false;
    }

    // All steps share this buffer, so a record must be copied out before the next step overwrites
    // it.
    uint8_t reply[ReplyBufferSize];
    return ReadConfigRecords(config,
                             [&](char selector, const uint8_t*& line, size_t& lineLength)
                             {
                                 line = reply;
                                 return FetchStep(selector, reply, lineLength, message);
                             });
}

bool CConfigProtocol::FetchStep(char selector, uint8_t* reply, size_t& lineLength, wxString& message)
{
    const ConfigStep step = ConfigStepFor(selector);
    uint8_t command[CommandMessageLength];
    BuildCommandMessage(step.Command, command);

    // Exchange is called directly because ReadConfig already holds the operation; Transact would
    // find the link busy and return 0.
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
