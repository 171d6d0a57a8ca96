/*
 * Records, for as long as it lives, each begin, change and end the processor reports, with the
 * parameter index, into events; editsOf builds the sequence a test expects, to be compared with
 * events through the defaulted equality.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// Records what the host hears of parameter changes, in order.
class ParameterEventLog : private juce::AudioProcessorListener
{
public:
    enum class Kind { begin, change, end };

    struct Event
    {
        Kind kind;
        int parameterIndex;
        bool operator== (const Event&) const = default;
    };

    explicit ParameterEventLog (juce::AudioProcessor& processorToWatch) : processor (processorToWatch)
    {
        processor.addListener (this);
    }

    // The processor must outlive the log, since the destructor unregisters from it.
    ~ParameterEventLog() override { processor.removeListener (this); }

    // The events of one change as a user's edit: begin, change, end.
    static std::vector<Event> editsOf (const std::vector<int>& parameterIndexes)
    {
        std::vector<Event> expected;
        for (const int index : parameterIndexes)
            expected.insert (expected.end(), { { Kind::begin, index }, { Kind::change, index }, { Kind::end, index } });
        return expected;
    }

    std::vector<Event> events;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        events.push_back ({ Kind::change, index });
    }

    // General processor changes are left out, so only parameter events reach the log.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ Kind::begin, index });
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ Kind::end, index });
    }

    juce::AudioProcessor& processor;
};
