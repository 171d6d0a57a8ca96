/*
 * Draws one octave as seven white and five black keys and lets a click switch a pitch class on or
 * off in the processor's note mask, where bit n of the mask stands for pitch class n. keyBounds is
 * the single source of key shapes: paint draws from it and keyAt hit-tests against it, both taking
 * black keys after or before the white ones so that black keys lie on top. hoverKey changes only
 * on mouse events. repaintIfChanged compares the current note, the note mask and the held mask
 * with the last set it asked to show.
 */
#include "NoteKeyboard.h"

#include "Fonts.h"
#include "Theme.h"
#include "processor/ParameterLayout.h"
#include "processor/ZelfinAudioProcessor.h"

#include <array>

namespace zelfin
{
namespace
{
    // Pitch classes in left-to-right order; a key's position in its table is its slot for layout.
    constexpr std::array<int, 7> whiteKeyPitchClasses { 0, 2, 4, 5, 7, 9, 11 };
    constexpr std::array<int, 5> blackKeyPitchClasses { 1, 3, 6, 8, 10 };
    // For each black key, the index of the white key that it follows.
    constexpr std::array<int, 5> blackKeyLeftWhite { 0, 1, 3, 4, 5 };

    // Geometry, in keyboard pixels or fractions of a white key's width (w) and
    // the keyboard's height.
    constexpr float whiteKeyGap = 4.0f;
    // A black key is 60% of a white key's width and is centred on the border between two white
    // keys.
    constexpr float blackKeyWidthOfWhite = 0.6f;
    constexpr float blackKeyHeightFraction = 0.58f;
    constexpr float keyCorner = 7.0f;
    constexpr float glowSpread = 4.0f, glowCorner = 10.0f;
    // Key names sit in the bottom 26 px of each key; the OFF label takes the 14 px above, from 42
    // to 28 px above the bottom.
    constexpr float nameStripHeight = 26.0f;
    constexpr float offLabelBottom = 42.0f, offLabelHeight = 14.0f;
    // The held dot is centred 12 px below the key's top, with a larger translucent halo behind it.
    constexpr float heldDotTop = 12.0f, heldHaloSize = 14.0f, heldDotSize = 7.0f;

    // Fixed colours: never mapped by the theme.
    const juce::Colour violet { accentVioletArgb };
    const juce::Colour cyan { accentCyanArgb };

    // Gradient ends of a key body, top then bottom, chosen by key colour and on/off state.
    struct KeyBody { juce::uint32 top, bottom; };
    constexpr KeyBody blackOnBody  { 0xff6d3fb8, 0xff2a1550 };
    constexpr KeyBody blackOffBody { 0xff1a1f29, 0xff07090d };
    constexpr KeyBody whiteOnBody  { 0xfff4f8ff, 0xffc7d6ec };
    constexpr KeyBody whiteOffBody { 0xff2a323f, 0xff151b24 };

    constexpr juce::uint32 offOutline = 0xff3a4556;
    constexpr juce::uint32 blackOnName = 0xffffffff, whiteOnName = 0xff1b2333, offName = 0xff5d6b80;
    constexpr juce::uint32 offLabel = 0xff4a5567;

    // Callers pass pitch classes 0 to 11, which fit the 16-bit mask.
    bool hasBit (uint16_t mask, int bit) noexcept
    {
        return ((mask >> bit) & 1u) != 0;
    }

    // Linear search over a small table; the auto parameter makes this a template that serves both
    // the 7- and 5-entry arrays.
    int indexIn (const auto& table, int pitchClass) noexcept
    {
        for (size_t i = 0; i < table.size(); ++i)
            if (table[i] == pitchClass)
                return static_cast<int> (i);
        return -1;
    }
}

NoteKeyboard::NoteKeyboard (ZelfinAudioProcessor& processor)
    : audioProcessor (processor)
{
}

bool NoteKeyboard::isBlackKey (int pitchClass) noexcept
{
    return indexIn (blackKeyPitchClasses, pitchClass) >= 0;
}

juce::Rectangle<float> NoteKeyboard::keyBounds (int pitchClass) const noexcept
{
    // w is the width of one of the seven white slots. With a width of 700, w is 100.
    const float w = (float) getWidth() / (float) whiteKeyPitchClasses.size();
    const float h = (float) getHeight();

    if (const int j = indexIn (blackKeyPitchClasses, pitchClass); j >= 0)
    {
        // The black key straddles the right edge of the white key it follows. For pitch class 1, j
        // = 0, the border is at 100, so the key spans x 70 to 130 and covers 58% of the height.
        const float border = (float) (blackKeyLeftWhite[(size_t) j] + 1) * w;
        return { border - 0.5f * blackKeyWidthOfWhite * w, 0.0f, blackKeyWidthOfWhite * w, blackKeyHeightFraction * h };
    }

    if (const int k = indexIn (whiteKeyPitchClasses, pitchClass); k >= 0)
        return { (float) k * w + 0.5f * whiteKeyGap, 0.0f, w - whiteKeyGap, h };

    // A value that is no pitch class gets an empty rectangle, which no point can lie inside.
    return {};
}

int NoteKeyboard::keyAt (juce::Point<float> p) const noexcept
{
    // Half-open on the right and at the bottom, so neighbours never share a point.
    const auto contains = [p] (juce::Rectangle<float> r)
    {
        return p.x >= r.getX() && p.y >= r.getY() && p.x < r.getRight() && p.y < r.getBottom();
    };

    // With w = 100, the point (75, 10) lies in both C and C#; trying black keys first returns 1.
    // At x = 99 below the black keys, the point falls in a gap, and the result is -1.
    for (const int pc : blackKeyPitchClasses)
        if (contains (keyBounds (pc)))
            return pc;

    for (const int pc : whiteKeyPitchClasses)
        if (contains (keyBounds (pc)))
            return pc;

    return -1;
}

void NoteKeyboard::mouseMove (const juce::MouseEvent& e)
{
    const int key = keyAt (e.position);
    // Moving within one key, or within gaps, causes no repaint.
    if (key == hoverKey)
        return;

    hoverKey = key;
    repaint();
}

void NoteKeyboard::mouseExit (const juce::MouseEvent&)
{
    hoverKey = -1;
    repaint();
}

void NoteKeyboard::mouseDown (const juce::MouseEvent& e)
{
    const int key = keyAt (e.position);
    if (key < 0)
        return;

    const bool on = hasBit (audioProcessor.getNoteMask(), key);
    // Flips the bit for that key in the processor; the immediate repaint shows the change without
    // waiting for the panel's tick.
    audioProcessor.setNoteEnabled (key, ! on);
    repaint();
}

void NoteKeyboard::repaintIfChanged()
{
    // Snapshot of everything paint reads from outside the component; hover is left out because the
    // mouse handlers repaint for it.
    const Shown now { currentPitchClass, audioProcessor.getNoteMask(), audioProcessor.heldPitchClassMask.load() };
    // requested starts empty, so the first call always repaints.
    if (requested == now)
        return;

    requested = now;
    repaint();
}

void NoteKeyboard::paint (juce::Graphics& g)
{
    const uint16_t noteMask = audioProcessor.getNoteMask();
    const uint16_t heldMask = audioProcessor.heldPitchClassMask.load();

    // White keys first so that the black keys, drawn after them, overlap them.
    for (const int pc : whiteKeyPitchClasses)
        drawKey (g, pc, noteMask, heldMask);
    for (const int pc : blackKeyPitchClasses)
        drawKey (g, pc, noteMask, heldMask);
}

void NoteKeyboard::drawKey (juce::Graphics& g, int pc, uint16_t noteMask, uint16_t heldMask) const
{
    const auto r = keyBounds (pc);
    const bool on = hasBit (noteMask, pc);
    const bool black = isBlackKey (pc);
    const bool current = pc == currentPitchClass;

    // The glow extends 4 px beyond the key and is drawn first, so the body covers all of it except
    // the fringe.
    if (current)
    {
        g.setColour (violet.withAlpha (0.35f));
        g.fillRoundedRectangle (r.expanded (glowSpread), glowCorner);
    }

    const auto body = black ? (on ? blackOnBody : blackOffBody) : (on ? whiteOnBody : whiteOffBody);
    g.setGradientFill (juce::ColourGradient (juce::Colour (body.top), 0.0f, r.getY(),
                                             juce::Colour (body.bottom), 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle (r, keyCorner);

    juce::Colour outline { offOutline };
    float thickness = 1.0f;
    // Outline priority: the current note wins over hover, and hover wins over the on state; an off
    // key keeps the thin default outline.
    if (current)
    {
        outline = violet;
        thickness = 2.2f;
    }
    else if (pc == hoverKey)
    {
        outline = cyan;
        thickness = 1.6f;
    }
    else if (on)
    {
        outline = black ? violet.withAlpha (0.8f) : cyan.withAlpha (0.55f);
    }
    g.setColour (outline);
    // The stroke is inset half a pixel so a 1 px line lands inside the key. jmax keeps the size
    // from going negative for keys under 1 px.
    g.drawRoundedRectangle ({ r.getX() + 0.5f, r.getY() + 0.5f,
                              juce::jmax (0.0f, r.getWidth() - 1.0f), juce::jmax (0.0f, r.getHeight() - 1.0f) },
                            keyCorner, thickness);

    g.setColour (juce::Colour (on ? (black ? blackOnName : whiteOnName) : offName));
    g.setFont (makeFont (black ? 10.5f : 12.5f, boldWeight));
    // getKeyNames is indexed by pitch class; the text is centred in the bottom strip.
    g.drawText (getKeyNames()[pc], juce::Rectangle<float> (r.getX(), r.getBottom() - nameStripHeight, r.getWidth(), nameStripHeight),
                juce::Justification::centred, false);

    if (! on)
    {
        g.setColour (juce::Colour (offLabel));
        g.setFont (makeFont (9.0f, mediumWeight));
        g.drawText ("OFF", juce::Rectangle<float> (r.getX(), r.getBottom() - offLabelBottom, r.getWidth(), offLabelHeight),
                    juce::Justification::centred, false);
    }

    // Held notes come from the processor's held mask, independent of whether the note is enabled.
    if (hasBit (heldMask, pc))
    {
        const juce::Point<float> centre { r.getCentreX(), r.getY() + heldDotTop };
        g.setColour (cyan.withAlpha (0.4f));
        g.fillEllipse (juce::Rectangle<float> (heldHaloSize, heldHaloSize).withCentre (centre));
        g.setColour (cyan);
        g.fillEllipse (juce::Rectangle<float> (heldDotSize, heldDotSize).withCentre (centre));
    }
}

} // namespace zelfin
