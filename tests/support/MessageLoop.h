#pragma once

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

} // namespace zelfin::test
