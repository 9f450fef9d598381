/*
 * Maps node type codes to string literals, which the caller never frees; BuildRows skips a node
 * whose code falls to the null default.
 */
#include "database/NodeTypes.h"

const char* NodeTypeLabel(uint8_t code)
{
    switch (code)
    {
    case 2: return "IO Master";
    case 3: return "UCE Master";
    case 4: return "UCE Slave";
    case 5: return "S2 Master";
    case 6: return "S2 Slave";
    case 7: return "Genisys Master";
    case 8: return "Genisys Slave";
    case 9: return "Host Master";
    case 10: return "Host Slave";
    default: return nullptr;
    }
}
