/*
 * Draws the pitch graph from the shared display history: each paint turns the detected and output
 * rings into paths and lays note rows around a clamped centre note, shading the rows in the
 * processor's note mask. The panel drives it once a tick: updateCentre nudges centreNote towards
 * the median voiced output of the last second, then repaintIfChanged compares a small View of
 * everything the picture depends on with the one last requested and repaints only the live area
 * when they differ. Title and legend lie outside that area, so tick repaints skip their text
 * shaping. Colours are given for the dark theme and mapped for the current theme as they are
 * drawn.
 */
#include "PitchScreen.h"

#include "Fonts.h"
#include "Theme.h"
#include "processor/Scales.h"
#include "processor/ZelfinAudioProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zelfin
{
namespace
{
    // Dark-theme colours; each is mapped for the current theme when drawn.
    constexpr juce::uint32 gridArgb = 0xff1a2433;
    constexpr juce::uint32 inScaleLabelArgb = 0xff9fb0c8;
    constexpr juce::uint32 outOfScaleLabelArgb = 0xff3c4a5e;
    constexpr juce::uint32 inputTraceArgb = 0xff8fa3bf;
    constexpr juce::uint32 captionArgb = 0xff8794a7;
    constexpr juce::uint32 hintArgb = 0xff5d6b80;

    const char* const hintText = "SING OR PLAY A VOCAL TO SEE THE PITCH";

    constexpr float defaultCentreNote = 57.0f;   // A3: the middle of the usual singing range
    // The lower clamp of the centre note; highestMidiNote is the upper one.
    constexpr float lowestMidiNote = 0.0f;

    // An engine's rows per second at 48 kHz, and the least rate worth
    // believing: below a row a second the second lines would fill the plot.
    constexpr double defaultFramesPerSecond = 400.0;
    constexpr double minUsableFramesPerSecond = 1.0;

    // Larger jumps between neighbouring rows are a new note, not a glide.
    constexpr float maxJoinedJumpSemitones = 3.0f;

    // The centre follows the median voiced output of the last second, once
    // there are more than 10 such rows: most of the way at once when the voice
    // is far off the visible rows, slowly otherwise.
    constexpr int minRowsToFollow = 11;
    // Worked example: centre 57 and median 65 give a gap of 8, beyond 5, so the centre moves 0.35
    // × 8 = 2.8 to 59.8; a median of 59 gives a gap of 2 and a move of only 0.16.
    constexpr float farGapSemitones = 5.0f;
    constexpr float farFollowShare = 0.35f;
    constexpr float nearFollowShare = 0.08f;

    // The hint shows after this many seconds without a voiced detected row.
    constexpr double hintAfterSeconds = 4.0;

    // Second lines are drawn for at most this many rows back: the whole history.
    constexpr double historyRows = displayHistoryLength;

    // Shorthand that turns one of the dark-theme constants above into the colour of the current
    // theme.
    juce::Colour mapped (juce::uint32 darkArgb)
    {
        return mapThemeColour (juce::Colour (darkArgb));
    }

    // Works for negative notes too: C++ % keeps the sign, so -1 % 12 is -1, and adding 12 before
    // the second % gives 11; note 61 gives 1.
    int pitchClassOf (int note) noexcept
    {
        return ((note % 12) + 12) % 12;
    }
}

// The history is kept by address, so it must outlive the screen, and rows the panel appends show
// at the next paint.
PitchScreen::PitchScreen (ZelfinAudioProcessor& processor, DisplayHistory& historyToDraw)
    : audioProcessor (processor), history (&historyToDraw)
{
}

juce::Rectangle<float> PitchScreen::getPlotArea (juce::Rectangle<float> bounds)
{
    // The 50 px on the left hold the note labels drawn at x + 8; the 34 px on top clear the title,
    // the legend and the divider at 30 px. A 400 × 300 screen gives a plot of 336 × 254 at (50,
    // 34).
    return bounds.withTrimmedLeft (50.0f).withTrimmedTop (34.0f).withTrimmedBottom (12.0f).withTrimmedRight (14.0f);
}

juce::Rectangle<int> PitchScreen::getLiveArea (juce::Rectangle<int> bounds)
{
    // Starting at 30 px keeps the title and legend (8 to 24 px down) outside, while the divider
    // drawn at 30 px still falls inside.
    return bounds.toFloat().withTrimmedTop (30.0f).withTrimmedBottom (4.0f).toNearestInt();
}

float PitchScreen::pitchToY (float note, juce::Rectangle<float> plot, float low, float high)
{
    // Linear, with low at the plot's bottom and high at its top: plot y 34, height 254, low 50 and
    // high 64 put note 57 at 34 + 254 − 7 / 14 × 254 = 161.
    return plot.getY() + plot.getHeight() - (note - low) / (high - low) * plot.getHeight();
}

juce::Path PitchScreen::buildTrace (const DisplayHistory& h, const float* ring,
                                    juce::Rectangle<float> plot, float step, float low, float high)
{
    // A full history puts about 2.4 rows on each pixel across. Rows within a
    // pixel across and half a pixel up or down of the last point drawn add
    // nothing to see but cost stroking time, so they are left out; the last
    // row of each segment is always drawn, so every segment ends where it should.
    constexpr float minSpacingX = 1.0f, minSpacingY = 0.5f;

    juce::Path path;
    // penDown is true while a sub-path is open; previous is the last ring value read, voiced or
    // not; skipped holds the newest point left out by the thinning below.
    bool penDown = false;
    float previous = -1.0f;
    juce::Point<float> lastDrawn, skipped;
    bool hasSkipped = false;

    // Closes the open segment, first drawing to its last skipped point so the line reaches its
    // newest row.
    const auto endSegment = [&]
    {
        if (hasSkipped)
            path.lineTo (skipped);
        hasSkipped = false;
        penDown = false;
    };

    for (int i = 0; i < h.count; ++i)
    {
        const float v = ring[historyIndex (h, i)];
        // The jump is measured before the voiced check, and previous is updated even for unvoiced
        // rows; after an unvoiced row the pen is up anyway, so that jump is never used.
        const float jump = std::abs (v - previous);
        previous = v;

        if (! isDrawableNote (v))
        {
            endSegment();
            continue;
        }
        // A jump from 60 to 64 is 4 semitones, more than 3, so the segment ends here and this row
        // starts a new one.
        if (penDown && jump > maxJoinedJumpSemitones)
            endSegment();

        // The newest row (i = count − 1) lands on the right edge and each older row one step
        // further left.
        const juce::Point<float> point (plot.getRight() - static_cast<float> (h.count - 1 - i) * step,
                                        pitchToY (v, plot, low, high));
        if (! penDown)
        {
            path.startNewSubPath (point);
            lastDrawn = point;
            penDown = true;
        }
        else if (point.x - lastDrawn.x < minSpacingX && std::abs (point.y - lastDrawn.y) < minSpacingY)
        {
            skipped = point;
            hasSkipped = true;
        }
        else
        {
            path.lineTo (point);
            lastDrawn = point;
            // A point actually drawn makes any earlier skipped point unnecessary.
            hasSkipped = false;
        }
    }
    endSegment();
    return path;
}

double PitchScreen::getUsableFramesPerSecond() const noexcept
{
    // NaN, infinity and rates below one row a second all fall back to 400: a rate of 0 gives 400,
    // a rate of 1.5 is kept.
    return std::isfinite (framesPerSecond) && framesPerSecond >= minUsableFramesPerSecond ? framesPerSecond
                                                                                          : defaultFramesPerSecond;
}

float PitchScreen::getUsableCentreNote() const noexcept
{
    // A NaN centre gives 57; a centre of 200 is clamped to highestMidiNote, and −3 to 0.
    return std::isfinite (centreNote) ? std::clamp (centreNote, lowestMidiNote, highestMidiNote) : defaultCentreNote;
}

void PitchScreen::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const auto plot = getPlotArea (b);
    const float centre = getUsableCentreNote();
    const float low = centre - visibleSemitones / 2.0f;
    const float high = centre + visibleSemitones / 2.0f;
    // One step per history slot, so a full history spans exactly the plot's width.
    const float step = plot.getWidth() / static_cast<float> (displayHistoryLength);
    const auto& h = *history;

    // The current row is the newest target rounded, so 59.6 highlights 60; with no drawable target
    // it stays −1.
    int currentNote = -1;
    if (h.count >= 1)
    {
        const float target = h.targetRing[historyIndex (h, h.count - 1)];
        if (isDrawableNote (target))
            currentNote = juce::roundToInt (target);
    }

    // The backdrop goes first, since every later layer is drawn over it.
    if (paintBackdrop)
        paintBackdrop (g);

    {
        // The saved state restores the clip at the end of this block, so the title and legend
        // below are drawn outside the live area.
        const juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (getLiveArea (getLocalBounds()));

        g.setColour (mapped (gridArgb).withAlpha (0.8f));
        g.drawHorizontalLine (juce::roundToInt (b.getY() + 30.0f), b.getX() + 10.0f, b.getRight() - 10.0f);

        paintRows (g, b, plot, low, high, currentNote);
        paintSecondLines (g, plot, step);
        paintTraces (g, plot, step, low, high);
    }

    // Shaping text costs more than anything else here; the tick's repaints
    // leave out the title and the legend.
    const juce::Rectangle<float> title (b.getX() + 16.0f, b.getY() + 8.0f, 120.0f, 16.0f);
    // Tick repaints cover only the live area, so their clip misses the title and this text is not
    // shaped.
    if (g.clipRegionIntersects (title.getSmallestIntegerContainer()))
        drawSpacedText (g, "PITCH", title, mapped (captionArgb), 10.5f, juce::Justification::centredLeft);
    paintLegend (g, b);

    // The hint is drawn last, over rows and traces, centred across the width right of the 50 px
    // label column.
    if (showsHint())
    {
        g.setColour (mapped (hintArgb));
        const juce::Rectangle<float> hintArea (b.getX() + 50.0f, b.getY(), std::max (0.0f, b.getWidth() - 50.0f), b.getHeight());
        drawTrackedText (g, hintText, hintArea, makeFont (12.0f, mediumWeight), 3.0f, juce::Justification::centred);
    }
}

void PitchScreen::paintRows (juce::Graphics& g, juce::Rectangle<float> b, juce::Rectangle<float> plot,
                             float low, float high, int currentNote) const
{
    const auto mask = audioProcessor.getNoteMask();
    const float rowHeight = plot.getHeight() / visibleSemitones;
    const auto violet = getAccentViolet();
    const auto currentFont = makeFont (12.5f, boldWeight);
    const auto labelFont = makeFont (11.0f, mediumWeight);

    // One extra row past each end fills bands only partly inside the plot: low 50 and high 64 loop
    // over notes 49 to 65.
    for (int n = static_cast<int> (std::floor (low)) - 1; n <= static_cast<int> (std::ceil (high)) + 1; ++n)
    {
        const float y = pitchToY (static_cast<float> (n), plot, low, high);
        const juce::Rectangle<float> band (plot.getX(), y - rowHeight / 2.0f, plot.getWidth(), rowHeight);
        // Each pitch class reads its own bit of the 16-bit mask.
        const bool inScale = ((mask >> pitchClassOf (n)) & 1) != 0;
        const bool current = n == currentNote;

        if (current)
        {
            g.setColour (violet.withAlpha (0.16f));
            g.fillRect (band);
            g.setColour (violet.withAlpha (0.55f));
            g.drawHorizontalLine (juce::roundToInt (y), plot.getX(), plot.getRight());
        }
        else if (inScale)
        {
            g.setColour (getAccentCyan().withAlpha (0.045f));
            g.fillRect (band.reduced (0.0f, 1.0f));
        }

        g.setColour (mapped (gridArgb).withAlpha (0.6f));
        // The grid line lies on the band's top, half a row above the note, so each note sits
        // between two lines.
        g.drawHorizontalLine (juce::roundToInt (band.getY()), plot.getX(), plot.getRight());

        // Labels only for notes within 4 px of the plot, so the extra rows of the loop get no
        // label.
        if (y > plot.getY() - 4.0f && y < plot.getBottom() + 4.0f)
        {
            if (current)
            {
                g.setColour (getInkColour());
                g.setFont (currentFont);
            }
            else
            {
                g.setColour (mapped (inScale ? inScaleLabelArgb : outOfScaleLabelArgb));
                g.setFont (labelFont);
            }
            g.drawText (getMidiNoteName (n), juce::Rectangle<float> (b.getX() + 8.0f, y - 8.0f, 38.0f, 16.0f),
                        juce::Justification::centredLeft, false);
        }
    }
}

void PitchScreen::paintSecondLines (juce::Graphics& g, juce::Rectangle<float> plot, float step) const
{
    // A usable rate is at least a row a second, so this draws fewer than 1800 lines.
    const double fps = getUsableFramesPerSecond();
    g.setColour (mapped (gridArgb).withAlpha (0.55f));
    // The k-th line lies fps × k rows left of the right edge, one second further back each time,
    // until it would pass the whole history.
    for (int k = 1; fps * k < historyRows; ++k)
    {
        const float x = plot.getRight() - static_cast<float> (fps * k) * step;
        g.drawVerticalLine (juce::roundToInt (x), plot.getY() - 20.0f, plot.getBottom() + 20.0f);
    }
}

void PitchScreen::paintTraces (juce::Graphics& g, juce::Rectangle<float> plot, float step, float low, float high) const
{
    const auto& h = *history;
    const juce::PathStrokeType thin (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const juce::PathStrokeType glow (8.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const juce::PathStrokeType line (2.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const auto cyan = getAccentCyan();
    const auto violet = getAccentViolet();

    const auto detected = buildTrace (h, h.detectedRing, plot, step, low, high);
    const auto output = buildTrace (h, h.outputRing, plot, step, low, high);

    // The input trace is drawn first, thin and faint, so the corrected trace covers it where both
    // run together.
    g.setColour (mapped (inputTraceArgb).withAlpha (0.55f));
    g.strokePath (detected, thin);

    // The output is stroked twice: a wide faint violet glow, then a narrower line with a
    // cyan-to-violet gradient across the plot on top.
    g.setColour (violet.withAlpha (0.22f));
    g.strokePath (output, glow);
    g.setGradientFill (juce::ColourGradient (cyan, plot.getX(), 0.0f, violet, plot.getRight(), 0.0f, false));
    g.strokePath (output, line);

    // A dot with a halo marks the newest output row on the right edge, only when that row is
    // voiced.
    if (h.count > 0)
    {
        const float v = h.outputRing[historyIndex (h, h.count - 1)];
        if (isDrawableNote (v))
        {
            const juce::Point<float> dot (plot.getRight(), pitchToY (v, plot, low, high));
            g.setColour (violet.withAlpha (0.35f));
            g.fillEllipse (juce::Rectangle<float> (18.0f, 18.0f).withCentre (dot));
            g.setColour (getInkColour());
            g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (dot));
        }
    }
}

void PitchScreen::paintLegend (juce::Graphics& g, juce::Rectangle<float> b) const
{
    // The legend sits in a fixed 214 px box near the right edge and is skipped when the clip
    // misses it, as in tick repaints.
    const juce::Rectangle<float> p (b.getRight() - 230.0f, b.getY() + 8.0f, 214.0f, 16.0f);
    if (! g.clipRegionIntersects (p.getSmallestIntegerContainer()))
        return;

    const float mid = p.getCentreY();
    const auto caption = mapped (captionArgb);

    g.setColour (mapped (inputTraceArgb).withAlpha (0.8f));
    g.fillRoundedRectangle (p.getX(), mid - 1.0f, 18.0f, 2.0f, 1.0f);
    drawSpacedText (g, "INPUT", { p.getX() + 24.0f, p.getY(), 70.0f, 16.0f }, caption, 9.5f, juce::Justification::centredLeft);

    g.setGradientFill (juce::ColourGradient (getAccentCyan(), p.getX() + 100.0f, 0.0f,
                                             getAccentViolet(), p.getX() + 118.0f, 0.0f, false));
    g.fillRoundedRectangle (p.getX() + 100.0f, mid - 1.5f, 18.0f, 3.0f, 1.5f);
    drawSpacedText (g, "TUNED", { p.getX() + 124.0f, p.getY(), 80.0f, 16.0f }, caption, 9.5f, juce::Justification::centredLeft);
}

bool PitchScreen::showsHint() const noexcept
{
    const auto& h = *history;
    // Four seconds of rows at a whole-number rate: 400 rows a second looks back 1600 rows, 1.5
    // looks back 4. With an empty history no row is checked and the hint shows.
    const double lookBack = hintAfterSeconds * std::trunc (getUsableFramesPerSecond());
    const int rows = static_cast<int> (std::min (lookBack, static_cast<double> (h.count)));
    for (int i = h.count - rows; i < h.count; ++i)
        if (isDrawableNote (h.detectedRing[historyIndex (h, i)]))
            return false;
    return true;
}

// Empty means no drawable value in any of the three rings; an empty history is blank.
bool PitchScreen::isBlank() const noexcept
{
    const auto& h = *history;
    for (int i = 0; i < h.count; ++i)
    {
        const int slot = historyIndex (h, i);
        if (isDrawableNote (h.detectedRing[slot]) || isDrawableNote (h.outputRing[slot]) || isDrawableNote (h.targetRing[slot]))
            return false;
    }
    return true;
}

PitchScreen::View PitchScreen::currentView() const
{
    // Fields in the order View declares them: blank, appendedRows, centre, framesPerSecond,
    // noteMask, light.
    return { isBlank(), history->appendedRows, getUsableCentreNote(), getUsableFramesPerSecond(),
             audioProcessor.getNoteMask(), lightTheme.load() };
}

bool PitchScreen::View::looksLike (const View& other) const noexcept
{
    // Rows that scroll through a blank history change nothing on screen.
    const bool sameRows = (blank && other.blank) || appendedRows == other.appendedRows;
    return sameRows && blank == other.blank && juce::exactlyEqual (centre, other.centre)
        && juce::exactlyEqual (framesPerSecond, other.framesPerSecond) && noteMask == other.noteMask && light == other.light;
}

void PitchScreen::repaintIfChanged()
{
    const auto view = currentView();
    // Compared with the view last requested, not the one last painted; the first call always
    // repaints because nothing was requested yet.
    if (requestedView.has_value() && requestedView->looksLike (view))
        return;

    requestedView = view;
    repaint (getLiveArea (getLocalBounds()));
}

void PitchScreen::updateCentre()
{
    // The centre is made usable first, so a NaN or out-of-range value never enters the follow
    // step, even when too few rows are voiced.
    centreNote = getUsableCentreNote();

    const auto& h = *history;
    // The last second of rows, limited to what the history holds: 400 rows a second with 250 rows
    // stored looks at 250.
    const int rows = static_cast<int> (std::min (std::trunc (getUsableFramesPerSecond()), static_cast<double> (h.count)));

    std::array<float, displayHistoryLength> voiced;
    int size = 0;
    for (int i = h.count - rows; i < h.count; ++i)
    {
        const float v = h.outputRing[historyIndex (h, i)];
        if (isDrawableNote (v))
            voiced[static_cast<size_t> (size++)] = v;
    }
    // With ten or fewer voiced rows the centre stays where it is.
    if (size < minRowsToFollow)
        return;

    // nth_element puts the median at the middle; for an even count it takes the upper of the two,
    // so 12 values use index 6.
    const auto middle = voiced.begin() + size / 2;
    std::nth_element (voiced.begin(), middle, voiced.begin() + size);
    const float gap = *middle - centreNote;
    // Follows a share of the gap and stays within the MIDI range: 35% when the median is more than
    // 5 semitones away, 8% otherwise.
    centreNote = std::clamp (centreNote + gap * (std::abs (gap) > farGapSemitones ? farFollowShare : nearFollowShare),
                             lowestMidiNote, highestMidiNote);
}

} // namespace zelfin
