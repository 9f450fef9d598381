#pragma once

#include <cstdint>
#include <string>

// The topic tree a recorder publishes under its prefix. Topics are built from the prefix and
// row numbers only: a device's labels go into payloads, so that no label can add a level or a
// wildcard to the tree.
//   <prefix>/status            "online" / "offline" (also the last will), retained
//   <prefix>/link              the device link, up or down, with the time, retained
//   <prefix>/config            the configuration record, retained
//   <prefix>/rows/<row>/in     a row's current bytes, retained (also .../out)
//   <prefix>/changes           every change record, in order, not retained

/// The prefix a recorder uses unless told otherwise: "quorvane/<host>_<port>", lower case.
std::string DefaultTopicPrefix(const std::string& host, uint16_t port);

/// True for a prefix that can head the tree: one or more levels of UTF-8 text, none empty,
/// no wildcard ('+', '#'), no NUL, not beginning with '$' (the broker's own topics), and
/// short enough that every topic under it fits MQTT's limit.
bool IsSafeTopicPrefix(const std::string& prefix);

namespace BrokerTopic
{
std::string Status(const std::string& prefix);
std::string Link(const std::string& prefix);
std::string Config(const std::string& prefix);
std::string Row(const std::string& prefix, int row, bool out);
std::string Changes(const std::string& prefix);
} // namespace BrokerTopic
