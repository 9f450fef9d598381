#pragma once

#include "link/DeviceConfig.h"

#include <cstddef>
#include <cstdint>
#include <functional>

/// Carries out one step of the configuration fetch for a selector ('S', '0' for the header,
/// '1' to '6' for the nodes, 'E', 'D'): on success points `line` at the reply line and sets
/// `lineLength` to its length with its terminator; false when the step failed.
using ConfigStepReader = std::function<bool(char selector, const uint8_t*& line, size_t& lineLength)>;

/// The order of the configuration fetch and where each record goes: steps S and 0, one step
/// per node of the header's node count (at most MaxNodes), then E and D. The header, node and
/// trailer records are copied from their reply lines with CopyReplyRecord. Stops at the first
/// step that fails and returns false; the records of the steps before it stay in `config`.
/// Node records beyond the fetched ones are left as they were.
bool ReadConfigRecords(DeviceConfig& config, const ConfigStepReader& readStep);
