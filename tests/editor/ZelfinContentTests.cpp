/*
 * Drives the main panel as a user would and checks what reaches the processor. Knobs and choice
 * boxes change their parameters, the preset buttons and list set the program, the note buttons set
 * the mask, and the theme button sets the theme. The timer is run by hand through e.tick().
 * ParameterEventLog records the processor's parameter events and ProgramChangeCounter counts
 * program changes. RepaintProbe records which areas each tick repaints. Pixel comparisons check
 * that the background cache and the pitch screen's own backdrop paint what a plain paint would.
 */
#include "EditorTestSupport.h"
#include "ThemeGuard.h"

#include "editor/PanelReadouts.h"
#include "processor/FactoryPresets.h"
#include "processor/Scales.h"
#include "support/ParameterAccess.h"
#include "support/ParameterEventLog.h"

#include <gtest/gtest.h>

// The main panel driven as a user drives it, with the timer's ticks called by
// hand: controls, presets, note buttons, theme and the strip's readouts.

using zelfin::ZelfinContent;

namespace
{
using Kind = ParameterEventLog::Kind;

// Counts the host's "program changed" notices.
struct ProgramChangeCounter : private juce::AudioProcessorListener
{
    // It registers on construction and unregisters on destruction, so it must not outlive the
    // processor. Each test creates it after the fixture's processor.
    explicit ProgramChangeCounter (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~ProgramChangeCounter() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    // Only notices flagged programChanged count; parameter-value notices are ignored.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged)
            ++count;
    }

    juce::AudioProcessor& processor;
    int count = 0;
};

juce::Slider& knob (ZelfinContent& c, size_t i) { return c.knobs[i].slider; }
}

TEST (MainPanel, EveryControlEditsItsParameterAsOneGesture)
{
    struct KnobCase { size_t knob; const char* id; double value; bool bipolar; };
    const KnobCase knobCases[] = {
        { 0, "retune",    150.0, false },
        { 1, "humanize",   30.0, false },
        { 2, "throat",    120.0, true },
        { 3, "transpose",  -5.0, true },
        { 4, "tracking",   70.0, false },
        { 5, "mix",        40.0, false },
        { 6, "output",     -6.0, true },
    };

    EditorOnProcessor e;
    auto& c = e.content();
    for (const auto& k : knobCases)
    {
        SCOPED_TRACE (k.id);
        auto& slider = knob (c, k.knob);
        // Only throat, transpose and output carry the bipolar property.
        EXPECT_EQ (slider.getProperties().contains (zelfin::bipolarProperty), k.bipolar);
        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);

        ParameterEventLog log (e.processor);
        {
            // What a drag, a double-click and a typed value do around the change.
            const juce::Slider::ScopedDragNotification drag (slider);
            slider.setValue (k.value, juce::sendNotificationSync);
        }
        EXPECT_NEAR (e.processor.parameters.getRawParameterValue (k.id)->load(), k.value, 1e-3);
        EXPECT_EQ (log.events, ParameterEventLog::editsOf ({ indexOf (e.processor, k.id) }));

        auto* parameter = e.processor.parameters.getParameter (k.id);
        EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
        // Double-clicking returns the parameter's default, converted from the normalised 0..1
        // range to the knob's plain units.
        EXPECT_NEAR (slider.getDoubleClickReturnValue(), parameter->convertFrom0to1 (parameter->getDefaultValue()), 1e-4);
    }

    // Each case names its box through a pointer to a ZelfinContent member, so one loop can cover
    // all five choices.
    struct ChoiceCase { ZelfinContent::Choice ZelfinContent::* choice; const char* id; int items; int pick; };
    const ChoiceCase choiceCases[] = {
        { &ZelfinContent::keyChoice,      "key",      12, 9 },
        { &ZelfinContent::scaleChoice,    "scale",    12, 2 },
        { &ZelfinContent::voiceChoice,    "voice",     3, 2 },
        { &ZelfinContent::midiModeChoice, "midiMode",  3, 1 },
        { &ZelfinContent::modeChoice,     "mode",      2, 1 },
    };
    for (const auto& ch : choiceCases)
    {
        SCOPED_TRACE (ch.id);
        auto& box = (c.*ch.choice).box;
        EXPECT_EQ (box.getNumItems(), ch.items);

        ParameterEventLog log (e.processor);
        box.setSelectedItemIndex (ch.pick, juce::sendNotificationSync);
        // A box's item index is the parameter's integer value; for example, index 9 in key sets
        // key to 9.
        EXPECT_EQ ((int) e.processor.parameters.getRawParameterValue (ch.id)->load(), ch.pick);
        EXPECT_EQ (log.events, ParameterEventLog::editsOf ({ indexOf (e.processor, ch.id) }));
    }
    EXPECT_EQ (c.modeChoice.box.getItemText (1), "STUDIO");
}

TEST (MainPanel, TypingIntoAKnobsValueBoxSetsTheParameter)
{
    EditorOnProcessor e;
    auto& slider = knob (e.content(), 3);
    juce::Label* valueBox = nullptr;
    // The value box is the slider's Label child; if several Labels were present, the last would be
    // used.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            valueBox = label;
    ASSERT_NE (valueBox, nullptr);

    ParameterEventLog log (e.processor);
    // Typing 7 into transpose's box sets the parameter to 7 as a single edit.
    valueBox->setText ("7", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (e.processor.transposeParam->load(), 7.0f);
    EXPECT_EQ (log.events, ParameterEventLog::editsOf ({ indexOf (e.processor, "transpose") }));
}

TEST (MainPanel, PresetButtonsWrapAndTellTheHost)
{
    struct Case { int from; bool next; int expected; const char* what; };
    // There are 13 factory presets, numbered 0 to 12, so stepping wraps between 0 and 12.
    const Case cases[] = {
        { 0,  false, 12, "< at the first preset wraps to the last" },
        { 12, true,  0,  "> at the last preset wraps to the first" },
        { 5,  true,  6,  "> steps on" },
        { 5,  false, 4,  "< steps back" },
    };

    EditorOnProcessor e;
    auto& c = e.content();
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        e.processor.applyFactoryPreset (k.from);
        // The counter is made after the starting preset is applied, so only the button's program
        // change is counted.
        ProgramChangeCounter programChanges (e.processor);
        (k.next ? c.nextButton : c.previousButton).onClick();
        EXPECT_EQ (e.processor.currentProgram.load(), k.expected);
        // Checking the mix against the preset table shows that the preset's values were applied,
        // not just its number.
        EXPECT_FLOAT_EQ (e.processor.mixParam->load(), zelfin::factoryPresets[(size_t) k.expected].mixPercent);
        EXPECT_EQ (programChanges.count, 1);
    }
}

TEST (MainPanel, ThePresetListAppliesOncePickedAndOnlyFollowsOnTicks)
{
    EditorOnProcessor e;
    auto& c = e.content();
    // List IDs are program numbers plus one, so ID 1 is program 0 and ID 13 is program 12.
    EXPECT_EQ (c.presetList.getSelectedId(), 1) << "a new panel shows the current program";
    EXPECT_EQ (c.presetList.getNumItems(), zelfin::numFactoryPresets);

    {
        ParameterEventLog log (e.processor);
        ProgramChangeCounter programChanges (e.processor);
        c.presetList.setSelectedId (13, juce::sendNotificationSync);
        EXPECT_EQ (e.processor.currentProgram.load(), 12);
        EXPECT_FALSE (log.events.empty());
        EXPECT_EQ (programChanges.count, 1);
    }

    // The host changes the program: the tick moves the list and applies nothing.
    e.processor.setCurrentProgram (3);
    // The log starts after the host's change, so it sees only what the ticks do.
    ParameterEventLog log (e.processor);
    e.tick();
    // The list follows the host's program 3 by showing ID 4, using no notification, so nothing is
    // applied again.
    EXPECT_EQ (c.presetList.getSelectedId(), 4);
    e.tick (3);
    EXPECT_TRUE (log.events.empty());
}

TEST (MainPanel, AllAndResetSetTheNoteToggles)
{
    EditorOnProcessor e;
    auto& c = e.content();
    setPlain (e.processor, "key", 9.0f);     // A
    setPlain (e.processor, "scale", 2.0f);   // Minor
    e.processor.setNoteMask (0x0005);

    // All switches on all twelve pitch-class bits.
    c.allNotesButton.onClick();
    EXPECT_EQ (e.processor.getNoteMask(), 0x0fff);

    // The parameters count, not what the boxes show.
    c.keyChoice.box.setSelectedId (1, juce::dontSendNotification);
    c.resetNotesButton.onClick();
    // Reset rebuilds the mask from the key and scale parameters, here A and Minor.
    EXPECT_EQ (e.processor.getNoteMask(), zelfin::getScaleMask (9, 2));
}

TEST (MainPanel, ThemeButtonSwitchesWritesTheFileAndRepaintsAll)
{
    const ThemeGuard theme (false);
    EditorOnProcessor e;
    auto& c = e.content();
    const auto themeFile = e.settingsFile ("theme.txt");
    EXPECT_FALSE (themeFile.exists()) << "building the editor writes no theme";

    for (const auto* expected : { "light", "dark" })
    {
        SCOPED_TRACE (expected);
        // The probe is attached anew for each press, so each press must cover the whole panel by
        // itself.
        auto& probe = RepaintProbe::attach (c);
        c.themeButton.onClick();
        EXPECT_EQ (zelfin::lightTheme.load(), juce::String (expected) == "light");
        EXPECT_EQ (themeFile.loadFileAsString().trim(), expected);
        EXPECT_TRUE (probe.covered (c.getLocalBounds()));
    }
}

TEST (MainPanel, AnotherEditorsThemeSwitchIsTakenOverAtTheNextTick)
{
    const ThemeGuard theme (false);
    EditorOnProcessor first, second;
    // The text colour is read before the switch, while both editors are dark.
    const auto darkText = second.content().findColour (juce::ComboBox::textColourId);

    // The theme flag is global, so pressing the button in the first editor changes the shade for
    // both.
    first.content().themeButton.onClick();

    auto& probe = RepaintProbe::attach (second.content());
    // The second panel notices the changed flag on its tick, repaints all of itself and takes the
    // new colours.
    second.tick();
    EXPECT_TRUE (probe.covered (second.content().getLocalBounds()));
    EXPECT_NE (second.content().findColour (juce::ComboBox::textColourId), darkText);
    EXPECT_EQ (second.content().findColour (juce::ComboBox::textColourId),
               first.content().findColour (juce::ComboBox::textColourId));

    probe.areas.clear();
    second.tick();
    EXPECT_FALSE (probe.covered (second.content().getLocalBounds())) << "caught up: no more full repaints";
}

TEST (MainPanel, AnIdleTickRepaintsNothing)
{
    EditorOnProcessor e;
    auto& c = e.content();
    // The first tick brings the panel up to date, so the tick after it starts from nothing
    // changed.
    e.tick();
    auto& probe = RepaintProbe::attach (c);
    e.tick();
    EXPECT_FALSE (probe.covered (c.noteKeyboard.getBounds())) << "the keyboard shows the same notes";
    EXPECT_FALSE (probe.covered (ZelfinContent::stripArea)) << "nothing in the strip changed";

    // A note switched off changes the keyboard and the active-scale readout.
    e.processor.setNoteEnabled (0, false);
    probe.areas.clear();
    e.tick();
    EXPECT_TRUE (probe.covered (c.noteKeyboard.getBounds()));
    EXPECT_TRUE (probe.covered (ZelfinContent::stripArea));
    // The repaint stays limited to the keyboard and the strip rather than the whole panel.
    EXPECT_FALSE (probe.covered (c.getLocalBounds()));

    // A held MIDI note lights its key.
    e.processor.heldPitchClassMask = 1u << 4;
    probe.areas.clear();
    e.tick();
    EXPECT_TRUE (probe.covered (c.noteKeyboard.getBounds()));
    // Cleared so that later ticks do not see a held note.
    e.processor.heldPitchClassMask = 0;
}

TEST (MainPanel, LatencyReadoutFollowsAModeSwitchWithinOneTick)
{
    EditorOnProcessor e;
    auto& c = e.content();
    e.processor.prepareToPlay (48000.0, 512);
    const auto liveText = zelfin::getLatencyText (e.processor);
    const auto before = snapshotOf (c).getClippedImage (ZelfinContent::stripArea);

    // Mode 1 is the item shown as STUDIO.
    setPlain (e.processor, "mode", 1.0f);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    // One processed block and a synchronous flush of the pending update let the new latency reach
    // the processor before the tick.
    e.processor.processBlock (buffer, midi);
    e.processor.handleUpdateNowIfNeeded();

    auto& probe = RepaintProbe::attach (c);
    e.tick();
    EXPECT_TRUE (probe.covered (ZelfinContent::stripArea));
    EXPECT_NE (zelfin::getLatencyText (e.processor), liveText);
    EXPECT_TRUE (zelfin::getLatencyText (e.processor).endsWith (" ms"));
    // The probe is removed before the second picture so that only the strip's pixels are compared
    // with the first.
    RepaintProbe::detach (c);
    EXPECT_GT (largestPixelDifference (before, snapshotOf (c).getClippedImage (ZelfinContent::stripArea)), 0);
    e.processor.releaseResources();
}

TEST (MainPanel, ActiveScaleTexts)
{
    struct Case { int key; int scale; int mask; const char* expected; bool named; const char* what; };
    // A mask of -1 means the mask the key and scale give. A mask matching that is named "key
    // scale". Anything else is "Custom (n notes)", where n counts the switched-on notes, even when
    // n is 1 or 0.
    const Case cases[] = {
        { 9, 2,  -1,     "A Minor",           true,  "toggles as the key and scale give" },
        { 0, 0,  -1,     "C Chromatic",       true,  "all twelve with scale Chromatic" },
        { 0, 1,  0x0ab4, "Custom (6 notes)",  false, "one note of C Major switched off" },
        { 0, 1,  0x0001, "Custom (1 notes)",  false, "a single note" },
        { 0, 1,  0x0000, "Custom (0 notes)",  false, "no notes" },
        { 0, 1,  0x0fff, "Custom (12 notes)", false, "all twelve with scale Major" },
    };

    EditorOnProcessor e;
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        setPlain (e.processor, "key", (float) k.key);
        setPlain (e.processor, "scale", (float) k.scale);
        // Setting the mask after key and scale keeps any change to those from overwriting it.
        e.processor.setNoteMask (k.mask < 0 ? zelfin::getScaleMask (k.key, k.scale) : (uint16_t) k.mask);
        const auto readout = zelfin::getActiveScaleText (e.processor);
        EXPECT_EQ (readout.text, k.expected);
        EXPECT_EQ (readout.isNamedScale, k.named);
    }
}

TEST (MainPanel, TheLayoutHasNoOverlapsAndStaysInsideTheDesign)
{
    EditorOnProcessor e;
    auto& c = e.content();
    EXPECT_EQ (c.getLocalBounds(), juce::Rectangle<int> (0, 0, 1180, 720));
    const auto children = c.getChildren();
    for (int i = 0; i < children.size(); ++i)
    {
        // Each child must lie inside 1180 x 720, and no two children's bounds may intersect; the
        // pair is named by its indexes.
        EXPECT_TRUE (c.getLocalBounds().contains (children[i]->getBounds())) << children[i]->getName();
        for (int j = i + 1; j < children.size(); ++j)
            EXPECT_FALSE (children[i]->getBounds().intersects (children[j]->getBounds()))
                << i << " and " << j;
    }
}

// With the cache the pitch screen paints the card behind it itself, so that
// the framework need not paint the panel under each of its repaints.
TEST (MainPanel, ThePitchScreenPaintsTheCardThePanelWould)
{
    for (const bool light : { false, true })
        for (const int width : { 708, 1180, 1888 })
        {
            SCOPED_TRACE (juce::String (light ? "light, " : "dark, ") + juce::String (width) + " wide");
            const ThemeGuard theme (light);
            EditorOnProcessor e;
            // The height comes from integer division, so 708 gives 432.
            e.editor->setSize (width, width * 720 / 1180);
            auto& screen = e.content().pitchScreen;
            ASSERT_TRUE (screen.isOpaque());
            const auto own = snapshotOf (*e.editor);
            // The backdrop painter is saved before it is cleared, so that it can be restored
            // afterwards.
            const auto backdrop = screen.paintBackdrop;
            screen.setOpaque (false);
            screen.paintBackdrop = nullptr;
            // Once it is no longer opaque and has no backdrop, the framework paints the panel
            // underneath. The picture must then match the screen's own painting pixel for pixel.
            EXPECT_EQ (largestPixelDifference (own, snapshotOf (*e.editor)), 0);
            screen.paintBackdrop = backdrop;
            screen.setOpaque (true);
        }
}

TEST (MainPanel, TheBackgroundCachePaintsWhatADirectPaintDoes)
{
    for (const bool light : { false, true })
    {
        SCOPED_TRACE (light ? "light" : "dark");
        const ThemeGuard theme (light);
        EditorOnProcessor e;
        auto& c = e.content();
        const auto cached = snapshotOf (c);
        // A second picture checks that drawing from the already-filled cache also matches, not
        // only the first paint.
        const auto cachedAgain = snapshotOf (c);
        c.setCacheBackground (false);
        const auto direct = snapshotOf (c);
        EXPECT_EQ (largestPixelDifference (cached, direct), 0);
        EXPECT_EQ (largestPixelDifference (cachedAgain, direct), 0);
    }
}
