#pragma once

#include <juce_core/juce_core.h>

// Runs the messages waiting on this process's message queue, as the message
// thread would between two audio blocks. The framework only exposes its
// dispatch loop with modal loops, which plug-in builds leave off; its Linux
// one-message step is what its own plug-in message thread calls.

namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace zelfin::test
{

inline void dispatchPendingMessages()
{
    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// Plays the message thread for a while, timers included.
inline void runMessageThreadFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    do
    {
        dispatchPendingMessages();
        juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}

} // namespace zelfin::test
