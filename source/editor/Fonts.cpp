#include "Fonts.h"

#include <BinaryData.h>

namespace zelfin
{
namespace
{
    juce::Typeface::Ptr loadTypeface (const char* data, int size)
    {
        return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
    }

    // Width of the union of the glyph boxes of one unbounded line.
    float lineWidth (const juce::String& text, const juce::Font& font)
    {
        juce::GlyphArrangement line;
        line.addLineOfText (font, text, 0.0f, 0.0f);
        return line.getBoundingBox (0, -1, true).getWidth();
    }
}

juce::Typeface::Ptr getRegularTypeface()
{
    static const auto typeface = loadTypeface (BinaryData::PoppinsRegular_ttf, BinaryData::PoppinsRegular_ttfSize);
    return typeface;
}

juce::Typeface::Ptr getMediumTypeface()
{
    static const auto typeface = loadTypeface (BinaryData::PoppinsMedium_ttf, BinaryData::PoppinsMedium_ttfSize);
    return typeface;
}

juce::Typeface::Ptr getBoldTypeface()
{
    static const auto typeface = loadTypeface (BinaryData::PoppinsBold_ttf, BinaryData::PoppinsBold_ttfSize);
    return typeface;
}

juce::Font makeFont (float height, int weight)
{
    const auto typeface = weight == mediumWeight ? getMediumTypeface()
                        : weight >= boldWeight   ? getBoldTypeface()
                                                 : getRegularTypeface();
    return juce::Font (juce::FontOptions (typeface).withHeight (height));
}

juce::Point<float> getTrackedTextOrigin (const juce::String& text, juce::Rectangle<float> area,
                                         const juce::Font& font, float tracking, int justificationFlags)
{
    const int gaps = juce::jmax (text.length() - 1, 0);
    const float totalWidth = lineWidth (text, font) + (float) gaps * tracking;

    const juce::Justification justification (justificationFlags);
    float x = area.getX();
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        x = area.getX() + area.getWidth() * 0.5f - totalWidth * 0.5f;
    else if (justification.testFlags (juce::Justification::right))
        x = area.getRight() - totalWidth;

    const float baseline = area.getY() + area.getHeight() * 0.5f + (font.getAscent() - font.getDescent()) * 0.5f;
    return { x, baseline };
}

void drawTrackedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                      const juce::Font& font, float tracking, int justificationFlags)
{
    const auto origin = getTrackedTextOrigin (text, area, font, tracking, justificationFlags);

    juce::GlyphArrangement line;
    line.addLineOfText (font, text, origin.x, origin.y);
    for (int i = 1; i < line.getNumGlyphs(); ++i)
        line.getGlyph (i).moveBy ((float) i * tracking, 0.0f);

    line.draw (g);
}

void drawSpacedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                     juce::Colour colour, float height, int justificationFlags)
{
    // Letter spacing of every caption in the editor.
    constexpr float captionTracking = 2.2f;
    g.setColour (colour);
    drawTrackedText (g, text, area, makeFont (height, mediumWeight), captionTracking, justificationFlags);
}

} // namespace zelfin
