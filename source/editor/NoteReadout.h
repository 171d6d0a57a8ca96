#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

class ZelfinAudioProcessor;

namespace zelfin
{

// Cents as a whole number with its sign and unit: "+12 c", "-4 c", "0 c".
// Halves round to the even neighbour.
juce::String formatCents (float cents);

// What the readout shows for one set of notes. Notes that are not finite or
// lie outside the MIDI range count as no note at all.
struct ReadoutTexts
{
    bool hasNote = false;
    juce::String note;        // the target note, "--" without one
    juce::String input;       // "INPUT  A3", or "INPUT  --"
    juce::String correction;  // "CORRECTION  +110 c", or empty
    float needleCents = 0.0f; // output against target, limited to the meter's ends
};

ReadoutTexts describeNotes (float detected, float output, float target, bool voiced, float transposeSemitones);

// The meter's needle is drawn in the in-tune colour below this distance.
bool isNeedleInTune (float needleCents) noexcept;

// Fill of the input level bar: -60 dB and below is empty, 0 dB full.
float levelBarFraction (float inputLevel) noexcept;

// The part of a photo that fills a band of the given size without distortion:
// full width, starting a tenth of the way down. A photo too wide for that
// gives its full height and the middle of its width instead. Empty when
// either the photo or the band has no area.
juce::Rectangle<int> photoSourceArea (int imageWidth, int imageHeight, float bandWidth, float bandHeight) noexcept;

// The target note with the input note, the correction in cents, the tuning
// meter and the input level, over the theme's photo.
class NoteReadout : public juce::Component
{
public:
    // The photo of the light (true) or dark (false) theme.
    using PhotoLoader = std::function<juce::Image (bool light)>;

    explicit NoteReadout (ZelfinAudioProcessor& processor);
    // Tests hand in their own photos.
    NoteReadout (ZelfinAudioProcessor& processor, PhotoLoader loader);

    void paint (juce::Graphics& g) override;

    // Repaints only when the readout would show something else: an idle
    // readout costs nothing at the panel's 30 ticks a second.
    void setNotes (float detected, float output, float target, bool isVoiced);

private:
    ZelfinAudioProcessor& audioProcessor;
    juce::Image darkBackground;
    juce::Image lightBackground;
    float detectedNote = -1.0f;
    float outputNote = -1.0f;
    float targetNote = -1.0f;
    bool voiced = false;
    PhotoLoader loadPhoto;
    // Set once the photos were asked for: one that failed to decode is not
    // decoded again at the next paint.
    bool photosFetched = false;

    // Everything a paint shows besides the fixed parts.
    struct View
    {
        ReadoutTexts texts;
        bool held = false;
        float levelFraction = 0.0f;
        bool light = false;

        bool samePill (const View& other) const noexcept;
        bool sameText (const View& other) const noexcept;
        bool sameNeedle (const View& other) const noexcept;
        bool sameLevel (const View& other) const noexcept;
    };
    // The readout repaints by parts: each part remembers the view it was last
    // painted with, so a tick repaints only the parts that would change.
    struct Layout
    {
        juce::Rectangle<float> caption, pill, noteStrip, infoRow, meterCaption, meter, labels, levelCaption, bar;
        // What each part covers, halos included.
        juce::Rectangle<int> pillArea() const;
        juce::Rectangle<int> textArea() const;
        juce::Rectangle<int> needleArea() const;
        juce::Rectangle<int> levelArea() const;
    };
    static Layout layoutFor (juce::Rectangle<float> bounds);

    std::optional<View> shownPill, shownText, shownNeedle, shownLevel;

    // The photo band with its fades at the pixel scale it was drawn for.
    juce::Image bandCache;
    bool bandCacheLight = false;
    juce::Rectangle<int> bandCacheBounds;
    float bandCacheScale = 0.0f;

    View currentView() const;
    void fetchPhotos();
    void drawPhotoBand (juce::Graphics& g, bool light);
    void drawPhotoBandDirectly (juce::Graphics& g, const juce::Image& photo) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteReadout)
};

} // namespace zelfin
