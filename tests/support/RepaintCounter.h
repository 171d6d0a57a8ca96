#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelfin::test
{

// Counts a component's repaint requests: the framework hands every repaint of
// a visible component to its cached image first. While installed, the
// component no longer paints itself.
class RepaintCounter : public juce::CachedComponentImage
{
public:
    // Installs a counter on the component (made visible) and zeroes `counter`.
    static void install (juce::Component& c, int& counter)
    {
        c.setVisible (true);
        c.setCachedComponentImage (new RepaintCounter (counter));
        counter = 0;   // installing repaints once
    }

    static void remove (juce::Component& c) { c.setCachedComponentImage (nullptr); }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { ++count; return true; }
    bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
    void releaseResources() override {}

private:
    explicit RepaintCounter (int& counter) : count (counter) {}
    int& count;
};

} // namespace zelfin::test
