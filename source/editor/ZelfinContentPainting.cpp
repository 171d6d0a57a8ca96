/*
 * Paints the editor panel in two layers: a static background and live readouts drawn over it. The
 * background is either drawn straight onto the context or copied from an image kept at device
 * resolution, which is rebuilt only when its pixel size or the theme flag changes.
 * paintBehindPitchScreen repaints the panel behind the pitch screen child by calling paint with a
 * translated context. Fixed rectangles and text positions are in the panel's design coordinates.
 */
#include "ZelfinContent.h"

#include "EditorSettings.h"
#include "Fonts.h"
#include "PanelReadouts.h"
#include "Theme.h"
#include "processor/ZelfinAudioProcessor.h"

namespace zelfin
{
namespace
{
    using juce::Colour;
    using juce::Rectangle;

    constexpr int leftAligned = juce::Justification::centredLeft;

    // Colours below are written as the parameter's darkArgb values and pass through mapThemeColour
    // at draw time; code that must stay dark uses Colour directly instead.
    Colour mapped (juce::uint32 darkArgb) noexcept
    {
        return mapThemeColour (Colour (darkArgb));
    }

    constexpr juce::uint32 captionGreyArgb = 0xff8794a7;
    constexpr juce::uint32 readoutArgb = 0xffdfe7f4;
    constexpr juce::uint32 cardBorderArgb = 0xff1f2a3a;
    constexpr juce::uint32 knobCaptionArgb = 0xff93a4bf;

    // The pitch screen's card: its plain inside, filled in one colour.
    constexpr juce::uint32 accentCardArgb = 0xff04060a;

    constexpr float captionHeight = 9.5f;
    constexpr float readoutFontHeight = 15.0f;
    constexpr float customScaleFontHeight = 13.0f;

    // The value areas sit under their captions at the same x and width: LATENCY at 902 (80 wide),
    // ACTIVE SCALE at 988 (160 wide).
    const Rectangle<float> latencyValueArea { 902.0f, 106.0f, 80.0f, 24.0f };
    const Rectangle<float> scaleValueArea { 988.0f, 106.0f, 160.0f, 24.0f };
    const Rectangle<float> keyboardCard { 24.0f, 456.0f, 828.0f, 92.0f };
    const Rectangle<float> knobCard { 24.0f, 560.0f, 1132.0f, 148.0f };

    // The grid's pitch in design pixels; the header takes the first 64 rows.
    constexpr int gridStep = 54;
    constexpr int headerHeight = 64;
}

void ZelfinContent::paint (juce::Graphics& g)
{
    // Either path ends with the same background pixels; only the cost differs.
    if (cacheBackground)
        paintFromCache (g);
    else
        paintStaticBackground (g);

    // Readouts are drawn after the background on every paint, so they never enter the cache and
    // can change without a rebuild.
    paintReadouts (g);
}

void ZelfinContent::paintFromCache (juce::Graphics& g)
{
    // Rendered in device pixels, so drawing it back is a plain copy, and
    // rebuilt only when the theme or the scale changes.
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Width rounds but height rounds up. For example, a height of 101 at scale 1.5 gives ceil
    // (151.5) = 152 rows, so the bottom half-pixel is covered.
    const int width = juce::roundToInt ((float) getWidth() * scale);
    const int height = (int) std::ceil ((float) getHeight() * scale);
    // Read once so that the rebuild test and the stored flag agree even if the theme flips
    // mid-paint.
    const bool light = lightTheme.load();

    if (! backgroundCache.isValid() || backgroundCache.getWidth() != width
        || backgroundCache.getHeight() != height || backgroundCacheLight != light)
    {
        // jmax keeps the image non-empty at zero size. The image is not cleared because
        // paintStaticBackground's fillAll covers every pixel.
        backgroundCache = juce::Image (juce::Image::RGB, juce::jmax (width, 1), juce::jmax (height, 1), false);
        juce::Graphics cacheGraphics (backgroundCache);
        // Maps design coordinates onto the device-sized image, so the same drawing code fills it.
        cacheGraphics.addTransform (juce::AffineTransform::scale ((float) width / (float) getWidth()));
        paintStaticBackground (cacheGraphics);
        backgroundCacheLight = light;
    }

    // The inverse scale, combined with the context's own physical scale, puts one cache pixel on
    // one device pixel.
    g.drawImageTransformed (backgroundCache,
                            juce::AffineTransform::scale ((float) getWidth() / (float) backgroundCache.getWidth()));
}

void ZelfinContent::paintBehindPitchScreen (juce::Graphics& g)
{
    // Inside its border and its rounded corners the card is one colour. At
    // one device pixel per panel pixel that inside is filled exactly, which
    // costs less than copying it from the cache; at other scales its edges
    // fall between pixels, so all of it is copied.
    const auto screen = pitchScreen.getLocalBounds();
    // Shrinking by 13 vertically keeps the inside clear of the 12-pixel rounded corners. Shrinking
    // by 2 horizontally clears the 1.2-pixel border line.
    const auto inside = screen.reduced (2, 13);
    const bool fillInside = juce::exactlyEqual (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
    {
        // Scoped so that the clip exclusion and the translation are gone before the fill below.
        const juce::Graphics::ScopedSaveState state (g);
        if (fillInside)
            g.excludeClipRegion (inside);
        // When the excluded inside covers the whole clip, the panel is not repainted at all.
        if (! g.isClipEmpty())
        {
            // Shifts panel coordinates into the pitch screen's local space, so the full paint,
            // including readouts, lands clipped to the screen.
            g.addTransform (juce::AffineTransform::translation ((float) -pitchScreen.getX(), (float) -pitchScreen.getY()));
            paint (g);
        }
    }
    if (fillInside)
    {
        // The same colour drawCard uses for the accent card's inside, so the fill matches the
        // cached pixels.
        g.setColour (mapped (accentCardArgb));
        g.fillRect (inside);
    }
}

void ZelfinContent::paintStaticBackground (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const bool light = lightTheme.load();
    const auto cyan = getAccentCyan();
    const auto violet = getAccentViolet();

    g.setGradientFill ({ mapped (0xff070910), 0.0f, 0.0f, mapped (0xff030407), 0.0f, b.getBottom(), false });
    g.fillAll();

    // Both glows are radial. The cyan glow is centred at (170, 170) and fades out by x = 700; the
    // violet glow is centred at (1020, 640) and fades out by y = 40. Their alphas differ between
    // themes.
    g.setGradientFill ({ cyan.withAlpha (light ? 0.06f : 0.1f), 170.0f, 170.0f,
                         cyan.withAlpha (0.0f), 700.0f, 170.0f, true });
    g.fillRect (b);
    g.setGradientFill ({ violet.withAlpha (light ? 0.08f : 0.15f), 1020.0f, 640.0f,
                         violet.withAlpha (0.0f), 1020.0f, 40.0f, true });
    g.fillRect (b);

    // One-pixel lines every 54 pixels below the header: columns at x = 0, 54, 108, and so on, and
    // rows at y = 64, 118, and so on.
    g.setColour (mapped (0xff7888ff).withAlpha (light ? 0.05f : 0.035f));
    for (int x = 0; x < designWidth; x += gridStep)
        g.fillRect ((float) x, (float) headerHeight, 1.0f, (float) (designHeight - headerHeight));
    for (int y = headerHeight; y < designHeight; y += gridStep)
        g.fillRect (0.0f, (float) y, (float) designWidth, 1.0f);

    {
        // The header is drawn inside this scope, and its accents are fetched again after the scope
        // starts, so they take its dark variants.
        const KeepDarkScope keepDark (true);
        const auto darkCyan = getAccentCyan();
        const auto darkViolet = getAccentViolet();

        g.setColour (Colour (0xff06080d));
        g.fillRect (0, 0, designWidth, headerHeight);

        g.setGradientFill ({ darkCyan, 0.0f, 0.0f, darkViolet, (float) designWidth, 0.0f, false });
        // A two-pixel rule on the header's last rows, 62 and 63.
        g.fillRect (0.0f, 62.0f, (float) designWidth, 2.0f);

        const Rectangle<float> t { 26.0f, 10.0f, 200.0f, 40.0f };
        g.setFont (makeFont (31.0f, boldWeight));
        g.setColour (darkViolet.withAlpha (0.25f));
        constexpr float halo = 1.5f;
        // The title is drawn four times in faint violet, offset 1.5 pixels left, right, up and
        // down, to form a halo before the gradient text goes on top.
        for (const auto offset : { juce::Point<float> (-halo, 0.0f), { halo, 0.0f }, { 0.0f, -halo }, { 0.0f, halo } })
            g.drawText ("ZEL-FIN", t + offset, juce::Justification::centredLeft, false);
        g.setGradientFill ({ darkCyan, t.getX(), 0.0f, darkViolet, t.getX() + 165.0f, 0.0f, false });
        g.drawText ("ZEL-FIN", t, juce::Justification::centredLeft, false);

        drawSpacedText (g, "PRO", { 172.0f, 14.0f, 120.0f, 18.0f }, Colour (0xffe8edf7), 12.5f, leftAligned);
        drawSpacedText (g, "VOCAL TUNER", { 172.0f, 32.0f, 160.0f, 16.0f }, Colour (captionGreyArgb), 9.0f, leftAligned);
        drawSpacedText (g, "PRESET", { 360.0f, 24.0f, 70.0f, 16.0f }, Colour (captionGreyArgb), captionHeight, leftAligned);

        if (logo.isValid())
        {
            constexpr float logoHeight = 40.0f;
            // Keeps the logo's aspect ratio at 40 pixels high, with its right edge at 1156. A 200
            // × 80 image gives w = 100, drawn from x = 1056.
            const float w = (float) logo.getWidth() * logoHeight / (float) logo.getHeight();
            g.drawImage (logo, { 1156.0f - w, 12.0f, w, logoHeight }, juce::RectanglePlacement::centred);
        }
    }

    drawCard (g, stripArea.toFloat(), false);

    // Each caption follows its box's x and width, so moving a box moves its caption.
    for (const auto* choice : { &keyChoice, &scaleChoice, &voiceChoice, &midiModeChoice, &modeChoice })
    {
        const auto box = choice->box.getBounds().toFloat();
        drawSpacedText (g, choice->caption, { box.getX(), 84.0f, box.getWidth(), 16.0f },
                        mapped (captionGreyArgb), captionHeight, leftAligned);
    }

    g.setColour (mapped (captionGreyArgb));
    // Drawn with 2.2 tracking through drawTrackedText rather than drawSpacedText.
    drawTrackedText (g, "LATENCY", { 902.0f, 84.0f, 80.0f, 16.0f }, makeFont (captionHeight, mediumWeight), 2.2f, leftAligned);
    drawSpacedText (g, "ACTIVE SCALE", { 988.0f, 84.0f, 160.0f, 16.0f }, mapped (captionGreyArgb), captionHeight, leftAligned);

    // The only accent card in the panel; paintBehindPitchScreen relies on its plain inside.
    drawCard (g, pitchScreen.getBounds().toFloat(), true);
    drawCard (g, noteReadout.getBounds().toFloat(), false);
    drawCard (g, keyboardCard, false);

    drawSpacedText (g, "SCALE NOTES", { 44.0f, 478.0f, 160.0f, 16.0f }, mapped (readoutArgb), 11.0f, leftAligned);
    g.setColour (mapped (captionGreyArgb));
    g.setFont (makeFont (10.5f, regularWeight));
    g.drawText ("Click a key to turn", Rectangle<float> { 44.0f, 498.0f, 150.0f, 14.0f }, leftAligned, false);
    g.drawText ("a note on / off", Rectangle<float> { 44.0f, 512.0f, 150.0f, 14.0f }, leftAligned, false);

    drawCard (g, knobCard, false);

    g.setColour (mapped (cardBorderArgb));
    // A one-pixel divider inside the knob card, running from y = 578 to 690.
    g.fillRect (250.0f, 578.0f, 1.0f, 112.0f);
}

void ZelfinContent::paintReadouts (juce::Graphics& g)
{
    // Laying out text costs even where it is clipped away, and most repaints
    // cover only a child or the strip.
    for (size_t i = 0; i < knobs.size(); ++i)
        if (g.clipRegionIntersects (captionArea (knobs[i])))
            drawKnobCaption (g, knobs[i], i == 0 ? 11.0f : captionHeight);

    // The latency and scale texts lie inside the strip, so a clip outside it needs neither.
    if (! g.clipRegionIntersects (stripArea))
        return;

    g.setColour (mapped (readoutArgb));
    g.setFont (makeFont (readoutFontHeight, mediumWeight));
    g.drawText (getLatencyText (audioProcessor), latencyValueArea, leftAligned, false);

    const auto scale = getActiveScaleText (audioProcessor);
    // Custom scale text uses the smaller 13-pixel font. The ellipsis flag below trims any text
    // that still overflows its 160-pixel area.
    g.setFont (makeFont (scale.isNamedScale ? readoutFontHeight : customScaleFontHeight, mediumWeight));
    g.drawText (scale.text, scaleValueArea, leftAligned, true);
}

// Accent cards get a soft outer glow and a diagonal cyan-to-violet border. Plain cards get a
// vertical gradient fill, a plain border and a highlight line along the top edge.
void ZelfinContent::drawCard (juce::Graphics& g, juce::Rectangle<float> r, bool accent)
{
    constexpr float corner = 12.0f;
    const auto cyan = getAccentCyan();
    const auto violet = getAccentViolet();

    if (accent)
    {
        constexpr float glowMargin = 3.0f;
        g.setColour (violet.withAlpha (0.08f));
        // The glow grows the corner radius by the same 3-pixel margin, so its curve stays parallel
        // to the card's.
        g.fillRoundedRectangle (r.expanded (glowMargin), corner + glowMargin);

        g.setColour (mapped (accentCardArgb));
        g.fillRoundedRectangle (r, corner);

        g.setGradientFill ({ cyan.withAlpha (0.55f), r.getX(), r.getY(),
                             violet.withAlpha (0.55f), r.getRight(), r.getBottom(), false });
        g.drawRoundedRectangle (r, corner, 1.2f);
        return;
    }

    g.setGradientFill ({ mapped (0xff0d131d), 0.0f, r.getY(), mapped (0xff080b12), 0.0f, r.getBottom(), false });
    g.fillRoundedRectangle (r, corner);

    g.setColour (mapped (cardBorderArgb));
    g.drawRoundedRectangle (r, corner, 1.0f);

    constexpr float highlightInset = 24.0f;
    // The highlight is transparent at both ends, 24 pixels in from each corner, and peaks at 30%
    // and 70% of its length.
    juce::ColourGradient highlight { cyan.withAlpha (0.0f), r.getX() + highlightInset, 0.0f,
                                     violet.withAlpha (0.0f), r.getRight() - highlightInset, 0.0f, false };
    highlight.addColour (0.3, cyan.withAlpha (0.55f));
    highlight.addColour (0.7, violet.withAlpha (0.55f));
    g.setGradientFill (highlight);
    g.fillRect (r.getX() + highlightInset, r.getY(), r.getWidth() - 2.0f * highlightInset, 1.2f);
}

juce::Rectangle<int> ZelfinContent::captionArea (const Knob& knob)
{
    const auto s = knob.slider.getBounds();
    // The area is 20 pixels wider on each side than the slider and runs from 20 to 4 pixels above
    // its top. paintReadouts tests the clip against this same area, so the test and the drawing
    // agree.
    return { s.getX() - 20, s.getY() - 20, s.getWidth() + 40, 16 };
}

void ZelfinContent::drawKnobCaption (juce::Graphics& g, Knob& knob, float height)
{
    // A knob under the mouse or being dragged has its caption drawn in the ink colour.
    const auto colour = knob.slider.isMouseOverOrDragging() ? getInkColour() : mapped (knobCaptionArgb);
    drawSpacedText (g, knob.caption, captionArea (knob).toFloat(), colour, height, juce::Justification::centred);
}

} // namespace zelfin
