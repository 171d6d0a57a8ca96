#pragma once

// Pictures of components drawn without a display: snapshots to compare pixel
// by pixel, and PNG files for people to look at (under ZELFIN_RENDER_DIR).

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelfin::test
{

// The component and its children as they paint, on a transparent ground.
inline juce::Image snapshot (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

inline bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Writes the picture as a PNG file of that name into the render folder.
inline bool writeRender (const juce::Image& image, const juce::String& fileName)
{
    const juce::File folder (ZELFIN_RENDER_DIR);
    if (! folder.createDirectory())
        return false;

    const auto file = folder.getChildFile (fileName);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

} // namespace zelfin::test
