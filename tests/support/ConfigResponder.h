#pragma once

#include "link/DeviceConfig.h"
#include "support/FakeDevice.h"

#include <map>
#include <string>

/// One node of UCE Slaves (type 4) with two slaves: slave 1 has data in at addresses 1-2
/// and data out at 3, slave 2 data in at 4 and data out at 5 (as data messages name them).
DeviceConfig TwoUceSlavesConfig();

/// A reply line as the device sends it: the prefix, the record DLE-escaped, CR LF.
Bytes DeviceReplyLine(const std::string& prefix, const void* record = nullptr, size_t recordSize = 0);

/// Answers the configuration commands from `config` the way the device does. Each command
/// must arrive as its exact 16 frame bytes (text, CRC-16 high byte first, CR LF); anything
/// else but the status request, which gets no answer, gets an "Error: " line. `overrides`
/// maps a command text (for example "get config 3") to the exact bytes to answer its frame
/// with instead; an empty entry means the device stays silent for that command.
FakeDevice::Responder ConfigResponder(const DeviceConfig& config, std::map<std::string, Bytes> overrides = {});

/// The command texts (the 12 characters before the CRC) of the configuration commands
/// the device received, in order.
std::vector<std::string> ConfigCommandsReceived(const FakeDevice& device);
