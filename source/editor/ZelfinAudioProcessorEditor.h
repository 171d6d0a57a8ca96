#pragma once

#include "ZelKeyToast.h"
#include "ZelfinContent.h"
#include "ZelfinLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

class ZelfinAudioProcessor;

namespace zelfin
{

// The editor window: the main panel shown scaled to the window, the key
// notice on top, the theme and size from the settings files, and the 33 ms
// timer that drives the panel.
class ZelfinAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   private juce::Timer
{
public:
    static constexpr int minimumWidth = 708, minimumHeight = 432;
    static constexpr int maximumWidth = 1888, maximumHeight = 1152;
    static constexpr int timerIntervalMs = 33;
    // About one second after the last of a series of resizes.
    static constexpr int sizeSaveDelayTicks = 30;
    static constexpr juce::uint32 backgroundArgb = 0xff030407;

    explicit ZelfinAudioProcessorEditor (ZelfinAudioProcessor& processorToShow);
    ~ZelfinAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The timer's work; public so that tests can tick by hand.
    void timerCallback() override;

    ZelfinContent& getContent() noexcept { return *content; }
    ZelKeyToast& getKeyToast() noexcept { return keyToast; }

private:
    ZelfinAudioProcessor& audioProcessor;
    ZelfinLookAndFeel lookAndFeel;
    std::unique_ptr<ZelfinContent> content;
    ZelKeyToast keyToast;
    // Shows the panel's tooltips, drawn by our look-and-feel.
    juce::TooltipWindow tooltipWindow;
    bool constructed = false;
    bool sizeDirty = false;
    int sizeSaveCountdown = 0;
    // The size that window.txt holds (or would give): a host or the standalone
    // window setting the editor to that size again is no user resize.
    juce::Rectangle<int> savedSize;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelfinAudioProcessorEditor)
};

} // namespace zelfin
