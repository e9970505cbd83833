#include <gtest/gtest.h>

#include "platform/Event.h"
#include "platform/linux/PollWait.h"

#include <sys/eventfd.h>
#include <unistd.h>

using platform::Event;

TEST(LinuxEvent, AWaitOnAnEventWhoseDescriptorIsGoneFailsInsteadOfSpinning)
{
    // What a waiter sees when another thread destroys the event under it.
    Event e(Event::Reset::manual);
    const int fd = platform::pollDescriptor(e);
    ::close(fd);
    Event* events[] = { &e };
    EXPECT_EQ(platform::waitAny(events, 1, 1000), platform::kWaitFailed);
    // Give the number back so that the event's own close hits nothing else.
    ASSERT_EQ(::eventfd(0, 0), fd);
}
