#pragma once

#include <cstdint>

/// The type label of a node type code ("UCE Slave" for 4), or nullptr for a code without
/// one (0, 1 and 11 to 255): such a node yields no rows.
const char* NodeTypeLabel(uint8_t code);
