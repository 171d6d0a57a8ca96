#pragma once

#include "editor/EditorSettings.h"
#include "editor/ZelfinAudioProcessorEditor.h"
#include "processor/ZelfinAudioProcessor.h"
#include "support/TemporaryHome.h"

#include <vector>

// Records the areas a component is asked to repaint, as the framework passes
// them on: a visible component's repaints reach its cached image first. The
// component owns the probe; attach returns it.
class RepaintProbe : public juce::CachedComponentImage
{
public:
    static RepaintProbe& attach (juce::Component& c)
    {
        auto* probe = new RepaintProbe (c);
        c.setVisible (true);
        c.setCachedComponentImage (probe);
        probe->areas.clear();   // attaching repaints
        return *probe;
    }

    static void detach (juce::Component& c) { c.setCachedComponentImage (nullptr); }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { areas.push_back (component.getLocalBounds()); return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.push_back (area); return true; }
    void releaseResources() override {}

    bool covered (juce::Rectangle<int> area) const
    {
        juce::RectangleList<int> all;
        for (const auto& a : areas)
            all.add (a);
        return all.containsRectangle (area);
    }

    std::vector<juce::Rectangle<int>> areas;

private:
    explicit RepaintProbe (juce::Component& c) : component (c) {}
    juce::Component& component;
};

// An editor on its own processor, in a fresh HOME so the settings files
// start missing.
struct EditorOnProcessor
{
    TemporaryHome home;
    ZelfinAudioProcessor processor;
    std::unique_ptr<zelfin::ZelfinAudioProcessorEditor> editor { std::make_unique<zelfin::ZelfinAudioProcessorEditor> (processor) };

    zelfin::ZelfinContent& content() { return editor->getContent(); }

    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            editor->timerCallback();
    }

    juce::File settingsFile (const char* name) const
    {
        return zelfin::getSettingsFolder().getChildFile (name);
    }
};

inline juce::Image snapshotOf (juce::Component& c, float scale = 1.0f)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, scale);
}

// Largest difference of any channel of any pixel; -1 for images of other sizes.
inline int largestPixelDifference (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return -1;
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            largest = juce::jmax (largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                  std::abs (p.getBlue() - q.getBlue()));
        }
    return largest;
}

inline void writePng (const juce::Image& image, const juce::String& name)
{
    const juce::File folder (ZELFIN_RENDER_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}
