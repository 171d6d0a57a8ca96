#include "ZelfinAudioProcessor.h"

#include "HostParameter.h"
#include "KeySyncFile.h"
#include "ParameterLayout.h"
#include "editor/ZelfinAudioProcessorEditor.h"
#include "engine/SampleRate.h"

namespace
{
    // Gain and mix changes ramp over 30 ms: short enough to follow a knob,
    // long enough not to click.
    constexpr double smoothingSeconds = 0.03;
    // Work buffers hold at least this many samples whatever block size is announced.
    constexpr int minWorkSamples = 8192;
    // Spare samples per half of the dry delay beyond the longest block.
    constexpr int dryDelaySpare = 4;
    // How often the message thread looks for work the audio thread handed
    // over: a new latency reaches the host within about one screen refresh.
    constexpr int handoverPollMs = 20;
}

juce::AudioProcessor::BusesProperties ZelfinAudioProcessor::makeBuses()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

ZelfinAudioProcessor::ZelfinAudioProcessor()
    : AudioProcessor (makeBuses()),
      parameters (*this, nullptr, juce::Identifier ("ZELFIN"), createParameterLayout())
{
    const auto raw = [this] (const char* id) { return parameters.getRawParameterValue (id); };
    keyParam = raw ("key");
    scaleParam = raw ("scale");
    voiceParam = raw ("voice");
    midiModeParam = raw ("midiMode");
    retuneParam = raw ("retune");
    humanizeParam = raw ("humanize");
    throatParam = raw ("throat");
    transposeParam = raw ("transpose");
    trackingParam = raw ("tracking");
    mixParam = raw ("mix");
    outputParam = raw ("output");
    modeParam = raw ("mode");
    for (size_t i = 0; i < noteParams.size(); ++i)
        noteParams[i] = raw (zelfin::noteParamIds[i]);

    parameters.addParameterListener ("key", this);
    parameters.addParameterListener ("scale", this);
    // The framework's listener list allocates a little on its first call. Make
    // that call here, not on the audio thread at a host's first key change.
    for (const auto* id : { "key", "scale" })
    {
        auto* parameter = parameters.getParameter (id);
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
    }
    keyScaleChanged = false;
    cancelPendingUpdate();
    for (auto* parameter : getParameters())
        if (auto* hostParameter = dynamic_cast<zelfin::HostParameter*> (parameter))
            hostParameter->reportCorrectionsTo (this);

    heldNoteOrder.reserve (midiNoteHeld.size());

    prepareEngines (currentSampleRate, studioFlag());
    activeEngine = selectedVoice();
    reportLatency();

    pollKeySyncFile (true);
    startTimer (zelfin::keySyncPollMs);
    handoverTimer.startTimer (handoverPollMs);
}

ZelfinAudioProcessor::~ZelfinAudioProcessor()
{
    stopTimer();
    handoverTimer.stopTimer();
    cancelPendingUpdate();
    parameters.removeParameterListener ("key", this);
    parameters.removeParameterListener ("scale", this);
}

int ZelfinAudioProcessor::studioFlag() const noexcept
{
    return modeParam != nullptr && modeParam->load() > 0.5f ? 1 : 0;
}

// The "voice" choice, truncated and clamped: a raw value outside 0 .. 2 still
// selects an engine.
int ZelfinAudioProcessor::selectedVoice() const noexcept
{
    return zelfin::clampedIndex (voiceParam->load(), 2);
}

void ZelfinAudioProcessor::prepareEngines (double sampleRate, int studio)
{
    for (size_t i = 0; i < engines.size(); ++i)
    {
        auto& engine = engines[i];
        engine.prepare (sampleRate, static_cast<int> (i));
        if (engine.studioMode.load() != studio)
        {
            engine.studioMode = studio;
            engine.reset();
        }
    }
}

void ZelfinAudioProcessor::reportLatency()
{
    // The framework tells the host only when the value differs from the last one.
    const auto& engine = engines[static_cast<size_t> (activeEngine.load())];
    setLatencySamples (sampleRateSupported ? engine.getLatencySamples() : 0);
}

int ZelfinAudioProcessor::getLatencyMs() const
{
    return juce::roundToInt (getLatencySamples() * 1000.0 / std::max (currentSampleRate, 1.0));
}

void ZelfinAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // The engines are still prepared at the nearest rate they know, so every
    // member stays usable; they just never run at a rate they would mistune.
    sampleRateSupported = zelfin::isSupportedSampleRate (sampleRate);
    currentSampleRate = zelfin::sanitiseSampleRate (sampleRate);

    // Read once: the engines and the remembered mode must agree.
    const int studio = studioFlag();
    prepareEngines (currentSampleRate, studio);
    int maxStudioLatency = 0;
    for (const auto& engine : engines)
        maxStudioLatency = std::max (maxStudioLatency, engine.studioShifter.getLatencySamples());

    lastStudioMode = studio;
    activeEngine = selectedVoice();
    reportLatency();

    const int maxBlock = std::max (samplesPerBlock, 1);
    const auto workSize = static_cast<size_t> (std::max (2 * maxBlock, minWorkSamples));
    dryMono.resize (workSize, 0.0f);
    wetMono.resize (workSize, 0.0f);

    // Twice the longest block plus the longest Studio latency: a voice or mode
    // switch during playback never needs a longer line.
    const int delayChannels = std::max (getTotalNumInputChannels(), 2);
    const int delaySamples = (std::max (maxBlock, minWorkSamples) + dryDelaySpare) * 2 + maxStudioLatency;
    dryDelay.setSize (delayChannels, delaySamples, false, false, false);
    dryDelay.clear();
    dryDelayWritePos = 0;

    smoothedOutputGain.reset (currentSampleRate, smoothingSeconds);
    smoothedMix.reset (currentSampleRate, smoothingSeconds);
    smoothedOutputGain.setCurrentAndTargetValue (
        outputParam != nullptr ? juce::Decibels::decibelsToGain (outputParam->load()) : 1.0f);
    smoothedMix.setCurrentAndTargetValue (mixParam->load() * 0.01f);
    smoothedBypass.reset (currentSampleRate, smoothingSeconds);
    bypassStateKnown = false;

    midiNoteHeld.fill (false);
    heldNoteOrder.clear();
}

bool ZelfinAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

void ZelfinAudioProcessor::requestUpdate() noexcept
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        triggerAsyncUpdate();
}

void ZelfinAudioProcessor::handleAsyncUpdate()
{
    if (latencyChanged.exchange (false))
        reportLatency();

    resetNoteTogglesAfterKeyChange();
    tellHostOfCorrectedValues();
}

// A host that set a choice or toggle between its items, or a value that is not
// finite, still shows what it set; this tells it what the parameter holds, as
// an edit of its own, so that it reads back the value a restore would give.
void ZelfinAudioProcessor::tellHostOfCorrectedValues()
{
    for (auto* parameter : getParameters())
    {
        auto* hostParameter = dynamic_cast<zelfin::HostParameter*> (parameter);
        if (hostParameter == nullptr || ! hostParameter->takeCorrection())
            continue;

        hostParameter->beginChangeGesture();
        hostParameter->sendValueChangedMessageToListeners (hostParameter->getValue());
        hostParameter->endChangeGesture();
    }
}

void ZelfinAudioProcessor::timerCallback()
{
    pollKeySyncFile (false);
}

juce::AudioProcessorEditor* ZelfinAudioProcessor::createEditor()
{
    return new zelfin::ZelfinAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZelfinAudioProcessor();
}
