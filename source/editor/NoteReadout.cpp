/*
 * Shows the target note, the input note and the applied correction, a cents meter for the output
 * against the target, an input level bar and a theme-dependent photo band. setNotes stores the
 * latest pitches and builds a View from them and the processor's atomics. It compares that View,
 * part by part, with what paint last drew into the pill, the text, the needle and the level, and
 * repaints only the union of the parts that differ. paint records the view into a part's slot
 * whenever that part's area meets the clip, which is what the next comparison uses. The photo band
 * is rendered once at the device's pixel scale into bandCache and reused until the theme, bounds
 * or scale change.
 */
#include "NoteReadout.h"

#include "Fonts.h"
#include "Theme.h"
#include "processor/Scales.h"
#include "processor/ZelfinAudioProcessor.h"

#include <BinaryData.h>

#include <cmath>

namespace zelfin
{
namespace
{
    // Notes come as fractional MIDI note numbers; anything outside is no note.
    constexpr float lowestNote = 0.0f, highestNote = 127.0f;

    // The meter spans +-50 cents; closer than 8 cents counts as in tune.
    constexpr float meterRangeCents = 50.0f;
    // isNeedleInTune uses a strict comparison, so exactly 8 cents is out of tune.
    constexpr float inTuneCents = 8.0f;
    // Levels at or below -60 dB give an empty bar.
    constexpr float levelFloorDb = -60.0f;

    // Vertical layout: the photo band from the top edge, then strips of the
    // work area from its top.
    constexpr float photoBandHeight = 238.0f;
    // When the photo is taller than the band needs, the crop starts 10% down the image, limited so
    // that it still fits.
    constexpr float photoCropTop = 0.1f;
    constexpr float sideMargin = 18.0f, topMargin = 12.0f;
    // The gap after the caption leaves the photo visible above the note name.
    constexpr float captionHeight = 18.0f, photoGap = 124.0f, noteHeight = 104.0f, infoHeight = 22.0f;
    constexpr float meterGap = 14.0f, meterCaptionHeight = 14.0f, meterCaptionGap = 6.0f;
    constexpr float meterHeight = 26.0f, meterLabelHeight = 16.0f, levelGap = 10.0f, levelHeight = 14.0f;
    constexpr float levelCaptionWidth = 52.0f, levelBarInset = 3.0f;

    constexpr float outerCorner = 12.0f;
    // Beyond this the band is drawn straight each time rather than kept.
    constexpr float maxCachedPixelScale = 8.0f;
    // The fade to the background starts 40% down the band; on a 238 px band that is at 95.2 px.
    constexpr float fadeStart = 0.4f;
    constexpr float topShadeHeight = 46.0f, topShadeAlpha = 0.55f;

    constexpr float pillWidth = 64.0f, pillHeight = 18.0f, pillCorner = 9.0f;
    constexpr float pillDotOffset = 11.0f, pillDotSize = 6.0f, pillTextIndent = 16.0f;

    constexpr float haloOffset = 2.0f, noteGradientInset = 40.0f;
    constexpr float meterCorner = 6.0f;
    constexpr float needleHaloWidth = 14.0f, needleHaloCorner = 5.0f, needleWidth = 4.0f, needleCorner = 2.0f;
    constexpr float levelCorner = 4.0f;

    // Dark-theme colours, mapped when drawn.
    constexpr juce::uint32 fadeArgb = 0xff0b1019;
    constexpr juce::uint32 brightTextArgb = 0xffdfe7f4;
    constexpr juce::uint32 dimTextArgb = 0xff8794a7;
    constexpr juce::uint32 faintTextArgb = 0xff5d6b80;
    constexpr juce::uint32 silentArgb = 0xff3c4a5e;
    constexpr juce::uint32 pillFillArgb = 0xff121a26;
    constexpr juce::uint32 quietLineArgb = 0xff2a3546;
    constexpr juce::uint32 wellArgb = 0xff0b1119;
    constexpr juce::uint32 wellOutlineArgb = 0xff1f2a3a;

    juce::Colour mapped (juce::uint32 argb)
    {
        return mapThemeColour (juce::Colour (argb));
    }

    // NaN and infinities fail isfinite; the range 0 to 127 is inclusive.
    bool isPlayableNote (float note) noexcept
    {
        return std::isfinite (note) && note >= lowestNote && note <= highestNote;
    }

    // Maps -50 to +50 cents linearly onto the meter's width. For a meter at x = 18 that is 200
    // wide, -50 gives 18, 0 gives 118 and +25 gives 168.
    float meterX (juce::Rectangle<float> meter, float cents) noexcept
    {
        return meter.getX() + (cents + meterRangeCents) / (2.0f * meterRangeCents) * meter.getWidth();
    }

    juce::Image loadEmbeddedPhoto (bool light)
    {
        return light ? juce::ImageCache::getFromMemory (BinaryData::veyra_light_jpg, BinaryData::veyra_light_jpgSize)
                     : juce::ImageCache::getFromMemory (BinaryData::veyra_dark_jpg, BinaryData::veyra_dark_jpgSize);
    }
}

// Rounds first, so 12.4 gives "+12 c", -3.6 gives "-4 c" and -0.4 gives "0 c"; zero gets no sign.
juce::String formatCents (float cents)
{
    const int whole = juce::roundToInt (cents);
    return (whole > 0 ? "+" : "") + juce::String (whole) + " c";
}

// A target of exactly 0 also counts as no note. When there is no note, correction stays empty and
// needleCents keeps its default.
ReadoutTexts describeNotes (float detected, float output, float target, bool voiced, float transposeSemitones)
{
    ReadoutTexts texts;
    texts.hasNote = voiced && target > 0.0f
                 && isPlayableNote (detected) && isPlayableNote (output) && isPlayableNote (target);

    if (! texts.hasNote)
    {
        texts.note = "--";
        texts.input = "INPUT  --";
        return texts;
    }

    // The transposition is asked for, not corrected: it is not counted.
    const float transposeSteps = std::round (transposeSemitones);
    // In semitones. With detected 60.3, output 62.0 and transpose 2.2, steps is 2 and the
    // correction is -0.3, shown as "-30 c".
    const float correction = output - detected - transposeSteps;

    texts.note = getMidiNoteName (juce::roundToInt (target));
    texts.input = "INPUT  " + getMidiNoteName (juce::roundToInt (detected));
    texts.correction = "CORRECTION  " + formatCents (correction * 100.0f);
    // Output against target, in cents, pinned to the meter. An output 0.7 semitones sharp reads
    // +50, at the right end.
    texts.needleCents = juce::jlimit (-meterRangeCents, meterRangeCents, (output - target) * 100.0f);
    return texts;
}

bool isNeedleInTune (float needleCents) noexcept
{
    return std::abs (needleCents) < inTuneCents;
}

float levelBarFraction (float inputLevel) noexcept
{
    // The floor also catches zero gain. For example, a gain of 0.1 is -20 dB, which gives (-20 +
    // 60) / 60, about 0.67. Gains above 1 are clamped to a full bar.
    const float db = juce::Decibels::gainToDecibels (inputLevel, levelFloorDb);
    return juce::jlimit (0.0f, 1.0f, (db - levelFloorDb) / -levelFloorDb);
}

// Chooses the part of the image that fills the band at the band's aspect ratio without stretching.
// It crops the height when the image is tall enough, or else crops the width around the centre.
juce::Rectangle<int> photoSourceArea (int imageWidth, int imageHeight, float bandWidth, float bandHeight) noexcept
{
    // The negated comparisons also reject NaN; an empty result makes the caller skip the photo.
    if (imageWidth <= 0 || imageHeight <= 0 || ! (bandWidth > 0.0f) || ! (bandHeight > 0.0f)
        || ! std::isfinite (bandWidth) || ! std::isfinite (bandHeight))
        return {};

    // With a 1000x800 image and a 400x238 band, this is 595, which fits. The top is then 80,
    // giving {0, 80, 1000, 595}.
    const double fullWidthHeight = (double) imageWidth * bandHeight / bandWidth;
    if (fullWidthHeight <= (double) imageHeight)
    {
        const int sourceHeight = juce::jmax (1, juce::roundToInt (fullWidthHeight));
        const int top = juce::jlimit (0, imageHeight - sourceHeight, juce::roundToInt (imageHeight * photoCropTop));
        return { 0, top, imageWidth, sourceHeight };
    }

    // With a 1000x400 image and the same band, 595 exceeds 400, so the width becomes 672, centred
    // at x 164.
    const int sourceWidth = juce::jlimit (1, imageWidth, juce::roundToInt ((double) imageHeight * bandWidth / bandHeight));
    return { (imageWidth - sourceWidth) / 2, 0, sourceWidth, imageHeight };
}

// Uses the embedded photos; the other constructor takes any loader of the same shape.
NoteReadout::NoteReadout (ZelfinAudioProcessor& processor)
    : NoteReadout (processor, loadEmbeddedPhoto)
{
}

NoteReadout::NoteReadout (ZelfinAudioProcessor& processor, PhotoLoader loader)
    : audioProcessor (processor), loadPhoto (std::move (loader))
{
}

bool NoteReadout::View::samePill (const View& b) const noexcept
{
    // Each comparison includes the theme, so a theme switch marks every part as changed.
    return light == b.light && held == b.held;
}

bool NoteReadout::View::sameText (const View& b) const noexcept
{
    return light == b.light && texts.hasNote == b.texts.hasNote && texts.note == b.texts.note
        && texts.input == b.texts.input && texts.correction == b.texts.correction;
}

bool NoteReadout::View::sameNeedle (const View& b) const noexcept
{
    // exactlyEqual makes any change of the needle, however small, count as a change.
    return light == b.light && texts.hasNote == b.texts.hasNote && juce::exactlyEqual (texts.needleCents, b.texts.needleCents);
}

bool NoteReadout::View::sameLevel (const View& b) const noexcept
{
    return light == b.light && juce::exactlyEqual (levelFraction, b.levelFraction);
}

// Stacks the strips down from the top margin. At a width of 400, the caption spans y 12 to 30, the
// note strip 154 to 258, the meter 314 to 340 and the level bar 369 to 377 from x 70. The pill
// sits at the top right, at x 318.
NoteReadout::Layout NoteReadout::layoutFor (juce::Rectangle<float> b)
{
    Layout l;
    auto work = b.reduced (sideMargin, topMargin);
    l.caption = work.removeFromTop (captionHeight);
    work.removeFromTop (photoGap);
    l.pill = { b.getWidth() - sideMargin - pillWidth, topMargin, pillWidth, pillHeight };
    l.noteStrip = work.removeFromTop (noteHeight);
    l.infoRow = work.removeFromTop (infoHeight);
    work.removeFromTop (meterGap);
    l.meterCaption = work.removeFromTop (meterCaptionHeight);
    work.removeFromTop (meterCaptionGap);
    l.meter = work.removeFromTop (meterHeight);
    l.labels = work.removeFromTop (meterLabelHeight);
    work.removeFromTop (levelGap);
    auto levelRow = work.removeFromTop (levelHeight);
    l.levelCaption = levelRow.removeFromLeft (levelCaptionWidth);
    l.bar = levelRow.reduced (0.0f, levelBarInset);
    return l;
}

// A pixel of margin all round: edges are antialiased.
juce::Rectangle<int> NoteReadout::Layout::pillArea() const
{
    return pill.expanded (1.0f).getSmallestIntegerContainer();
}

juce::Rectangle<int> NoteReadout::Layout::textArea() const
{
    // The halo copies of the note are drawn up to haloOffset away, so the area grows by that and
    // one pixel more.
    return noteStrip.getUnion (infoRow).expanded (haloOffset + 1.0f).getSmallestIntegerContainer();
}

juce::Rectangle<int> NoteReadout::Layout::needleArea() const
{
    // At ±50 cents, half the needle halo reaches past the meter's ends. The halo is 4 px taller
    // than the meter, so 3 px up and down covers it with a pixel to spare.
    return meter.expanded (0.5f * needleHaloWidth + 1.0f, 3.0f).getSmallestIntegerContainer();
}

juce::Rectangle<int> NoteReadout::Layout::levelArea() const
{
    return bar.expanded (1.0f).getSmallestIntegerContainer();
}

void NoteReadout::setNotes (float detected, float output, float target, bool isVoiced)
{
    detectedNote = detected;
    outputNote = output;
    targetNote = target;
    voiced = isVoiced;

    const auto view = currentView();
    // A part that has never been painted counts as changed; the member pointer picks which
    // comparison applies.
    const auto differs = [&view] (const std::optional<View>& shown, bool (View::*same) (const View&) const noexcept)
    {
        return ! shown.has_value() || ! ((*shown).*same) (view);
    };

    // One repaint, of the parts that changed: a voice moves the needle and the
    // level at every tick, while the photo and the captions stay.
    const auto layout = layoutFor (getLocalBounds().toFloat());
    juce::Rectangle<int> area;
    const auto add = [&area] (juce::Rectangle<int> part) { area = area.isEmpty() ? part : area.getUnion (part); };
    if (differs (shownPill, &View::samePill))
        add (layout.pillArea());
    if (differs (shownText, &View::sameText))
        add (layout.textArea());
    if (differs (shownNeedle, &View::sameNeedle))
        add (layout.needleArea());
    if (differs (shownLevel, &View::sameLevel))
        add (layout.levelArea());

    // Nothing visible changed, so there is no repaint.
    if (area.isEmpty())
        return;
    // The pill's record tells which theme was last painted. A new theme, or no paint yet, repaints
    // everything, because the band and the captions depend on the theme too.
    if (shownPill.has_value() && shownPill->light == view.light)
        repaint (area);
    else
        repaint();
}

NoteReadout::View NoteReadout::currentView() const
{
    View view;
    view.texts = describeNotes (detectedNote, outputNote, targetNote, voiced, audioProcessor.transposeParam->load());
    // The pill lights whenever any pitch class is held.
    view.held = audioProcessor.heldPitchClassMask.load() != 0;
    view.levelFraction = levelBarFraction (audioProcessor.inputLevel.load());
    view.light = lightTheme.load();
    return view;
}

void NoteReadout::fetchPhotos()
{
    // Loads at most once, on the first paint. Images that are already set are kept.
    if (photosFetched)
        return;

    // Both at once, whatever the theme: a theme switch then finds its photo ready.
    photosFetched = true;
    if (darkBackground.isNull())
        darkBackground = loadPhoto (false);
    if (lightBackground.isNull())
        lightBackground = loadPhoto (true);
}

void NoteReadout::drawPhotoBandDirectly (juce::Graphics& g, const juce::Image& photo) const
{
    const auto b = getLocalBounds().toFloat();
    const juce::Rectangle<float> band { b.getX(), b.getY(), b.getWidth(), photoBandHeight };

    // Restores the clip on return, so the rounded outline does not limit what paint draws later.
    const juce::Graphics::ScopedSaveState state (g);
    juce::Path outline;
    outline.addRoundedRectangle (b.reduced (1.0f), outerCorner);
    g.reduceClipRegion (outline);

    if (photo.isValid())
    {
        const auto source = photoSourceArea (photo.getWidth(), photo.getHeight(), band.getWidth(), band.getHeight());
        if (! source.isEmpty())
            g.drawImage (photo, juce::roundToInt (band.getX()), juce::roundToInt (band.getY()),
                         juce::roundToInt (band.getWidth()), juce::roundToInt (band.getHeight()),
                         source.getX(), source.getY(), source.getWidth(), source.getHeight());
    }

    // The fade runs from transparent to the full fade colour at the band's bottom, blending the
    // photo into the background below.
    const auto fade = mapped (fadeArgb);
    g.setGradientFill (juce::ColourGradient (fade.withAlpha (0.0f), 0.0f, band.getY() + fadeStart * band.getHeight(),
                                             fade, 0.0f, band.getBottom(), false));
    g.fillRect (band);

    // A shade at the top, from 55% alpha at y 0 to nothing at 46 px, limited to the band when the
    // component is shorter.
    g.setGradientFill (juce::ColourGradient (fade.withAlpha (topShadeAlpha), 0.0f, 0.0f,
                                             fade.withAlpha (0.0f), 0.0f, topShadeHeight, false));
    g.fillRect (band.withHeight (juce::jmin (topShadeHeight, band.getHeight())));
}

void NoteReadout::drawPhotoBand (juce::Graphics& g, bool light)
{
    const auto& photo = light ? lightBackground : darkBackground;

    // Scaling the photo is most of a paint's cost, and the band only changes
    // with the theme, the size and the pixel scale: draw it once at the
    // device's resolution and copy it after that.
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // A scale that is not positive, is NaN or exceeds 8 is drawn directly, which avoids an
    // oversized cache image.
    if (! (pixelScale > 0.0f && pixelScale <= maxCachedPixelScale))
    {
        drawPhotoBandDirectly (g, photo);
        return;
    }

    if (bandCache.isNull() || bandCacheLight != light || bandCacheBounds != getLocalBounds()
        || ! juce::exactlyEqual (bandCacheScale, pixelScale))
    {
        // Rounded up so the cache covers a partial device pixel. At a width of 400 and a scale of
        // 1.5, this is 600; the height is min(238, height) × 1.5.
        const int width = (int) std::ceil ((float) getWidth() * pixelScale);
        const int height = (int) std::ceil (juce::jmin (photoBandHeight, (float) getHeight()) * pixelScale);
        // The old cache is dropped first, so a zero size leaves it null and nothing is drawn.
        bandCache = {};
        if (width > 0 && height > 0)
        {
            bandCache = juce::Image (juce::Image::ARGB, width, height, true);
            juce::Graphics cacheGraphics (bandCache);
            // The band is drawn in component units while filling the cache's device pixels.
            cacheGraphics.addTransform (juce::AffineTransform::scale (pixelScale));
            drawPhotoBandDirectly (cacheGraphics, photo);
        }
        bandCacheLight = light;
        bandCacheBounds = getLocalBounds();
        bandCacheScale = pixelScale;
    }

    if (bandCache.isValid())
        g.drawImageTransformed (bandCache, juce::AffineTransform::scale (1.0f / pixelScale));
}

void NoteReadout::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    fetchPhotos();
    const auto view = currentView();
    const auto& texts = view.texts;
    const auto l = layoutFor (b);

    // Laying out text costs even where it is clipped away, and the tick's
    // repaints cover only the parts that changed.
    const auto shows = [&g] (juce::Rectangle<float> r) { return g.clipRegionIntersects (r.getSmallestIntegerContainer()); };
    // Records the view only for parts that this paint touches. A part outside the clip keeps its
    // old record, so setNotes compares against what is really on screen.
    const auto shownIn = [&g, &view] (juce::Rectangle<int> part, std::optional<View>& shown)
    {
        const bool drawn = g.clipRegionIntersects (part);
        if (drawn)
            shown = view;
        return drawn;
    };

    // Drawn first, in every paint, since the other parts lie on top of it.
    drawPhotoBand (g, view.light);

    if (shows (l.caption))
        drawSpacedText (g, "NOTE", l.caption, mapped (brightTextArgb), 10.5f, juce::Justification::centredLeft);

    const bool held = view.held;
    const auto violet = getAccentViolet();
    const auto cyan = getAccentCyan();
    if (shownIn (l.pillArea(), shownPill))
    {
        const auto pill = l.pill;
        g.setColour (held ? violet.withAlpha (0.25f) : mapped (pillFillArgb));
        g.fillRoundedRectangle (pill, pillCorner);
        g.setColour (held ? violet : mapped (quietLineArgb));
        g.drawRoundedRectangle (pill, pillCorner, 1.0f);
        g.setColour (held ? violet : mapped (silentArgb));
        g.fillEllipse (juce::Rectangle<float> (pillDotSize, pillDotSize)
                           .withCentre ({ pill.getX() + pillDotOffset, pill.getCentreY() }));
        g.setColour (held ? getInkColour() : mapped (faintTextArgb));
        g.setFont (makeFont (9.5f, mediumWeight));
        g.drawText ("MIDI", pill.withTrimmedLeft (pillTextIndent), juce::Justification::centred, false);
    }

    if (shownIn (l.textArea(), shownText))
    {
        const auto noteStrip = l.noteStrip;
        g.setFont (makeFont (76.0f, boldWeight));
        if (texts.hasNote)
        {
            g.setColour (violet.withAlpha (0.2f));
            // Four translucent copies shifted 2 px left, right, up and down form a violet halo
            // behind the note.
            for (const auto offset : { juce::Point<float> (-haloOffset, 0.0f), { haloOffset, 0.0f },
                                       { 0.0f, -haloOffset }, { 0.0f, haloOffset } })
                g.drawText (texts.note, noteStrip + offset, juce::Justification::centred, false);

            // The note itself runs from cyan to violet across the strip, 40 px in from each side.
            g.setGradientFill (juce::ColourGradient (cyan, noteStrip.getX() + noteGradientInset, 0.0f,
                                                     violet, noteStrip.getRight() - noteGradientInset, 0.0f, false));
        }
        else
        {
            // Without a note, "--" is drawn in the muted colour, with no halo.
            g.setColour (mapped (silentArgb));
        }
        g.drawText (texts.note, noteStrip, juce::Justification::centred, false);

        g.setFont (makeFont (11.5f, mediumWeight));
        g.setColour (mapped (dimTextArgb));
        g.drawText (texts.input, l.infoRow, juce::Justification::centredLeft, false);
        g.setColour (mapped (brightTextArgb));
        // The correction is empty without a note, so only the input text shows then.
        g.drawText (texts.correction, l.infoRow, juce::Justification::centredRight, false);
    }

    if (shows (l.meterCaption))
        drawSpacedText (g, "OUTPUT TUNING", l.meterCaption, mapped (dimTextArgb), 9.5f, juce::Justification::centredLeft);

    const auto meter = l.meter;
    if (shownIn (l.needleArea(), shownNeedle))
    {
        g.setColour (mapped (wellArgb));
        g.fillRoundedRectangle (meter, meterCorner);
        g.setColour (mapped (wellOutlineArgb));
        g.drawRoundedRectangle (meter, meterCorner, 1.0f);

        // Ticks every quarter of the range; the centre one stands out.
        for (const int offset : { -50, -25, 0, 25, 50 })
        {
            const float x = meterX (meter, (float) offset);
            if (offset == 0)
            {
                g.setColour (cyan.withAlpha (0.8f));
                g.fillRect (juce::Rectangle<float> (x - 1.0f, meter.getY() + 3.0f, 2.0f, meter.getHeight() - 6.0f));
            }
            else
            {
                g.setColour (mapped (quietLineArgb));
                g.fillRect (juce::Rectangle<float> (x - 0.5f, meter.getY() + 8.0f, 1.0f, meter.getHeight() - 16.0f));
            }
        }

        if (texts.hasNote)
        {
            const juce::Point<float> centre { meterX (meter, texts.needleCents), meter.getCentreY() };
            // The needle is cyan when in tune and violet otherwise; its halo is a wider,
            // translucent copy.
            const auto base = isNeedleInTune (texts.needleCents) ? cyan : violet;
            g.setColour (base.withAlpha (0.25f));
            g.fillRoundedRectangle (juce::Rectangle<float> (needleHaloWidth, meter.getHeight() + 4.0f).withCentre (centre),
                                    needleHaloCorner);
            g.setColour (base);
            g.fillRoundedRectangle (juce::Rectangle<float> (needleWidth, meter.getHeight() - 4.0f).withCentre (centre),
                                    needleCorner);
        }
    }

    if (shows (l.labels))
    {
        g.setColour (mapped (faintTextArgb));
        g.setFont (makeFont (9.0f, regularWeight));
        g.drawText ("-50", l.labels, juce::Justification::centredLeft, false);
        g.drawText ("0", l.labels, juce::Justification::centred, false);
        g.drawText ("+50", l.labels, juce::Justification::centredRight, false);
    }

    if (shows (l.levelCaption))
        drawSpacedText (g, "INPUT", l.levelCaption, mapped (dimTextArgb), 9.5f, juce::Justification::centredLeft);

    if (shownIn (l.levelArea(), shownLevel))
    {
        const auto bar = l.bar;
        g.setColour (mapped (wellArgb));
        g.fillRoundedRectangle (bar, levelCorner);

        const float fraction = view.levelFraction;
        // At zero only the empty well shows.
        if (fraction > 0.0f)
        {
            // The gradient spans the whole bar, so the colour at the fill's tip shows how high the
            // level is.
            g.setGradientFill (juce::ColourGradient (cyan, bar.getX(), 0.0f, violet, bar.getRight(), 0.0f, false));
            g.fillRoundedRectangle (bar.withWidth (fraction * bar.getWidth()), levelCorner);
        }
    }
}

} // namespace zelfin
