// Pictures the whole X screen into a PNG file and lists the top-level windows,
// for checks of the standalone program under Xvfb (no window manager there).
//
//     screen_capture OUT.png
//
// Prints one line per mapped top-level window: "window WIDTHxHEIGHT+X+Y
// BRIGHTNESS", the brightness being the mean over the window's pixels (0..1),
// which tells a light theme from a dark one.
#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <iostream>

namespace
{
juce::Image captureRoot (Display* display, Window root)
{
    XWindowAttributes attributes {};
    XGetWindowAttributes (display, root, &attributes);
    XImage* x = XGetImage (display, root, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap);
    if (x == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, attributes.width, attributes.height, false);
    for (int y = 0; y < attributes.height; ++y)
        for (int px = 0; px < attributes.width; ++px)
        {
            const auto pixel = XGetPixel (x, px, y);
            image.setPixelAt (px, y, juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff),
                                                   (juce::uint8) (pixel & 0xff)));
        }
    XDestroyImage (x);
    return image;
}

float meanBrightness (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    if (area.isEmpty())
        return 0.0f;
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += image.getPixelAt (x, y).getBrightness();
    return (float) (sum / ((double) area.getWidth() * area.getHeight()));
}
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: screen_capture OUT.png\n";
        return 2;
    }

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::cerr << "no display\n";
        return 1;
    }
    const Window root = DefaultRootWindow (display);
    const auto image = captureRoot (display, root);

    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree (display, root, &rootReturn, &parent, &children, &count) != 0)
    {
        for (unsigned i = 0; i < count; ++i)
        {
            XWindowAttributes a {};
            if (XGetWindowAttributes (display, children[i], &a) != 0 && a.map_state == IsViewable)
                std::cout << "window " << a.width << "x" << a.height << "+" << a.x << "+" << a.y << " "
                          << meanBrightness (image, { a.x, a.y, a.width, a.height }) << "\n";
        }
        XFree (children);
    }

    XCloseDisplay (display);

    juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1])));
    out.deleteFile();
    juce::FileOutputStream stream (out);
    return image.isValid() && juce::PNGImageFormat().writeImageToStream (image, stream) ? 0 : 1;
}
