// Draws the editor's images: the dark and the light background of the note
// readout and the company logo. Run by hand after a change, outputs committed:
//
//     build/tools/make_assets resources/images [preview folder]
//
// Everything is drawn from code with a fixed random seed, so a run gives the
// same pictures again.

#include "editor/Fonts.h"
#include "editor/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <iostream>

namespace
{
using juce::Colour;

// The readout shows a band of 292 x 238 cropped from the full width, starting
// a tenth of the way down; square pictures leave room for that crop.
constexpr int backgroundSize = 760;
// The logo's 5:2 shape matches the 100 x 40 copy that writePreviews draws on the header, so that
// small copy is not stretched.
constexpr int logoWidth = 500, logoHeight = 200;
// JPEG quality on JUCE's 0 to 1 scale; it applies only to the two background files, because the
// logo and previews are PNG.
constexpr float jpegQuality = 0.9f;

// Holds every colour and strength that drawBackground reads, so one drawing routine gives both
// themes. The alphas are base values that drawBackground scales again for each layer.
struct BackgroundPalette
{
    Colour top, bottom;                 // base gradient
    Colour glowA, glowB;                // two large soft light pools
    // Shared by the side glows, the stage beams and the bloom, each with its own factor; for
    // example the dark beam alpha is 0.22 × 0.35 = 0.077.
    float glowAlpha;
    Colour waveStart, waveEnd;          // the ribbon, left to right
    float waveAlpha;
    Colour laneColour;                  // faint pitch lanes behind the ribbon
    float laneAlpha;
    Colour bokehA, bokehB, bokehC;
    float bokehAlpha;
    Colour vignette;
    float vignetteAlpha;
    // With 3, nextInt (7) - 3 gives shifts from -3 to +3.
    int grainLevels;                    // +/- this many 8-bit steps of noise
};

// Filled by position, so the values must stay in the struct's field order. Adding a field means
// updating both palettes.
const BackgroundPalette darkPalette {
    Colour (0xff04060b), Colour (0xff0a0f1a),
    Colour (0xff24c9ff), Colour (0xffb46bff), 0.22f,
    Colour (0xff24c9ff), Colour (0xffb46bff), 0.55f,
    Colour (0xff7f9cc7), 0.06f,
    Colour (0xff24c9ff), Colour (0xffb46bff), Colour (0xffdfe7f4), 0.16f,
    Colour (0xff000000), 0.75f,
    3,
};

const BackgroundPalette lightPalette {
    Colour (0xfff6f9fd), Colour (0xffe3eaf4),
    Colour (0xff7fdcff), Colour (0xffcfa6ff), 0.30f,
    Colour (0xff1888ac), Colour (0xff6e429c), 0.42f,
    Colour (0xff4a5d7a), 0.06f,
    Colour (0xffffffff), Colour (0xffd9c2ff), Colour (0xffa9e6ff), 0.55f,
    Colour (0xffc9d4e4), 0.55f,
    2,
};

// The radial gradient fades from the given alpha at the centre to fully transparent at distance
// radius. The ellipse has a diameter of 2 × radius, so the fade reaches zero exactly at its edge
// and leaves no hard rim.
void fillSoftCircle (juce::Graphics& g, juce::Point<float> centre, float radius, Colour colour, float alpha)
{
    g.setGradientFill ({ colour.withAlpha (alpha), centre, colour.withAlpha (0.0f), centre.translated (radius, 0.0f), true });
    g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
}

// A voice-like burst: a loud middle with a softer phrase either side.
float waveEnvelope (float t)
{
    // A Gaussian bump: 1 at its centre, and about 0.37 one width away.
    const auto bump = [] (float x, float centre, float width) { return std::exp (-std::pow ((x - centre) / width, 2.0f)); };
    // At t = 0.52 this is about 1.15, because the two side bumps are near zero there. At t = 0 it
    // is about 0.25, so the wave never goes fully flat.
    return 0.25f + 0.9f * bump (t, 0.52f, 0.16f) + 0.45f * bump (t, 0.2f, 0.08f) + 0.35f * bump (t, 0.82f, 0.07f);
}

// Samples 381 points of a carrier sine whose height follows waveEnvelope, plus a slow wobble of
// ±18 px over 0.7 cycles. The phase and drift arguments shift the two sines so that strands built
// from the same settings can differ.
juce::Path wavePath (float size, float centreY, float amplitude, float cycles, float phase, float drift)
{
    constexpr int steps = 380;
    juce::Path p;
    for (int i = 0; i <= steps; ++i)
    {
        const float t = (float) i / (float) steps;
        // x runs from -20 to size + 20, so both ends and their stroke caps fall outside the
        // picture.
        const float x = -20.0f + t * (size + 40.0f);
        const float carrier = std::sin (juce::MathConstants<float>::twoPi * (cycles * t) + phase);
        const float slow = std::sin (juce::MathConstants<float>::twoPi * (0.7f * t) + drift);
        const float y = centreY + amplitude * waveEnvelope (t) * carrier + 18.0f * slow;
        if (i == 0)
            p.startNewSubPath (x, y);
        else
            p.lineTo (x, y);
    }
    return p;
}

// Adds the same shift n to red, green and blue, so the noise changes brightness without tinting.
// Values are clamped to 0..255.
void addGrain (juce::Image& image, int levels, juce::Random& random)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            // One draw per pixel, row by row. The result depends on how many draws the bokeh loop
            // made before.
            const int n = random.nextInt (2 * levels + 1) - levels;
            const auto shift = [n] (juce::uint8 v) { return (juce::uint8) juce::jlimit (0, 255, (int) v + n); };
            pixels.setPixelColour (x, y, Colour (shift (c.getRed()), shift (c.getGreen()), shift (c.getBlue())));
        }
    }
}

// Layers are painted back to front: base gradient, glows, beams, lanes, bokeh, bloom, ribbon,
// vignette, grain. Each layer blends over the ones before, so reordering them changes the picture.
juce::Image drawBackground (const BackgroundPalette& p)
{
    const float s = (float) backgroundSize;
    juce::Image image (juce::Image::RGB, backgroundSize, backgroundSize, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // Each call makes a fresh generator with the same seed, and both palettes make the same number
    // of draws. So the dark and light pictures share the bokeh layout and the grain pattern.
    juce::Random random (0x5eed);

    g.setGradientFill (juce::ColourGradient::vertical (p.top, 0.0f, p.bottom, s));
    g.fillAll();

    // Two pools of light, as from coloured studio lamps off to the sides.
    fillSoftCircle (g, { s * 0.18f, s * 0.30f }, s * 0.62f, p.glowA, p.glowAlpha);
    // The right glow is larger and, for the dark palette, 0.22 × 1.2 = 0.264 strong.
    fillSoftCircle (g, { s * 0.86f, s * 0.56f }, s * 0.70f, p.glowB, p.glowAlpha * 1.2f);
    fillSoftCircle (g, { s * 0.52f, s * 0.44f }, s * 0.34f, p.glowB, p.glowAlpha * 0.5f);

    // Stage light falling from above onto the middle of the picture.
    for (const float beamX : { 0.38f, 0.64f })
    {
        // A trapezoid 0.06 s wide at the top (about 46 px) and 0.32 s wide (about 243 px) at y =
        // 0.62 s (about 471 px). Its gradient fades out at that bottom edge.
        juce::Path beam;
        beam.startNewSubPath (s * (beamX - 0.03f), 0.0f);
        beam.lineTo (s * (beamX + 0.03f), 0.0f);
        beam.lineTo (s * (beamX + 0.16f), s * 0.62f);
        beam.lineTo (s * (beamX - 0.16f), s * 0.62f);
        beam.closeSubPath();
        g.setGradientFill (juce::ColourGradient::vertical (p.bokehC.withAlpha (p.glowAlpha * 0.35f), 0.0f,
                                                           p.bokehC.withAlpha (0.0f), s * 0.62f));
        g.fillPath (beam);
    }

    // Pitch lanes: a faint staff behind the voice, fading towards the sides.
    constexpr float laneSpacing = 38.0f;
    // Lanes sit at 19, 57, 95 and so on, every 38 px: 20 lines in 760 px.
    for (float y = laneSpacing * 0.5f; y < s; y += laneSpacing)
    {
        // Transparent at both ends with the lane alpha added at the midpoint, so each 1 px line
        // fades out towards the left and right.
        juce::ColourGradient lane (p.laneColour.withAlpha (0.0f), 0.0f, y, p.laneColour.withAlpha (0.0f), s, y, false);
        lane.addColour (0.5, p.laneColour.withAlpha (p.laneAlpha));
        g.setGradientFill (lane);
        g.fillRect (0.0f, y, s, 1.0f);
    }

    // Bokeh: out-of-focus lights, mostly in the part of the picture the crop shows.
    const Colour bokehColours[] = { p.bokehA, p.bokehB, p.bokehC };
    // Each light takes five draws in a fixed order (x, y, radius, colour, alpha). Changing the
    // count or order moves every later light and the grain.
    for (int i = 0; i < 46; ++i)
    {
        // y stays between 0.08 s and 0.70 s (about 61 to 532 px), mostly inside the band the
        // readout crops.
        const juce::Point<float> centre { random.nextFloat() * s, s * (0.08f + 0.62f * random.nextFloat()) };
        // The power of 2.2 favours small lights: a draw of 0.5 gives about 5 + 34 × 0.218 ≈ 12 px,
        // and the full range is 5 to 39 px.
        const float radius = 5.0f + 34.0f * std::pow (random.nextFloat(), 2.2f);
        const auto colour = bokehColours[random.nextInt (3)];
        // Strength varies from 35% to 100% of bokehAlpha.
        const float alpha = p.bokehAlpha * (0.35f + 0.65f * random.nextFloat());
        g.setColour (colour.withAlpha (alpha * 0.55f));
        g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
        g.setColour (colour.withAlpha (alpha * 0.6f));
        g.drawEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre), 1.0f);
        // A faint halo 2.2 times the disc's radius softens its surroundings.
        fillSoftCircle (g, centre, radius * 2.2f, colour, alpha * 0.25f);
    }

    // The ribbon: a bundle of wave lines with drifting phase, like a voice
    // seen as light. A wide soft pass first, then the fine strands.
    const float ribbonY = s * 0.43f;
    // The colour runs from waveStart to waveEnd across the width. It is at 30% of the given alpha
    // at both edges and full between 35% and 70% of the width, so the ribbon is brightest near the
    // bloom.
    const auto ribbonFill = [&] (float alpha)
    {
        juce::ColourGradient fill (p.waveStart.withAlpha (alpha * 0.3f), 0.0f, 0.0f, p.waveEnd.withAlpha (alpha * 0.3f), s, 0.0f, false);
        fill.addColour (0.35, p.waveStart.withAlpha (alpha));
        fill.addColour (0.7, p.waveEnd.withAlpha (alpha));
        return fill;
    };

    // Bloom where the voice is loudest.
    fillSoftCircle (g, { s * 0.52f, ribbonY - 10.0f }, s * 0.24f, p.waveEnd, p.glowAlpha * 0.6f);
    fillSoftCircle (g, { s * 0.50f, ribbonY - 10.0f }, s * 0.12f, p.waveStart, p.glowAlpha * 0.4f);

    // The spine uses the same amplitude, cycle count and phase as the middle strands, with no
    // drift, so the strands gather around it.
    const auto spine = wavePath (s, ribbonY, 70.0f, 3.2f, 0.4f, 0.0f);
    // Three overlapping soft strokes, each at 9% of waveAlpha. Where all three overlap, near the
    // centre line, the glow is strongest.
    for (const float width : { 46.0f, 26.0f, 12.0f })
    {
        g.setGradientFill (ribbonFill (p.waveAlpha * 0.09f));
        g.strokePath (spine, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    constexpr int strands = 28;
    for (int i = 0; i < strands; ++i)
    {
        // spread = sin(π u) is 0 for the outermost strands and close to 1 in the middle. Strand 0
        // sits 13 px above ribbonY with amplitude 38.5, alpha 0.18 × waveAlpha and width 0.6. A
        // middle strand has amplitude close to 70, alpha close to 0.68 × waveAlpha and width close
        // to 1.5.
        const float u = (float) i / (float) (strands - 1);
        const float spread = std::sin (juce::MathConstants<float>::pi * u);
        const auto strand = wavePath (s, ribbonY + (u - 0.5f) * 26.0f, 70.0f * (0.55f + 0.45f * spread),
                                      3.2f, 0.4f + (u - 0.5f) * 1.3f, (u - 0.5f) * 0.8f);
        g.setGradientFill (ribbonFill (p.waveAlpha * (0.18f + 0.5f * spread * spread)));
        g.strokePath (strand, juce::PathStrokeType (0.6f + 0.9f * spread));
    }

    // The bright core line, drawn last so it sits on top of the strands; for the dark palette it
    // is 0.55 × 1.4 = 0.77 strong.
    g.setGradientFill (ribbonFill (p.waveAlpha * 1.4f));
    g.strokePath (spine, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Vignette to keep the edges quiet under the readout's texts.
    juce::ColourGradient vignette (p.vignette.withAlpha (0.0f), s * 0.5f, s * 0.45f,
                                   p.vignette.withAlpha (p.vignetteAlpha), s * 1.08f, s * 0.45f, true);
    // The radial gradient runs from clear at (0.5 s, 0.45 s) to the vignette alpha 0.58 s (about
    // 441 px) away, so the corners darken most.
    g.setGradientFill (vignette);
    g.fillAll();

    // Grain goes on last so it covers every layer evenly. It continues the generator used for the
    // bokeh.
    addGrain (image, p.grainLevels, random);
    return image;
}

// A koru: a fern frond unrolling, drawn as a spiral that thickens outwards,
// filled as one outline so that its edges stay clean.
juce::Path koruPath (juce::Point<float> centre, float outerRadius, juce::Rectangle<float>& tipArea)
{
    // The spiral makes 1.6 turns. Its radius grows from 20% of outerRadius to the full value while
    // its width grows from 8 to 19.
    constexpr int steps = 400;
    constexpr float turns = 1.6f;
    constexpr float innerShare = 0.2f;
    constexpr float innerWidth = 8.0f, outerWidth = 19.0f;

    const auto spiralPoint = [&] (float t)
    {
        // Angle 0 points straight up from the centre, and the spiral turns clockwise on screen as
        // t grows.
        const float angle = juce::MathConstants<float>::twoPi * turns * t;
        // For an outerRadius of 70, the radius runs from 14 at t = 0 to 70 at t = 1.
        const float r = outerRadius * (innerShare + (1.0f - innerShare) * t);
        return juce::Point<float> { centre.x + r * std::sin (angle), centre.y - r * std::cos (angle) };
    };

    juce::Array<juce::Point<float>> left, right;
    for (int i = 0; i <= steps; ++i)
    {
        const float t = (float) i / (float) steps;
        const auto p = spiralPoint (t);
        // A central difference gives the direction of travel. At the ends it samples just outside
        // 0..1, which the formula handles.
        const auto tangent = spiralPoint (t + 0.001f) - spiralPoint (t - 0.001f);
        // A unit perpendicular, so halfWidth is measured in pixels on either side of the centre
        // line.
        const auto normal = juce::Point<float> { -tangent.y, tangent.x } / tangent.getDistanceFromOrigin();
        // Half-width runs from 4 to 9.5. The 0.8 power makes the frond thicken early.
        const float halfWidth = 0.5f * (innerWidth + (outerWidth - innerWidth) * std::pow (t, 0.8f));
        left.add (p + normal * halfWidth);
        right.add (p - normal * halfWidth);
    }

    juce::Path outline;
    // Runs out along one edge and back along the other to form one closed polygon. A gradient fill
    // over it then has no seams from overlapping strokes.
    outline.startNewSubPath (left.getFirst());
    for (const auto& p : left)
        outline.lineTo (p);
    for (int i = right.size(); --i >= 0;)
        outline.lineTo (right[i]);
    outline.closeSubPath();

    // A rounded outer tip.
    tipArea = juce::Rectangle<float> (outerWidth, outerWidth).withCentre (spiralPoint (1.0f));
    // tipArea is an out-parameter: a circle 19 px across at the spiral's end, matching the full
    // width there (2 × 9.5). The caller must fill it with the same brush to round off the end.
    return outline;
}

juce::Image drawLogo()
{
    // An ARGB image cleared to transparent, so the logo keeps its alpha in the PNG. The mark sits
    // in the left 200 px square and the words sit to its right.
    juce::Image image (juce::Image::ARGB, logoWidth, logoHeight, true, juce::SoftwareImageType());
    juce::Graphics g (image);

    const Colour cyan (zelfin::accentCyanArgb), violet (zelfin::accentVioletArgb);
    const juce::Point<float> centre { 100.0f, 100.0f };
    constexpr float markRadius = 70.0f;

    fillSoftCircle (g, centre, 98.0f, violet, 0.2f);
    fillSoftCircle (g, centre, 60.0f, cyan, 0.1f);

    // A diagonal gradient over the mark's bounding square, shared by the outline and its tip so
    // they join without a visible edge.
    g.setGradientFill ({ cyan, centre.x - markRadius, centre.y - markRadius,
                         violet, centre.x + markRadius, centre.y + markRadius, false });
    juce::Rectangle<float> tip;
    g.fillPath (koruPath (centre, markRadius, tip));
    g.fillEllipse (tip);

    // The bud at the heart of the curl.
    constexpr float budDiameter = 15.0f;
    g.setColour (cyan);
    // Placed 14 px above the centre (0.2 × 70), the point where the spiral begins, so the bud
    // covers the curl's inner end.
    g.fillEllipse (juce::Rectangle<float> (budDiameter, budDiameter).withCentre (centre.translated (0.0f, -markRadius * 0.2f)));

    const juce::Rectangle<float> wordArea { 204.0f, 34.0f, 290.0f, 132.0f };
    // The upper word gets y 34 to 114. The lower word starts 84 px down (y 118 to 166), leaving a
    // 4 px gap.
    const auto top = wordArea.withHeight (80.0f);
    g.setGradientFill ({ Colour (0xffffffff), top.getX(), 0.0f, Colour (0xffdfe7f4), top.getRight(), 0.0f, false });
    zelfin::drawTrackedText (g, "KORU", top, zelfin::makeFont (88.0f, zelfin::boldWeight), 5.0f,
                             juce::Justification::centredLeft);

    const auto bottom = wordArea.withTrimmedTop (84.0f);
    // The colour sweep spans 260 px from the lower word's left edge.
    g.setGradientFill ({ cyan, bottom.getX(), 0.0f, violet, bottom.getX() + 260.0f, 0.0f, false });
    zelfin::drawTrackedText (g, "WORKS", bottom, zelfin::makeFont (42.0f, zelfin::mediumWeight), 17.0f,
                             juce::Justification::centredLeft);
    return image;
}

// Deletes the file first, because JUCE's FileOutputStream writes at the end of an existing file.
// Returns false if the stream cannot open or the format fails to write.
bool writeImage (const juce::Image& image, const juce::File& file, juce::ImageFileFormat& format)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && format.writeImageToStream (image, out);
}

// How the pictures will look in place: each background as the readout crops
// and fades it, and the logo on the header, full size and at its 40 px height.
void writePreviews (const juce::File& folder, const juce::Image& dark, const juce::Image& light, const juce::Image& logo)
{
    constexpr int bandWidth = 292, bandHeight = 238, readoutHeight = 398;
    juce::PNGImageFormat png;
    // Sets the global theme flag so mapThemeColour and the accent getters pick the right theme.
    // Afterwards it resets the flag to false rather than to its earlier value.
    const auto readout = [&] (const juce::Image& photo, bool lightTheme)
    {
        zelfin::lightTheme = lightTheme;
        juce::Image preview (juce::Image::RGB, bandWidth, readoutHeight, true);
        juce::Graphics g (preview);
        const auto card = zelfin::mapThemeColour (Colour (0xff0b1019));
        g.fillAll (card);
        // The crop keeps the band's aspect ratio: 760 × 238 / 292 ≈ 619.45, which rounds to 619
        // source rows. They start at row 76, so they end at row 695, inside the picture.
        const int sh = juce::roundToInt ((float) photo.getWidth() * bandHeight / bandWidth);
        const int sy = juce::roundToInt ((float) photo.getHeight() * 0.1f);
        g.drawImage (photo, 0, 0, bandWidth, bandHeight, 0, sy, photo.getWidth(), sh);
        // Fades the photo into the card colour from 40% of the band's height (about 95 px) down to
        // its bottom edge.
        g.setGradientFill ({ card.withAlpha (0.0f), 0.0f, bandHeight * 0.4f, card, 0.0f, (float) bandHeight, false });
        g.fillRect (0, 0, bandWidth, bandHeight);
        // Darkens the top 46 px so the small label reads over the photo.
        g.setGradientFill ({ card.withAlpha (0.55f), 0.0f, 0.0f, card.withAlpha (0.0f), 0.0f, 46.0f, false });
        g.fillRect (0, 0, bandWidth, 46);
        zelfin::drawSpacedText (g, "NOTE", { 18.0f, 12.0f, 256.0f, 18.0f },
                                zelfin::mapThemeColour (Colour (0xffdfe7f4)), 10.5f, juce::Justification::centredLeft);
        g.setGradientFill ({ zelfin::getAccentCyan(), 58.0f, 0.0f, zelfin::getAccentViolet(), 234.0f, 0.0f, false });
        g.setFont (zelfin::makeFont (76.0f, zelfin::boldWeight));
        g.drawText ("A3", juce::Rectangle<float> (18.0f, 154.0f, 256.0f, 104.0f), juce::Justification::centred, false);
        zelfin::lightTheme = false;
        return preview;
    };

    // The logo is drawn at full size at (20, 20), and scaled to 100 × 40 at (560, 260).
    juce::Image header (juce::Image::RGB, 700, 330, true);
    {
        juce::Graphics g (header);
        g.fillAll (Colour (0xff06080d));
        g.drawImageAt (logo, 20, 20);
        g.drawImage (logo, 560, 260, 100, 40, 0, 0, logo.getWidth(), logo.getHeight());
    }

    // Lossless PNG copies of the backgrounds, written next to the crops for comparison. The
    // results of these preview writes are not checked and do not affect the exit code.
    writeImage (dark.convertedToFormat (juce::Image::RGB), folder.getChildFile ("veyra_dark.png"), png);
    writeImage (light.convertedToFormat (juce::Image::RGB), folder.getChildFile ("veyra_light.png"), png);
    writeImage (readout (dark, false), folder.getChildFile ("readout_dark.png"), png);
    writeImage (readout (light, true), folder.getChildFile ("readout_light.png"), png);
    writeImage (header, folder.getChildFile ("logo_on_header.png"), png);
}
}

int main (int argc, char** argv)
{
    // Exit code 2 means wrong usage; 1 means the output could not be written.
    if (argc != 2 && argc != 3)
    {
        std::cerr << "usage: make_assets OUTPUT_FOLDER [PREVIEW_FOLDER]\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI framework;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    // JUCE's createDirectory also succeeds when the folder already exists, so reruns overwrite the
    // files in place.
    if (! folder.createDirectory())
    {
        std::cerr << "make_assets: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (jpegQuality);
    juce::PNGImageFormat png;

    const auto dark = drawBackground (darkPalette);
    const auto light = drawBackground (lightPalette);
    const auto logo = drawLogo();
    // The && stops at the first failed write, so later files are not written.
    const bool ok = writeImage (dark, folder.getChildFile ("veyra_dark.jpg"), jpeg)
                 && writeImage (light, folder.getChildFile ("veyra_light.jpg"), jpeg)
                 && writeImage (logo, folder.getChildFile ("koruworks_logo.png"), png);
    if (! ok)
    {
        std::cerr << "make_assets: writing into " << folder.getFullPathName() << " failed\n";
        return 1;
    }

    if (argc == 3)
    {
        const auto previews = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
        // The result is not checked; a failed preview folder makes the preview writes fail
        // silently.
        previews.createDirectory();
        writePreviews (previews, dark, light, logo);
    }
    return 0;
}
