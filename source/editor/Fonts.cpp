#include "Fonts.h"

#include <BinaryData.h>

#include <array>
#include <optional>

namespace zelfin
{
namespace
{
    juce::Typeface::Ptr loadTypeface (const char* data, int size)
    {
        return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
    }

    // One unbounded line, its baseline starting at the origin, and the width
    // of the union of its glyph boxes.
    struct ShapedLine
    {
        juce::GlyphArrangement glyphs;
        float width = 0.0f;
    };

    ShapedLine shape (const juce::Font& font, const juce::String& text)
    {
        ShapedLine line;
        line.glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        line.width = line.glyphs.getBoundingBox (0, -1, true).getWidth();
        return line;
    }

    // Shaping costs more than drawing, and the editor draws the same captions
    // at every repaint: each line is shaped once. The cache goes with the
    // framework's GUI, so none of its glyphs outlive the framework. Another
    // thread drawing at the same moment shapes its own copy rather than wait.
    class ShapedLineCache : private juce::DeletedAtShutdown
    {
    public:
        ~ShapedLineCache() override { clearSingletonInstance(); }

        ShapedLine get (const juce::String& text, const juce::Font& font)
        {
            const juce::ScopedTryLock locked (lock);
            if (! locked.isLocked())
                return shape (font, text);

            for (const auto& entry : entries)
                if (entry.has_value() && entry->text == text && entry->font == font)
                    return entry->line;

            auto& slot = entries[nextEntry];
            nextEntry = (nextEntry + 1) % entries.size();
            slot = Entry { font, text, shape (font, text) };
            return slot->line;
        }

        JUCE_DECLARE_SINGLETON_INLINE (ShapedLineCache, false)

    private:
        struct Entry
        {
            juce::Font font;
            juce::String text;
            ShapedLine line;
        };
        // Enough for every caption on screen at once; the oldest entry goes first.
        std::array<std::optional<Entry>, 64> entries;
        size_t nextEntry = 0;
        juce::CriticalSection lock;
    };

    ShapedLine shapeLine (const juce::String& text, const juce::Font& font)
    {
        return ShapedLineCache::getInstance()->get (text, font);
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
    const float totalWidth = shapeLine (text, font).width + (float) gaps * tracking;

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

    auto line = shapeLine (text, font).glyphs;
    for (int i = 0; i < line.getNumGlyphs(); ++i)
        line.getGlyph (i).moveBy (origin.x + (float) i * tracking, origin.y);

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
