#pragma once

#include "database/IoDatabase.h"
#include "link/DeviceConfig.h"

/// How a build from a configuration ended.
enum class BuildOutcome
{
    Built,             ///< the table holds one row per slave of every node of a known type
    NodeCountTooHigh,  ///< more than MaxNodes nodes: the table is empty
    SlaveCountTooHigh, ///< a node with more than MaxSlavesPerNode slaves: the table is empty
};

/// Rebuilds the table from a configuration: one row per slave of every node whose type is
/// known, in configuration order, labelled "<type label> <slave id>", windows copied from
/// the configuration and every data byte zero. A refused configuration leaves RowCount 0.
BuildOutcome BuildRows(const DeviceConfig& config, IoDatabase& table);

/// The log line of a refused configuration (ending in "\n"); empty for Built.
const char* BuildErrorLine(BuildOutcome outcome);
