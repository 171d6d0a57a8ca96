#pragma once

#include "DisplayHistory.h"
#include "NoteKeyboard.h"
#include "NoteReadout.h"
#include "PitchScreen.h"
#include "ThemeButton.h"
#include "ZelfinLookAndFeel.h"
#include "engine/PitchFrame.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

class ZelfinAudioProcessor;

namespace zelfin
{

// The editor's main panel: every control and display in a fixed 1180 x 720
// design space. The editor window scales it with a transform, so it never
// lays itself out for another size.
class ZelfinContent : public juce::Component
{
public:
    struct Knob
    {
        juce::Slider slider;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
        juce::String caption;
    };

    struct Choice
    {
        juce::ComboBox box;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;
        juce::String caption;
    };

    ZelfinContent (ZelfinAudioProcessor& processor, ZelfinLookAndFeel& lookAndFeelToUse);
    ~ZelfinContent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Called by the editor window every 33 ms.
    void tick();

    // The strip card whose readouts (latency, active scale) follow the processor.
    inline static const juce::Rectangle<int> stripArea { 24, 76, 1132, 64 };

    // Paints from a cached picture of the static background; turned off only
    // to compare against a direct paint (tests, the editor benchmark). With
    // the cache the pitch screen paints the card behind it itself.
    void setCacheBackground (bool shouldCache);
    bool isBackgroundCached() const noexcept { return cacheBackground; }

private:
    ZelfinAudioProcessor& audioProcessor;
    ZelfinLookAndFeel& lookAndFeel;

public:
    // Public so that tests drive them as a user would.
    DisplayHistory history;
    PitchScreen pitchScreen;
    NoteReadout noteReadout;
    NoteKeyboard noteKeyboard;
    std::array<Knob, 7> knobs;
    Choice keyChoice;
    Choice scaleChoice;
    Choice voiceChoice;
    Choice midiModeChoice;
    Choice modeChoice;
    juce::ComboBox presetList;
    juce::TextButton previousButton { "<", "" };
    juce::TextButton nextButton { ">", "" };
    juce::TextButton allNotesButton { "ALL", "" };
    juce::TextButton resetNotesButton { "RESET", "" };
    ThemeButton themeButton;

private:
    juce::Image logo;

    // Pitch feed state, filled by the feed step of the tick.
    const PitchFrame* lastHistorySource = nullptr;
    int32_t lastReadCount = 0;
    int32_t ticksSinceVoiced = 999;
    float lastDetected = -1.0f;
    float lastOutput = -1.0f;
    float lastTarget = -1.0f;

    // Repaints a knob's caption, which lies outside the slider, when the
    // mouse enters, leaves, presses or releases the knob.
    struct CaptionRepainter : public juce::MouseListener
    {
        explicit CaptionRepainter (ZelfinContent& owner) : panel (owner) {}
        void mouseEnter (const juce::MouseEvent& e) override { panel.repaintCaptionOf (e.eventComponent); }
        void mouseExit (const juce::MouseEvent& e) override { panel.repaintCaptionOf (e.eventComponent); }
        void mouseDown (const juce::MouseEvent& e) override { panel.repaintCaptionOf (e.eventComponent); }
        void mouseUp (const juce::MouseEvent& e) override { panel.repaintCaptionOf (e.eventComponent); }
        ZelfinContent& panel;
    };
    CaptionRepainter captionRepainter { *this };

    // The theme whose palette this panel shows; another editor may switch the
    // process-wide theme, and the tick then catches up.
    bool appliedLightTheme = false;

    // The readout texts the strip shows since its last repaint.
    juce::String shownLatency, shownScale;

    bool cacheBackground = true;

    // The static part of the painting, in device pixels, for one theme and scale.
    juce::Image backgroundCache;
    bool backgroundCacheLight = false;

    void setupKnob (Knob& knob, const juce::String& parameterId, const juce::String& caption, bool bipolar);
    void setupChoice (Choice& choice, const juce::String& parameterId, const juce::String& caption,
                      const juce::StringArray& items);

    void selectPresetFromList();
    void previousPreset();
    void nextPreset();
    void enableAllNotes();
    void resetNotesToScale();
    void toggleTheme();

    // The pitch data feed, first step of every tick: copies the active
    // engine's new rows into history and returns its rows per second.
    double pullPitchRows();

    void applyPreset (int index);
    void showCurrentTheme();
    void repaintCaptionOf (juce::Component* slider);

    // Painting (ZelfinContentPainting.cpp).
    void paintStaticBackground (juce::Graphics& g);
    void paintReadouts (juce::Graphics& g);
    void paintFromCache (juce::Graphics& g);
    void paintBehindPitchScreen (juce::Graphics& g);
    void drawCard (juce::Graphics& g, juce::Rectangle<float> r, bool accent);
    void drawKnobCaption (juce::Graphics& g, Knob& knob, float height);
    static juce::Rectangle<int> captionArea (const Knob& knob);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelfinContent)
};

} // namespace zelfin
