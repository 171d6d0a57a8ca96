// Opens the plug-in's editor through the VST3 view, as a DAW does: attached to
// a window on a display (Xvfb), resized by the host, closed and opened again.
#include "LoadPlugin.h"
#include "support/TemporaryHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>

namespace
{
// Lets the plug-in's timers and the window system run (a modal loop: the
// test runs inside the application's initialise, not in a message callback).
void runMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Runs the message loop until the condition holds or 10 s have passed: a
// loaded machine only takes longer, and the caller's check then says why.
template <typename Condition>
void runMessagesUntil (Condition&& condition)
{
    constexpr int stepMs = 50, limitMs = 10000;
    for (int waited = 0; waited < limitMs && ! condition(); waited += stepMs)
        runMessages (stepMs);
}

juce::File windowFile (const TemporaryHome& home)
{
    return home.documents().getChildFile ("KORU-WORKS").getChildFile ("ZEL-FIN").getChildFile ("window.txt");
}

// The header strip's gradient line in a picture of the window: the plug-in
// drew its panel there, not an empty view.
bool showsThePanel (const juce::Image& picture, float scale)
{
    const auto lineColour = picture.getPixelAt (juce::roundToInt (600.0f * scale), juce::roundToInt (63.0f * scale));
    return lineColour.getBrightness() > 0.5f;
}

// The brightest red in an area: the knob captions are grey (red 0x93) until
// the pointer is over their knob, then white.
int brightestRed (const juce::Image& picture, juce::Rectangle<int> area)
{
    int brightest = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            brightest = juce::jmax (brightest, (int) picture.getPixelAt (x, y).getRed());
    return brightest;
}

void movePointerTo (juce::Component& window, juce::Point<int> position)
{
    if (Display* display = XOpenDisplay (nullptr))
    {
        XWarpPointer (display, None, (Window) (juce::pointer_sized_uint) window.getWindowHandle(), 0, 0, 0, 0,
                      position.x, position.y);
        XFlush (display);
        XCloseDisplay (display);
    }
}
}

TEST (EditorHost, OpensResizesAndClosesTheEditorThroughTheView)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "opening an editor needs a display: run under xvfb-run";

    const TemporaryHome home;
    ASSERT_TRUE (home.documents().createDirectory());
    auto instance = loadPlugin();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 1180);
        EXPECT_EQ (editor->getHeight(), 720);

        editor->addToDesktop (0);
        editor->setVisible (true);
        const auto snapshot = [&] { return juce::createSnapshotOfNativeWindow (editor->getWindowHandle()); };
        runMessagesUntil ([&] { return showsThePanel (snapshot(), 1.0f); });
        const auto picture = snapshot();
        EXPECT_EQ (picture.getWidth(), 1180);
        EXPECT_TRUE (showsThePanel (picture, 1.0f));

        // A knob's caption lights up while the pointer rests on the knob,
        // although the caption lies outside the knob's own bounds.
        const juce::Rectangle<int> humanizeCaption { 280, 574, 152, 16 };
        EXPECT_LT (brightestRed (picture, humanizeCaption), 0xc0);
        const auto captionRed = [&] { return brightestRed (snapshot(), humanizeCaption); };
        movePointerTo (*editor, { 356, 644 });
        runMessagesUntil ([&] { return captionRed() > 0xf0; });
        EXPECT_GT (captionRed(), 0xf0);
        movePointerTo (*editor, { 600, 300 });
        runMessagesUntil ([&] { return captionRed() < 0xc0; });
        EXPECT_LT (captionRed(), 0xc0);

        // The host resizes the view; the plug-in keeps the size about a second
        // later (30 ticks), and not before.
        editor->setSize (944, 576);
        runMessages (300);
        EXPECT_FALSE (windowFile (home).existsAsFile());
        runMessagesUntil ([&] { return windowFile (home).existsAsFile(); });
        EXPECT_EQ (windowFile (home).loadFileAsString().trim(), "944 576");
        runMessagesUntil ([&] { return showsThePanel (snapshot(), 0.8f); });
        const auto resized = snapshot();
        EXPECT_EQ (resized.getWidth(), 944);
        EXPECT_TRUE (showsThePanel (resized, 0.8f));
    }
    runMessages (200);

    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 944) << "a new view opens at the saved size";
        EXPECT_EQ (editor->getHeight(), 576);
        editor->addToDesktop (0);
        editor->setVisible (true);
        runMessages (300);
    }
    runMessages (200);
    instance.reset();
}
