/*
 * Builds and runs the main panel. Knobs and choice boxes are bound to processor parameters through
 * attachments. The preset list, the arrows, the note buttons and the theme button call into the
 * processor. tick runs on every editor timer tick: it pulls pitch rows, updates the pitch screen,
 * the note readout and the keyboard, makes the preset selection follow the processor, repaints the
 * strip only when its texts change, and catches up with a theme switched elsewhere. The theme is
 * shared through the process-wide lightTheme, and the preset through the processor's
 * currentProgram.
 */
#include "ZelfinContent.h"

#include "EditorSettings.h"
#include "PanelReadouts.h"
#include "Theme.h"
#include "processor/FactoryPresets.h"
#include "processor/ParameterLayout.h"
#include "processor/Scales.h"
#include "processor/ZelfinAudioProcessor.h"

#include <BinaryData.h>

namespace zelfin
{
namespace
{
    // One knob's parameter ID, caption and whether it is marked as bipolar.
    struct KnobRow
    {
        const char* parameterId;
        const char* caption;
        bool bipolar;
    };

    // THROAT's bipolar mark is set after all seven are built.
    constexpr KnobRow knobRows[] = {
        { "retune",    "RETUNE SPEED", false },
        { "humanize",  "HUMANIZE",     false },
        { "throat",    "THROAT",       false },
        { "transpose", "TRANSPOSE",    true },
        { "tracking",  "TRACKING",     false },
        { "mix",       "MIX",          false },
        { "output",    "OUTPUT",       true },
    };
    // Index of the THROAT row in knobRows, used to mark it bipolar afterwards.
    constexpr size_t throatKnob = 2;

    constexpr float pi = juce::MathConstants<float>::pi;
    // A 270-degree travel with the bottom quarter open.
    constexpr float rotaryStart = 1.25f * pi;
    // The knob travels 2.75π − 1.25π = 1.5π, which is 270 degrees.
    constexpr float rotaryEnd = 2.75f * pi;

    constexpr juce::uint32 presetTextArgb = 0xffe8edf7;
    // The low 12 bits, one per pitch class, all set.
    constexpr uint16_t allNotesMask = 0x0fff;
}

ZelfinContent::ZelfinContent (ZelfinAudioProcessor& processor, ZelfinLookAndFeel& lookAndFeelToUse)
    : audioProcessor (processor),
      lookAndFeel (lookAndFeelToUse),
      pitchScreen (processor, history),
      noteReadout (processor),
      noteKeyboard (processor),
      appliedLightTheme (lightTheme.load())
{
    // The background cache covers every pixel, and children that repaint 30
    // times a second then never make the framework paint what lies behind us.
    setOpaque (true);
    setLookAndFeel (&lookAndFeel);

    logo = juce::ImageCache::getFromMemory (BinaryData::koruworks_logo_png, BinaryData::koruworks_logo_pngSize);

    // Installs the backdrop callback and makes the pitch screen opaque before the children are
    // shown.
    setCacheBackground (true);
    addAndMakeVisible (pitchScreen);
    addAndMakeVisible (noteReadout);
    addAndMakeVisible (noteKeyboard);

    // knobs and knobRows both have seven entries, paired by index.
    for (size_t i = 0; i < knobs.size(); ++i)
        setupKnob (knobs[i], knobRows[i].parameterId, knobRows[i].caption, knobRows[i].bipolar);
    // Set after setupKnob, because THROAT's row says false.
    knobs[throatKnob].slider.getProperties().set (bipolarProperty, true);

    // Item IDs start at 1, matching the ComboBoxAttachment's mapping of choice indices.
    setupChoice (keyChoice, "key", "KEY", getKeyNames());
    setupChoice (scaleChoice, "scale", "SCALE", getScaleNames());
    setupChoice (voiceChoice, "voice", "VOICE", { "Soprano", "Alto / Tenor", "Low Male" });
    setupChoice (midiModeChoice, "midiMode", "MIDI", { "MIDI Off", "MIDI Scale", "MIDI Exact" });
    setupChoice (modeChoice, "mode", "MODE", { "LIVE", "STUDIO" });

    modeChoice.box.setTooltip ("LIVE: low latency, smoothest tuning.  STUDIO: classic formant engine (higher latency).");

    for (int i = 0; i < numFactoryPresets; ++i)
        presetList.addItem (factoryPresets[static_cast<size_t> (i)].name, i + 1);
    // Selected before the callback exists: building the panel never applies a preset.
    presetList.setSelectedId (audioProcessor.currentProgram.load() + 1, juce::dontSendNotification);
    presetList.getProperties().set (darkProperty, true);
    presetList.setColour (juce::ComboBox::textColourId, juce::Colour (presetTextArgb));
    presetList.onChange = [this] { selectPresetFromList(); };
    addAndMakeVisible (presetList);

    for (auto* button : { &previousButton, &nextButton })
    {
        button->getProperties().set (darkProperty, true);
        addAndMakeVisible (button);
    }

    previousButton.onClick = [this] { previousPreset(); };
    nextButton.onClick = [this] { nextPreset(); };
    allNotesButton.onClick = [this] { enableAllNotes(); };
    resetNotesButton.onClick = [this] { resetNotesToScale(); };

    allNotesButton.setTooltip ("Enable all 12 notes");
    resetNotesButton.setTooltip ("Back to the notes of the selected key / scale");
    addAndMakeVisible (allNotesButton);
    addAndMakeVisible (resetNotesButton);

    themeButton.onClick = [this] { toggleTheme(); };
    themeButton.setTooltip ("Light / Dark");
    addAndMakeVisible (themeButton);

    // Lays out the children through resized at the fixed design size.
    setSize (designWidth, designHeight);
}

ZelfinContent::~ZelfinContent()
{
    for (auto& knob : knobs)
        knob.slider.removeMouseListener (&captionRepainter);
    setLookAndFeel (nullptr);
}

void ZelfinContent::setCacheBackground (bool shouldCache)
{
    cacheBackground = shouldCache;
    // A direct paint clips the card's border at the screen's edge, which
    // antialiases it a little differently: then the panel paints it.
    pitchScreen.paintBackdrop = shouldCache ? std::function<void (juce::Graphics&)> ([this] (juce::Graphics& g) { paintBehindPitchScreen (g); })
                                            : nullptr;
    pitchScreen.setOpaque (shouldCache);
    repaint();
}

void ZelfinContent::setupKnob (Knob& knob, const juce::String& parameterId, const juce::String& caption, bool bipolar)
{
    knob.caption = caption;
    addAndMakeVisible (knob.slider);
    knob.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 90, 20);
    // The final true stops a drag from jumping straight between the two ends of the travel.
    knob.slider.setRotaryParameters (rotaryStart, rotaryEnd, true);
    if (bipolar)
        knob.slider.getProperties().set (bipolarProperty, true);
    knob.slider.addMouseListener (&captionRepainter, false);

    // A missing parameter ID leaves the slider unattached, with no double-click default.
    if (auto* parameter = audioProcessor.parameters.getParameter (parameterId))
    {
        knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            audioProcessor.parameters, parameterId, knob.slider);
        // The default is stored normalised, so it is converted to the parameter's own range for
        // the double-click reset.
        knob.slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));
    }
}

void ZelfinContent::setupChoice (Choice& choice, const juce::String& parameterId, const juce::String& caption,
                                 const juce::StringArray& items)
{
    choice.caption = caption;
    choice.box.addItemList (items, 1);
    addAndMakeVisible (choice.box);

    // As with knobs, a missing ID leaves the box with its items but unbound.
    if (audioProcessor.parameters.getParameter (parameterId) != nullptr)
        choice.attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
            audioProcessor.parameters, parameterId, choice.box);
}

void ZelfinContent::resized()
{
    // All positions are design-space coordinates; the window's transform does the scaling.
    previousButton.setBounds (432, 16, 32, 32);
    presetList.setBounds (470, 16, 250, 32);
    nextButton.setBounds (726, 16, 32, 32);
    themeButton.setBounds (958, 16, 40, 32);
    keyChoice.box.setBounds (40, 104, 110, 28);
    scaleChoice.box.setBounds (166, 104, 210, 28);
    voiceChoice.box.setBounds (392, 104, 170, 28);
    midiModeChoice.box.setBounds (578, 104, 160, 28);
    modeChoice.box.setBounds (754, 104, 130, 28);
    pitchScreen.setBounds (24, 150, 828, 296);
    noteReadout.setBounds (864, 150, 292, 398);
    noteKeyboard.setBounds (196, 466, 520, 72);
    allNotesButton.setBounds (730, 466, 106, 33);
    resetNotesButton.setBounds (730, 505, 106, 33);
    knobs[0].slider.setBounds (54, 586, 150, 116);
    for (int i = 1; i < (int) knobs.size(); ++i)
        knobs[static_cast<size_t> (i)].slider.setBounds (300 + 140 * (i - 1), 594, 112, 100);
}

void ZelfinContent::tick()
{
    // Pulled first, so the readouts and the keyboard below use this tick's values.
    pitchScreen.framesPerSecond = pullPitchRows();
    pitchScreen.updateCentre();
    pitchScreen.repaintIfChanged();

    const bool voiced = isDisplayVoiced (ticksSinceVoiced);
    noteReadout.setNotes (lastDetected, lastOutput, lastTarget, voiced);
    noteKeyboard.currentPitchClass = getCurrentPitchClass (lastTarget, voiced);
    noteKeyboard.repaintIfChanged();

    // Without notification: following the processor never applies a preset.
    const int programId = audioProcessor.currentProgram.load() + 1;
    // Compared first, so the combo box is only touched when the program actually changed.
    if (presetList.getSelectedId() != programId)
        presetList.setSelectedId (programId, juce::dontSendNotification);

    // The strip's readouts follow the processor; repainting the strip only
    // when one of them changed keeps an idle editor cheap.
    auto latency = getLatencyText (audioProcessor);
    auto scale = getActiveScaleText (audioProcessor).text;
    if (latency != shownLatency || scale != shownScale)
    {
        shownLatency = std::move (latency);
        shownScale = std::move (scale);
        repaint (stripArea);
    }

    // Another editor may have switched the shared flag since this panel last applied a palette.
    if (appliedLightTheme != lightTheme.load())
        showCurrentTheme();
}

double ZelfinContent::pullPitchRows()
{
    // Reads from whichever engine is active, so a mode switch changes the feed source.
    const auto& engine = audioProcessor.engines[static_cast<size_t> (audioProcessor.activeEngine.load())];
    return zelfin::pullPitchRows (engine, history, { lastHistorySource, lastReadCount, ticksSinceVoiced,
                                                     lastDetected, lastOutput, lastTarget });
}

void ZelfinContent::applyPreset (int index)
{
    audioProcessor.applyFactoryPreset (index);
    // A host showing the program list or its "Program" parameter would stay stale.
    audioProcessor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
}

void ZelfinContent::selectPresetFromList()
{
    const int id = presetList.getSelectedId();
    // An ID of 0 (nothing selected) applies nothing.
    if (id > 0)
        applyPreset (id - 1);
}

void ZelfinContent::previousPreset()
{
    // Adding the count before subtracting keeps the value non-negative. Program 0 of N wraps to N
    // − 1.
    applyPreset ((audioProcessor.currentProgram.load() + numFactoryPresets - 1) % numFactoryPresets);
}

void ZelfinContent::nextPreset()
{
    // The last preset wraps to 0.
    applyPreset ((audioProcessor.currentProgram.load() + 1) % numFactoryPresets);
}

void ZelfinContent::enableAllNotes()
{
    audioProcessor.setNoteMask (allNotesMask);
}

void ZelfinContent::resetNotesToScale()
{
    // The parameters, not the boxes: they are what the processor corrects to.
    const int key = (int) audioProcessor.keyParam->load();
    const int scale = (int) audioProcessor.scaleParam->load();
    audioProcessor.setNoteMask (getScaleMask (key, scale));
}

void ZelfinContent::toggleTheme()
{
    // Flips the process-wide flag. Other open editors follow through their own tick.
    lightTheme = ! lightTheme.load();
    saveThemeSetting();
    showCurrentTheme();
}

void ZelfinContent::showCurrentTheme()
{
    // Recorded first, so the next tick does not apply the same theme again.
    appliedLightTheme = lightTheme.load();
    applyPalette (lookAndFeel);
    // Tells the children the look-and-feel changed so they refresh their colours.
    sendLookAndFeelChange();
    repaint();
}

void ZelfinContent::repaintCaptionOf (juce::Component* slider)
{
    // Searches the seven knobs. A component that is no knob's slider repaints nothing.
    for (const auto& knob : knobs)
        if (&knob.slider == slider)
            repaint (captionArea (knob));
}

} // namespace zelfin
