// Opens the plug-in's editor through the VST3 view, as a DAW does: attached to
// a window on a display (Xvfb), resized by the host, closed and opened again.
#include "LoadPlugin.h"
#include "support/TemporaryHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Lets the plug-in's timers and the window system run (a modal loop: the
// test runs inside the application's initialise, not in a message callback).
void runMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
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
        runMessages (800);
        const auto picture = juce::createSnapshotOfNativeWindow (editor->getWindowHandle());
        EXPECT_EQ (picture.getWidth(), 1180);
        EXPECT_TRUE (showsThePanel (picture, 1.0f));

        // The host resizes the view; the plug-in keeps the size about a second later.
        editor->setSize (944, 576);
        runMessages (1800);
        EXPECT_EQ (windowFile (home).loadFileAsString().trim(), "944 576");
        const auto resized = juce::createSnapshotOfNativeWindow (editor->getWindowHandle());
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
