#pragma once

#include "link/DeviceConfig.h"

#include <string>

/// A full configuration: six nodes of fifty slaves, 300 rows, each with a data-in window
/// of `windowBytes` bytes followed by a data-out window of the same size.
DeviceConfig FullTableConfig(int windowBytes);

/// A data text of at most 1,023 characters: "Data in" lines of updates to consecutive
/// addresses from 1, all with the given value.
std::string FullDataText(unsigned value);
