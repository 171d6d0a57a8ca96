/*
 * Tests the editor window's sizing and its settings files. These are window.txt, holding the saved
 * size, and theme.txt. The panel is laid out once at 1180 x 720 and then scaled and centred inside
 * whatever window size the constrainer allows. A size the user sets is saved 30 ticks after the
 * last resize, or at once when the editor closes. Nothing is written when nothing changed.
 */
#include "EditorTestSupport.h"
#include "ThemeGuard.h"

#include "editor/Fonts.h"

#include <gtest/gtest.h>

// The editor window: settings files, the scaled panel, the size limits, the
// delayed size save, and pictures of the whole editor for people to look at.

using zelfin::ZelfinAudioProcessorEditor;

namespace
{

// Keeps the design aspect of 1180:720; for example 708 gives 432 and 1888 gives 1152.
int heightFor (int width) { return juce::roundToInt (width * 720.0 / 1180.0); }
}

TEST (EditorWindow, OpensAtTheDesignSizeAndWritesNothing)
{
    EditorOnProcessor e;
    const std::unique_ptr<juce::AudioProcessorEditor> fromProcessor (e.processor.createEditor());
    EXPECT_NE (dynamic_cast<ZelfinAudioProcessorEditor*> (fromProcessor.get()), nullptr);

    EXPECT_EQ (e.editor->getWidth(), 1180);
    EXPECT_EQ (e.editor->getHeight(), 720);
    EXPECT_TRUE (e.editor->isResizable());
    // Forty ticks is past the 30-tick save delay. Nothing was resized and no theme was switched,
    // so even closing writes neither file.
    e.tick (40);
    e.editor.reset();
    EXPECT_FALSE (e.settingsFile ("window.txt").exists());
    EXPECT_FALSE (e.settingsFile ("theme.txt").exists());
}

TEST (EditorWindow, RestoresTheSavedSizeAndTheme)
{
    struct Case { const char* windowText; int width; int height; float scale; };
    // Both "x" and a space separate the numbers. The height follows the width through the aspect,
    // so "708 9999" opens at 708 x 432. The scale is width / 1180, so 1416 gives 1.2.
    const Case cases[] = {
        { "1416x864",  1416, 864, 1.2f },
        { "708 9999",  708,  432, 0.6f },
        { "5000 3000", 1180, 720, 1.0f },   // out of range: the default
    };

    const ThemeGuard theme (false);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.windowText);
        // Each case gets its own settings folder, so one case's files never leak into the next.
        TemporaryHome home;
        ASSERT_TRUE (zelfin::getSettingsFolder().getChildFile ("window.txt").replaceWithText (c.windowText));
        ASSERT_TRUE (zelfin::getSettingsFolder().getChildFile ("theme.txt").replaceWithText ("light"));
        ZelfinAudioProcessor processor;
        {
            // The editor lives in an inner scope so that it is destroyed before the global theme
            // flag is reset for the next case.
            ZelfinAudioProcessorEditor editor (processor);
            EXPECT_EQ (editor.getWidth(), c.width);
            EXPECT_EQ (editor.getHeight(), c.height);
            EXPECT_FLOAT_EQ (editor.getContent().getTransform().mat00, c.scale);
            EXPECT_TRUE (zelfin::lightTheme.load());
        }
        zelfin::lightTheme = false;
    }
}

TEST (EditorWindow, ResizeLimitsAndAspect)
{
    EditorOnProcessor e;
    auto* constrainer = e.editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The limits are 0.6 and 1.6 times the 1180 x 720 design size.
    EXPECT_EQ (constrainer->getMinimumWidth(), 708);
    EXPECT_EQ (constrainer->getMinimumHeight(), 432);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1888);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1152);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1180.0 / 720.0);
}

TEST (EditorWindow, ScalesThePanelAndCentresItInAWindowOfAnotherShape)
{
    struct Case { int width; int height; juce::Rectangle<int> panel; const char* what; };
    // The scale is the smaller of width / 1180 and height / 720, and the leftover space is split
    // evenly. For 1416 x 600 the scale is 600 / 720 = 0.833, which gives a width of 984 and x =
    // (1416 - 984) / 2 = 216. For 1180 x 900 the scale is 1 and y = (900 - 720) / 2 = 90.
    const Case cases[] = {
        { 944,  576,  { 0, 0, 944, 576 },     "the design aspect at 0.8" },
        { 1888, 1152, { 0, 0, 1888, 1152 },   "the largest window" },
        { 1180, 900,  { 0, 90, 1180, 720 },   "too tall: centred vertically" },
        { 1416, 720,  { 118, 0, 1180, 720 },  "too wide: centred horizontally" },
        { 1416, 600,  { 216, 0, 984, 600 },   "too wide and low: scaled by the height" },
    };

    EditorOnProcessor e;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        e.editor->setSize (c.width, c.height);
        // The panel's own bounds stay at the design size; only its transform changes with the
        // window.
        EXPECT_EQ (e.content().getBounds(), juce::Rectangle<int> (0, 0, 1180, 720)) << "the panel never lays out again";
        EXPECT_EQ (e.content().getBoundsInParent(), c.panel);
    }
}

TEST (EditorWindow, SavesTheSize30TicksAfterTheLastResizeAndOnClose)
{
    EditorOnProcessor e;
    const auto windowFile = e.settingsFile ("window.txt");

    e.editor->setSize (944, 576);
    e.tick (20);
    e.editor->setSize (1416, 864);
    // The second resize restarted the count, so 29 ticks after it the file still does not exist.
    e.tick (29);
    EXPECT_FALSE (windowFile.exists()) << "a second resize starts the 30 ticks again";
    e.tick();
    EXPECT_EQ (windowFile.loadFileAsString().trim(), "1416 864");

    ASSERT_TRUE (windowFile.deleteFile());
    // Once the pending size is written nothing is left to save, so deleting the file and ticking
    // on does not bring it back.
    e.tick (40);
    EXPECT_FALSE (windowFile.exists()) << "written once per series of resizes";

    e.editor->setSize (708, 432);
    e.tick (10);
    // Closing ten ticks after the resize flushes the size that was still waiting.
    e.editor.reset();
    EXPECT_EQ (windowFile.loadFileAsString().trim(), "708 432") << "closing writes a pending size at once";
}

TEST (EditorWindow, SettingTheSavedSizeAgainIsNoUserResize)
{
    // The standalone window sets the editor's bounds itself when it opens.
    EditorOnProcessor e;
    // These bounds repeat the size the editor already has. The save stays off even though the
    // position differs.
    e.editor->setBounds (30, 40, 1180, 720);
    e.tick (40);
    e.editor.reset();
    EXPECT_FALSE (e.settingsFile ("window.txt").exists());
}

TEST (EditorWindow, ShowsTooltipsInTheEditorFont)
{
    EditorOnProcessor e;
    juce::TooltipWindow* tooltips = nullptr;
    // The tooltip window is a direct child of the editor; if several matched, the last one would
    // be kept.
    for (auto* child : e.editor->getChildren())
        if (auto* t = dynamic_cast<juce::TooltipWindow*> (child))
            tooltips = t;
    ASSERT_NE (tooltips, nullptr);

    // The editor's look-and-feel lays out the tooltip, and its first run must use the medium
    // typeface.
    const auto layout = zelfin::ZelfinLookAndFeel::layoutTooltip ("Light / Dark", juce::Colours::white);
    ASSERT_GT (layout.getNumLines(), 0);
    const auto& run = *layout.getLine (0).runs.getFirst();
    EXPECT_EQ (run.font.getTypefacePtr(), zelfin::getMediumTypeface());
}

TEST (EditorWindow, RendersTheWholeEditor)
{
    for (const bool light : { false, true })
        for (const int width : { 708, 1180, 1888 })
        {
            const ThemeGuard theme (light);
            EditorOnProcessor e;
            // Each shade is pictured at the smallest, design and largest width.
            e.editor->setSize (width, heightFor (width));
            const auto picture = snapshotOf (*e.editor);
            EXPECT_EQ (picture.getWidth(), width);
            // The corner of the panel carries the background, never the window colour.
            EXPECT_NE (picture.getPixelAt (width / 2, 100), juce::Colour (ZelfinAudioProcessorEditor::backgroundArgb));
            writePng (picture, juce::String ("editor_") + (light ? "light_" : "dark_") + juce::String (width) + ".png");
        }
}
