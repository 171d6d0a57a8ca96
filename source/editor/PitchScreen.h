#pragma once

#include "DisplayHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

class ZelfinAudioProcessor;

namespace zelfin
{

// The pitch graph: detected and corrected pitch over time against the note
// rows. The newest row stands at the plot's right edge; the rows follow the
// voice through a smoothed centre note. It only reads: the panel's history,
// the processor's note mask, the theme.
class PitchScreen : public juce::Component
{
public:
    PitchScreen (ZelfinAudioProcessor& processor, DisplayHistory& history);

    void paint (juce::Graphics& g) override;

    // Moves centreNote towards the voice; the panel calls it once a tick.
    void updateCentre();

    // Repaints the live area when the picture would differ from the one last
    // asked for: new rows on a history that shows anything, another centre,
    // rate, note mask or theme. The panel calls it once a tick, after updateCentre.
    void repaintIfChanged();

    // The plot shows this many semitones, centreNote in the middle.
    static constexpr float visibleSemitones = 14.0f;

    // Where the plot lies within the screen's bounds.
    static juce::Rectangle<float> getPlotArea (juce::Rectangle<float> bounds);

    // The part that moves with the rows: everything but the title and the
    // legend above it. Rows, traces and dot are clipped to it; the hint lies in it.
    static juce::Rectangle<int> getLiveArea (juce::Rectangle<int> bounds);

    // The y of a note on the plot, unclamped: notes outside low..high land
    // above or below it.
    static float pitchToY (float note, juce::Rectangle<float> plot, float low, float high);

    // The curve of one ring, oldest to newest, the newest at the plot's right
    // edge and each older row `step` further left. Unvoiced entries and jumps
    // of more than 3 semitones start a new segment.
    static juce::Path buildTrace (const DisplayHistory& history, const float* ring,
                                  juce::Rectangle<float> plot, float step, float low, float high);

    // Rows per second as the screen uses it: framesPerSecond when it is a
    // usable rate, else the rate of an engine at 48 kHz.
    double getUsableFramesPerSecond() const noexcept;

    // centreNote as the screen draws it: within the MIDI range.
    float getUsableCentreNote() const noexcept;

    // True while no voiced row arrived in the last four seconds: the screen
    // then asks for a voice.
    bool showsHint() const noexcept;

    float centreNote = 57.0f;
    double framesPerSecond = 400.0;

    // Paints what lies behind the screen (the panel's card), in the screen's
    // coordinates. When set, the screen is opaque: the framework then skips
    // the panel under each repaint, and the panel fills the card's plain
    // inside more cheaply than a copy of its background.
    std::function<void (juce::Graphics&)> paintBackdrop;

private:
    ZelfinAudioProcessor& audioProcessor;
    DisplayHistory* history;

    // What a paint would show, as far as it can change between ticks.
    struct View
    {
        bool blank = true;   // nothing voiced in the history: only rows and hint
        uint32_t appendedRows = 0;
        float centre = 0.0f;
        double framesPerSecond = 0.0;
        uint16_t noteMask = 0;
        bool light = false;

        bool looksLike (const View& other) const noexcept;
    };
    std::optional<View> requestedView;

    View currentView() const;
    bool isBlank() const noexcept;

    void paintRows (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Rectangle<float> plot,
                    float low, float high, int currentNote) const;
    void paintSecondLines (juce::Graphics& g, juce::Rectangle<float> plot, float step) const;
    void paintTraces (juce::Graphics& g, juce::Rectangle<float> plot, float step, float low, float high) const;
    void paintLegend (juce::Graphics& g, juce::Rectangle<float> bounds) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchScreen)
};

} // namespace zelfin
