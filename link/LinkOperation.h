#pragma once

#include "link/CConfigProtocol.h"

/// Marks a link operation in progress for as long as it lives. An operation that starts
/// while another is in progress (from an event dispatched during one of its waits) is not
/// entered: the caller returns at once without touching the socket.
class CConfigProtocol::Operation
{
public:
    explicit Operation(CConfigProtocol& link) : Link(link), Entered(!link.Busy)
    {
        if (Entered)
        {
            Link.Busy = true;
            Link.AbandonRequested = false;
        }
    }
    ~Operation()
    {
        if (Entered)
            Link.Busy = false;
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    explicit operator bool() const { return Entered; }

private:
    CConfigProtocol& Link;
    const bool Entered;
};
