#include "ZelfinAudioProcessor.h"

#include "ParameterLayout.h"

#include <cmath>

namespace
{
    constexpr uint8_t statusMask = 0xF0, noteOffStatus = 0x80, noteOnStatus = 0x90, controllerStatus = 0xB0;
    constexpr uint8_t allSoundOffController = 120, allNotesOffController = 123;
    constexpr int highestMidiNote = 127;

    // An engine sample this large (or not a number) is a fault, never a voice.
    constexpr float runawayLevel = 64.0f;
    // No output sample leaves -8 .. 8 (about +18 dBFS), whatever gain and input do.
    constexpr float outputLimit = 8.0f;
    // The meter falls by this factor per block and jumps up to a new peak at once.
    constexpr float meterDecayPerBlock = 0.85f;

    constexpr int semitonesPerOctave = 12;
    constexpr double concertPitchHz = 440.0;   // MIDI note 69
    constexpr double perPercent = 0.01;
}

// One block: the held MIDI notes, the engine and mode in use, a parameter
// snapshot (parameters act from the next block on), the mono downmix through
// the active engine, then every channel as that corrected
// voice mixed with its own dry input, delayed by the engine's latency. MIDI
// events act before the block's first sample, whatever their position.
void ZelfinAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    processAudio (buffer, midiMessages, false);
}

// Bypassed, the engine keeps running and the notes keep being tracked, so a
// switch either way is a crossfade between two signals that are in time.
void ZelfinAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    processAudio (buffer, midiMessages, true);
}

// A block longer than the work buffers is run in pieces that fit them, so the
// audio thread never allocates: all pieces share the block's MIDI, parameter
// snapshot and meter reading, and give the same output as one long run.
void ZelfinAudioProcessor::processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages, bool bypassed)
{
    juce::ScopedNoDenormals noDenormals;

    const int numIn = getTotalNumInputChannels();
    const int numOut = getTotalNumOutputChannels();
    const int n = buffer.getNumSamples();

    for (int channel = numIn; channel < numOut; ++channel)
        buffer.clear (channel, 0, n);

    if (n == 0 || numIn == 0)
        return;

    // Before any prepareToPlay (a host breaking the protocol) or at a rate the
    // engines cannot correct at, the input passes unchanged.
    if (dryDelay.getNumSamples() == 0 || ! sampleRateSupported)
        return;

    updateHeldNotes (midiMessages);

    uint16_t heldMask = 0;
    for (const auto note : heldNoteOrder)
        heldMask = static_cast<uint16_t> (heldMask | (1u << (note % semitonesPerOctave)));
    heldPitchClassMask = heldMask;

    auto& engine = selectEngine();
    const zelfin::EngineControls controls { makeSettings(), heldMask,
                                            heldNoteOrder.empty() ? -1 : heldNoteOrder.back() };

    setOutputTargets (bypassed);

    const int pieceSize = static_cast<int> (std::min (dryMono.size(), wetMono.size()));
    float peak = 0.0f;
    for (int start = 0; start < n; start += pieceSize)
    {
        const int length = std::min (pieceSize, n - start);
        peak = std::max (peak, mixDown (buffer, numIn, start, length));

        engine.process (controls, dryMono.data(), wetMono.data(), length);

        guardAgainstRunaway (length);
        writeOutput (buffer, numIn, start, length, engine.getLatencySamples());
    }

    inputLevel = std::max (inputLevel.load() * meterDecayPerBlock, peak);
}

// Reads the raw event bytes in place: no event is copied, so a long
// system-exclusive message costs no allocation. Channels are not told apart.
void ZelfinAudioProcessor::updateHeldNotes (const juce::MidiBuffer& midiMessages) noexcept
{
    for (const auto event : midiMessages)
    {
        if (event.numBytes < 3)
            continue;

        const auto status = static_cast<uint8_t> (event.data[0] & statusMask);
        const int number = event.data[1];
        const int value = event.data[2];
        // A data byte with its top bit set is not MIDI: no note or controller.
        if (number > highestMidiNote)
            continue;

        if (status == noteOnStatus && value != 0)
        {
            if (! midiNoteHeld[static_cast<size_t> (number)])
            {
                midiNoteHeld[static_cast<size_t> (number)] = true;
                heldNoteOrder.push_back (number);   // never beyond the 128 reserved
            }
        }
        else if (status == noteOffStatus || status == noteOnStatus)
        {
            midiNoteHeld[static_cast<size_t> (number)] = false;
            std::erase (heldNoteOrder, number);
        }
        else if (status == controllerStatus && (number == allNotesOffController || number == allSoundOffController))
        {
            midiNoteHeld.fill (false);
            heldNoteOrder.clear();
        }
    }
}

zelfin::CorrectionEngine& ZelfinAudioProcessor::selectEngine()
{
    const int index = selectedVoice();
    const int studio = studioFlag();
    auto& engine = engines[static_cast<size_t> (index)];

    if (index != activeEngine.load() || studio != lastStudioMode)
    {
        activeEngine = index;
        lastStudioMode = studio;
        if (engine.studioMode.load() != studio)
            engine.studioMode = studio;
        engine.reset();
        latencyChanged = true;
        requestUpdate();
    }
    return engine;
}

zelfin::CorrectionSettings ZelfinAudioProcessor::makeSettings() const noexcept
{
    const auto raw = [] (const std::atomic<float>* p) { return static_cast<double> (p->load()); };

    zelfin::CorrectionSettings s;
    s.retuneMs = raw (retuneParam);
    s.humanize = raw (humanizeParam) * perPercent;
    s.throat = raw (throatParam) * perPercent;
    s.transpose = std::round (raw (transposeParam));
    s.tracking = raw (trackingParam) * perPercent;
    s.wet = 1.0;
    s.noteMask = 0;
    for (size_t i = 0; i < noteParams.size(); ++i)
        if (noteParams[i]->load() > 0.5f)
            s.noteMask = static_cast<uint16_t> (s.noteMask | (1u << i));
    s.midiMode = zelfin::clampedIndex (midiModeParam->load(), 2);
    s.referenceHz = concertPitchHz;
    return s;
}

// The mono input the engine hears, and its peak for the meter the editor
// shows. Samples that are not finite do not count: one infinity would pin the
// meter for good.
float ZelfinAudioProcessor::mixDown (const juce::AudioBuffer<float>& buffer, int numIn, int start, int numSamples) noexcept
{
    float* dry = dryMono.data();
    std::fill (dry, dry + numSamples, 0.0f);
    for (int channel = 0; channel < numIn; ++channel)
    {
        const float* in = buffer.getReadPointer (channel, start);
        for (int j = 0; j < numSamples; ++j)
            dry[j] += in[j];
    }

    const float scale = 1.0f / static_cast<float> (numIn);
    float peak = 0.0f;
    for (int j = 0; j < numSamples; ++j)
    {
        dry[j] *= scale;
        const float magnitude = std::abs (dry[j]);
        if (std::isfinite (magnitude) && magnitude > peak)
            peak = magnitude;
    }
    return peak;
}

// A runaway engine (a sample of 64 or more, or not a number) resets all three
// engines and lets the block carry the dry mono input instead.
void ZelfinAudioProcessor::guardAgainstRunaway (int n) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        if (! (std::abs (wetMono[static_cast<size_t> (j)]) < runawayLevel))
        {
            for (auto& engine : engines)
                engine.reset();
            std::copy (dryMono.begin(), dryMono.begin() + n, wetMono.begin());
            return;
        }
    }
}

void ZelfinAudioProcessor::setOutputTargets (bool bypassed) noexcept
{
    smoothedOutputGain.setTargetValue (juce::Decibels::decibelsToGain (outputParam->load()));
    smoothedMix.setTargetValue (mixParam->load() * static_cast<float> (perPercent));

    // The first block after a prepare starts in the host's bypass state: a ramp
    // there would fade in from a signal nobody heard.
    const float bypassShare = bypassed ? 1.0f : 0.0f;
    if (bypassStateKnown)
        smoothedBypass.setTargetValue (bypassShare);
    else
        smoothedBypass.setCurrentAndTargetValue (bypassShare);
    bypassStateKnown = true;
}

// Each channel: the corrected voice mixed with the channel's dry input, both at
// the engine's latency, then crossfaded towards that delayed dry input alone
// as far as the host bypasses. Fully bypassed, the output is the delayed input
// sample for sample.
void ZelfinAudioProcessor::writeOutput (juce::AudioBuffer<float>& buffer, int numIn, int start, int numSamples,
                                        int engineLatency) noexcept
{
    const int length = dryDelay.getNumSamples();
    const int delay = std::clamp (engineLatency, 0, length - 1);

    const int channels = std::min (dryDelay.getNumChannels(), numIn);
    float* const* io = buffer.getArrayOfWritePointers();
    float* const* delayLine = dryDelay.getArrayOfWritePointers();

    for (int j = 0; j < numSamples; ++j)
    {
        const int l = start + j;
        const float g = smoothedOutputGain.getNextValue();
        const float m = smoothedMix.getNextValue();
        const float b = smoothedBypass.getNextValue();
        int readPos = dryDelayWritePos - delay;
        if (readPos < 0)
            readPos += length;

        const float wet = wetMono[static_cast<size_t> (j)];
        for (int c = 0; c < channels; ++c)
        {
            delayLine[c][dryDelayWritePos] = io[c][l];
            const float dry = delayLine[c][readPos];
            const float processed = g * (m * wet + (1.0f - m) * dry);
            const float y = (1.0f - b) * processed + b * dry;
            io[c][l] = std::isfinite (y) ? std::clamp (y, -outputLimit, outputLimit) : 0.0f;
        }

        if (++dryDelayWritePos == length)
            dryDelayWritePos = 0;
    }
}
