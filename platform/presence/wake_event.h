#pragma once
// Wakes the worker out of poll(): the game thread signals it after queueing something to send, and
// Discord_Shutdown signals it to stop.
#include "platform/presence/unique_fd.h"

namespace presence_ipc {

class WakeEvent {
public:
    WakeEvent();
    // False if the kernel refused the eventfd; the worker then cannot run.
    bool valid() const { return static_cast<bool>(fd); }
    void signal();
    // Forgets earlier signals.
    void clear();
    // Readable while signalled: put it in the poll set.
    int poll_fd() const { return fd.get(); }

private:
    UniqueFd fd;
};

} // namespace presence_ipc
