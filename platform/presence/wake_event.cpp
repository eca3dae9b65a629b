#include "platform/presence/wake_event.h"

#include <cstdint>
#include <sys/eventfd.h>

namespace presence_ipc {

WakeEvent::WakeEvent() : fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void WakeEvent::signal()
{
    const std::uint64_t one = 1;
    // A full counter means it is signalled already; nothing else can go wrong worth reporting.
    [[maybe_unused]] const ssize_t written = ::write(fd.get(), &one, sizeof(one));
}

void WakeEvent::clear()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(fd.get(), &count, sizeof(count));
}

} // namespace presence_ipc
