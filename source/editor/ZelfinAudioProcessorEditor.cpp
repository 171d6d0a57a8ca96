/*
 * Holds the editor window: the main panel, shown through a scaling transform, and the key notice
 * above it. It loads the theme and the saved window size and drives both children from a 33 ms
 * timer. After a series of resizes it waits about a second before writing the size back, and
 * writes any pending size in the destructor.
 */
#include "ZelfinAudioProcessorEditor.h"

#include "EditorSettings.h"
#include "Theme.h"
#include "processor/ZelfinAudioProcessor.h"

namespace zelfin
{

ZelfinAudioProcessorEditor::ZelfinAudioProcessorEditor (ZelfinAudioProcessor& processorToShow)
    : juce::AudioProcessorEditor (processorToShow),
      audioProcessor (processorToShow),
      tooltipWindow (this)
{
    // Must come before the panel is built, because the panel records lightTheme as its applied
    // theme when it is constructed.
    loadThemeSetting();
    applyPalette (lookAndFeel);
    setLookAndFeel (&lookAndFeel);
    setOpaque (true);

    content = std::make_unique<ZelfinContent> (audioProcessor, lookAndFeel);
    addAndMakeVisible (*content);
    addChildComponent (keyToast);

    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    // The constrainer exists once the editor is resizable, and it keeps drags at the design aspect
    // ratio.
    if (auto* aspectConstrainer = getConstrainer())
        aspectConstrainer->setFixedAspectRatio ((double) designWidth / (double) designHeight);

    const auto size = loadWindowSize();
    // Stored before setSize, so a later reset to this size does not count as a user resize.
    savedSize = { size.width, size.height };
    setSize (size.width, size.height);

    // Set only after the first setSize, so the resized calls during construction never mark the
    // size for saving.
    constructed = true;
    startTimer (timerIntervalMs);
}

ZelfinAudioProcessorEditor::~ZelfinAudioProcessorEditor()
{
    // Stopping first means no tick can run during teardown. A resize still waiting for its delayed
    // save is written now.
    stopTimer();
    if (sizeDirty)
        saveWindowSize (getWidth(), getHeight());
    // Released while the look-and-feel it references is still attached.
    content.reset();
    setLookAndFeel (nullptr);
}

void ZelfinAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The framework leaves out only the opaque children that are not
    // transformed; the scaled panel covers every whole pixel inside it.
    if (content->isOpaque())
        g.excludeClipRegion (content->getBounds().toFloat().transformedBy (content->getTransform()).getLargestIntegerWithin());
    g.fillAll (juce::Colour (backgroundArgb));
}

void ZelfinAudioProcessorEditor::resized()
{
    // A host that ignores the aspect ratio gets the whole panel, centred, on
    // the background colour, never a panel cut off at the bottom.
    const float scale = juce::jmin ((float) getWidth() / (float) designWidth, (float) getHeight() / (float) designHeight);
    // The smaller ratio makes the whole panel fit. A window of exactly the design width but
    // shorter scales by the height ratio, gets a horizontal offset of half the leftover width, and
    // y = 0.
    const float x = std::round (((float) getWidth() - (float) designWidth * scale) * 0.5f);
    const float y = std::round (((float) getHeight() - (float) designHeight * scale) * 0.5f);

    content->setBounds (0, 0, designWidth, designHeight);
    // The panel keeps its design bounds. The transform scales first and then translates, so the
    // offsets are in window pixels.
    content->setTransform (juce::AffineTransform::scale (scale).translated (x, y));

    keyToast.setBounds (ZelKeyToast::boundsForWindow (getWidth(), getHeight()));

    if (constructed && getLocalBounds() != savedSize)
    {
        sizeDirty = true;
        // Each resize restarts the countdown, so the size is saved 30 ticks after the last one.
        sizeSaveCountdown = sizeSaveDelayTicks;
    }
}

void ZelfinAudioProcessorEditor::timerCallback()
{
    content->tick();
    keyToast.countDown (audioProcessor);

    // The countdown only falls while a save is pending. It saves exactly once when it reaches
    // zero.
    if (sizeDirty && sizeSaveCountdown > 0 && --sizeSaveCountdown == 0)
    {
        saveWindowSize (getWidth(), getHeight());
        savedSize = getLocalBounds();
        sizeDirty = false;
    }
}

} // namespace zelfin
