#pragma once

#include "KeySyncFile.h"
#include "engine/CorrectionEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

// The object both wrappers create: parameters, state, the three correction
// engines and the block processing around them.
class ZelfinAudioProcessor : public juce::AudioProcessor,
                             public juce::AudioProcessorValueTreeState::Listener,
                             public juce::AsyncUpdater,
                             public juce::Timer
{
public:
    ZelfinAudioProcessor();
    ~ZelfinAudioProcessor() override;

    const juce::String getName() const override { return "ZEL-FIN Pro"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;
    // The host's bypass: the input through the same dry delay, so it stays in
    // time with the latency the host compensates.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // The latency reported to the host, in whole milliseconds.
    int getLatencyMs() const;

    // The twelve note toggles, each change as a user's edit; setNoteMask
    // touches only the toggles that differ.
    void setNoteEnabled (int pitchClass, bool enabled);
    void setNoteMask (uint16_t mask);
    uint16_t getNoteMask() const;

    // Sets the six correction controls of preset 0..12; other indexes are ignored.
    void applyFactoryPreset (int index);

    // Takes over a new record of the key-sync file; atStartup refuses records
    // that are too old to belong to this session.
    void pollKeySyncFile (bool atStartup);

    juce::AudioProcessorValueTreeState parameters;
    std::atomic<int32_t> currentProgram { 0 };
    zelfin::KeySyncFileVersion lastKeyFileVersion;
    int64_t lastKeyStamp = 0;
    std::atomic<int32_t> keyMessageCount { 0 };
    juce::String keyMessage;
    // Milliseconds since 1970; tests replace it to check the start-up age limit.
    std::function<juce::int64()> currentTimeMs { [] { return juce::Time::currentTimeMillis(); } };
    std::array<zelfin::CorrectionEngine, 3> engines;
    std::atomic<int32_t> activeEngine { 1 };
    double currentSampleRate = 48000.0;
    std::vector<float> dryMono;
    std::vector<float> wetMono;
    juce::AudioBuffer<float> dryDelay;
    int32_t dryDelayWritePos = 0;
    std::array<bool, 128> midiNoteHeld {};
    std::vector<int32_t> heldNoteOrder;
    std::atomic<uint16_t> heldPitchClassMask { 0 };
    std::atomic<bool> keyScaleChanged { false };
    std::atomic<bool> latencyChanged { false };
    // The key and scale the note toggles were last derived from. Atomic: a host
    // may restore state on its own thread while the message thread runs the update.
    std::atomic<int32_t> lastKey { 0 };
    std::atomic<int32_t> lastScale { 0 };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedOutputGain { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedMix { 1.0f };
    // Share of the delayed dry input in the output: 1 while the host bypasses.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedBypass { 0.0f };
    // False until the first block after a prepare, which takes the bypass state without a ramp.
    bool bypassStateKnown = false;
    // False when the host's rate lies outside what the engines can correct at:
    // the audio then passes unchanged and the latency is 0.
    bool sampleRateSupported = true;
    std::atomic<float> inputLevel { 0.0f };

    std::atomic<float>* keyParam = nullptr;
    std::atomic<float>* scaleParam = nullptr;
    std::atomic<float>* voiceParam = nullptr;
    std::atomic<float>* midiModeParam = nullptr;
    std::atomic<float>* retuneParam = nullptr;
    std::atomic<float>* humanizeParam = nullptr;
    std::atomic<float>* throatParam = nullptr;
    std::atomic<float>* transposeParam = nullptr;
    std::atomic<float>* trackingParam = nullptr;
    std::atomic<float>* mixParam = nullptr;
    std::atomic<float>* outputParam = nullptr;
    std::atomic<float>* modeParam = nullptr;
    int32_t lastStudioMode = 0;
    std::array<std::atomic<float>*, 12> noteParams {};

private:
    static BusesProperties makeBuses();
    int studioFlag() const noexcept;
    int selectedVoice() const noexcept;
    void prepareEngines (double sampleRate, int studio);
    void reportLatency();
    void tellHostOfCorrectedValues();
    // The asynchronous update at once when called on the message thread;
    // from any other thread the handover timer picks the work up instead.
    void requestUpdate() noexcept;
    void resetNoteTogglesAfterKeyChange();

    // Held by a state restore and tried by the note-toggle reset, so the two
    // never interleave their writes to the toggles.
    juce::CriticalSection noteResetLock;

    // The audio thread only raises flags (latency, key and scale, corrected
    // values): posting a message can make the framework's queue allocate and
    // takes its lock. This timer runs the update for it on the message thread.
    struct HandoverTimer final : juce::Timer
    {
        explicit HandoverTimer (ZelfinAudioProcessor& processor) : owner (processor) {}
        void timerCallback() override { owner.handleAsyncUpdate(); }
        ZelfinAudioProcessor& owner;
    };
    HandoverTimer handoverTimer { *this };

    // Steps of processBlock.
    void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages, bool bypassed);
    void updateHeldNotes (const juce::MidiBuffer& midiMessages) noexcept;
    zelfin::CorrectionEngine& selectEngine();
    zelfin::CorrectionSettings makeSettings() const noexcept;
    void setOutputTargets (bool bypassed) noexcept;
    float mixDown (const juce::AudioBuffer<float>& buffer, int numIn, int start, int numSamples) noexcept;
    void guardAgainstRunaway (int numSamples) noexcept;
    void writeOutput (juce::AudioBuffer<float>& buffer, int numIn, int start, int numSamples, int engineLatency) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelfinAudioProcessor)
};
