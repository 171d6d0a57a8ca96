#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelfin
{

// The three embedded cuts of the editor's typeface, parsed once per process.
juce::Typeface::Ptr getRegularTypeface();
juce::Typeface::Ptr getMediumTypeface();
juce::Typeface::Ptr getBoldTypeface();

inline constexpr int regularWeight = 0;
inline constexpr int mediumWeight = 1;
inline constexpr int boldWeight = 2;

// Weight 1 is Medium, 2 or more Bold, anything else Regular.
juce::Font makeFont (float height, int weight);

// One line of text with `tracking` extra pixels between neighbouring
// characters, in the context's current colour or fill. Horizontal
// justification is honoured; the line is always centred vertically.
void drawTrackedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                      const juce::Font& font, float tracking, int justificationFlags);

// A caption: Medium at `height`, letter-spaced, in `colour`.
void drawSpacedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                     juce::Colour colour, float height, int justificationFlags);

// Where drawTrackedText puts the line: the left end of the first glyph's box
// and the baseline. Exposed so that placement can be checked without pixels.
juce::Point<float> getTrackedTextOrigin (const juce::String& text, juce::Rectangle<float> area,
                                         const juce::Font& font, float tracking, int justificationFlags);

} // namespace zelfin
