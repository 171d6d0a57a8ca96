// End to end through processBlock in Live mode: a synthetic sung vowel in, the
// output's pitch measured by the tests' own autocorrelation meter.

#include "processor/ParameterLayout.h"
#include "processor/ZelfinAudioProcessor.h"
#include "support/PitchEstimator.h"
#include "support/ProcessorHarness.h"
#include "support/SyntheticVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using namespace zelfin::test;

namespace
{
// Every test drives processBlock in blocks of this many samples, and Sung prepares with it too, so
// a block index in a MIDI callback is a time of index × 512 / sample rate.
constexpr int blockSize = 512;

// One processor set up for a sung test, together with the sample rate used to render matching
// input and to turn seconds into sample positions.
struct Sung
{
    ZelfinAudioProcessor p;
    // Used by both voice() and pitchBetween, so the input, the processor and the measurement all
    // share one rate.
    double sampleRate;

    // Voice and retune are set before prepareToPlay, which picks the active engine from the voice
    // parameter. Mode, transpose or MIDI mode are set by each test afterwards.
    Sung (double rate, int voice, float retuneMs) : sampleRate (rate)
    {
        setPlain (p, "voice", static_cast<float> (voice));
        setPlain (p, "retune", retuneMs);
        p.prepareToPlay (rate, blockSize);
    }

    // Default voice settings with only the rate changed. Callers adjust jitter or vibrato on the
    // returned copy.
    VoiceSettings voice() const
    {
        VoiceSettings v;
        v.sampleRateHz = sampleRate;
        return v;
    }

    // Pitch of x between two times, in Hz.
    double pitchBetween (const std::vector<float>& x, double fromSeconds, double toSeconds) const
    {
        // Seconds become sample offsets by truncation: at 48 kHz, 0.4 to 1.0 s starts at sample
        // 19200 and runs 28800 samples. The span must lie inside x, since nothing here checks it.
        const auto first = static_cast<int> (fromSeconds * sampleRate);
        const auto length = static_cast<int> ((toSeconds - fromSeconds) * sampleRate);
        // The 50 to 2000 Hz search covers every voice in these tests, from F2 (about 87 Hz) up to
        // G5 (about 784 Hz).
        return estimatePitchHz (x.data() + first, length, sampleRate, 50.0, 2000.0);
    }
};

// Amplitude of the sinusoid of the given frequency in a regularly sampled track
// (least squares with an offset), in the track's units.
double sinusoidAmplitude (const std::vector<double>& track, double stepSeconds, double hz)
{
    // Normal equations of y = a sin + b cos + c.
    double m[3][4] {};
    // Accumulates the 3×3 matrix of basis products, plus a fourth column holding the projection of
    // the track onto each basis. Sample i sits at time i × stepSeconds.
    for (size_t i = 0; i < track.size(); ++i)
    {
        const double w = 6.283185307179586 * hz * static_cast<double> (i) * stepSeconds;
        const double basis[3] { std::sin (w), std::cos (w), 1.0 };
        for (int r = 0; r < 3; ++r)
        {
            for (int c = 0; c < 3; ++c)
                m[r][c] += basis[r] * basis[c];
            m[r][3] += basis[r] * track[i];
        }
    }
    // Gauss–Jordan elimination without row swaps: each pivot clears its column from the other two
    // rows. This leaves a diagonal system whose solution is m[r][3] / m[r][r]. It needs nonzero
    // pivots, which a track spanning several periods gives.
    for (int pivot = 0; pivot < 3; ++pivot)
        for (int r = 0; r < 3; ++r)
            if (r != pivot)
            {
                const double f = m[r][pivot] / m[pivot][pivot];
                for (int c = 0; c < 4; ++c)
                    m[r][c] -= f * m[pivot][c];
            }
    // Only the sine and cosine weights are read. The offset c absorbs the mean, so a track that
    // sits off zero does not bias the amplitude. The magnitude of (a, b) is the amplitude whatever
    // the phase: a = 3 and b = 4 give 5.
    const double a = m[0][3] / m[0][0], b = m[1][3] / m[1][1];
    return std::hypot (a, b);
}
}

// Both modes, one table: Studio's grains keep the period a little tighter.
TEST (CorrectionQuality, HeldNoteOffPitchLandsOnTheNearestNote)
{
    // Each case gives the mode, rate, voice range and a fractional sung MIDI note (69.35 is A4
    // plus 35 cents). It also gives the note the output must land on and the allowed error in
    // cents, which is 2 for Studio and 3 for Live.
    struct Case { bool studio; double sampleRate; int voice; double sungNote; int target; double toleranceCents; const char* what; };
    constexpr Case cases[] = {
        { false, 48000, 0, 69.35, 69, 3.0, "Live, soprano, A4 35 cents sharp" },
        { false, 44100, 0, 78.62, 79, 3.0, "Live, soprano, G5 38 cents flat, 44.1 kHz" },
        { false, 44100, 1, 56.62, 57, 3.0, "Live, alto/tenor, A3 38 cents flat, 44.1 kHz" },
        { false, 96000, 1, 64.33, 64, 3.0, "Live, alto/tenor, E4 33 cents sharp, 96 kHz" },
        { false, 96000, 2, 45.32, 45, 3.0, "Live, low male, A2 32 cents sharp, 96 kHz" },
        { false, 48000, 2, 40.65, 41, 3.0, "Live, low male, F2 35 cents flat" },
        { true, 48000, 0, 69.35, 69, 2.0, "Studio, soprano, A4 35 cents sharp" },
        { true, 44100, 1, 56.62, 57, 2.0, "Studio, alto/tenor, A3 38 cents flat, 44.1 kHz" },
        { true, 96000, 1, 64.33, 64, 2.0, "Studio, alto/tenor, E4 33 cents sharp, 96 kHz" },
        { true, 48000, 2, 40.65, 41, 2.0, "Studio, low male, F2 35 cents flat" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every case uses a 20 ms retune. Mode is set afterwards; "mode" 1 selects Studio and 0
        // selects Live.
        Sung s (c.sampleRate, c.voice, 20.0f);
        setPlain (s.p, "mode", c.studio ? 1.0f : 0.0f);
        const double hz = noteToHz (c.sungNote);
        // Segments are (seconds, start Hz, end Hz). The input is 50 ms at 0 Hz, then one second
        // held at the sung pitch.
        const auto input = renderVoice (s.voice(), { { 0.05, 0.0, 0.0 }, { 1.0, hz, hz } });
        const auto output = processMono (s.p, input, blockSize);

        // 20 ms retune: after 300 ms the glide has long settled.
        EXPECT_NEAR (centsBetween (s.pitchBetween (output, 0.4, 1.0), noteToHz (c.target)), 0.0, c.toleranceCents);
        // Measuring the unprocessed input over the same span means a failed output check points at
        // the processor rather than at the estimator.
        EXPECT_NEAR (centsBetween (s.pitchBetween (input, 0.4, 1.0), hz), 0.0, 3.0) << "the meter reads the input";
    }
}

TEST (LiveQuality, GlideTimeConstantFollowsTheRetuneSetting)
{
    // A steady voice on A3 while the held MIDI note moves from A3 to B3: the
    // detector sees no change, so the output's approach to B3 is the glide alone.
    constexpr double sampleRate = 48000.0;
    // The same glide is measured at two retune settings, and its time constant must follow each
    // one.
    for (const float retuneMs : { 20.0f, 60.0f })
    {
        SCOPED_TRACE (retuneMs);
        Sung s (sampleRate, 1, retuneMs);
        // "midiMode" 2 is MIDI Exact in the parameter layout, so the correction target is the held
        // MIDI note alone.
        setPlain (s.p, "midiMode", 2.0f);
        auto v = s.voice();
        v.jitter = 0.0005;
        const auto input = renderVoice (v, { { 1.0, noteToHz (57.0), noteToHz (57.0) } });

        // 47 × 512 = 24064 samples, which is 0.501 s at 48 kHz.
        constexpr int switchBlock = 47;   // about 0.5 s in
        // The callback fills each block's MIDI by block index. Note 57 goes on at the start. At
        // the switch block, note 59 goes on before 57 goes off, both at offset 0, so some note is
        // held the whole time.
        const auto output = processMono (s.p, input, blockSize, [] (int block, juce::MidiBuffer& midi)
        {
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
            if (block == switchBlock)
            {
                midi.addEvent (juce::MidiMessage::noteOn (1, 59, (juce::uint8) 100), 0);
                midi.addEvent (juce::MidiMessage::noteOff (1, 57), 0);
            }
        });

        // Distance to B3 in semitones, every millisecond from the switch on.
        const int window = 480, hop = 48;
        // The output lags by the reported latency (154 samples for alto/tenor Live at 48 kHz), so
        // the track starts where the switch is heard: 24064 + 154 = 24218.
        const int first = switchBlock * blockSize + s.p.getLatencySamples();
        // The windows are 480 samples (10 ms) and the hop is 48 samples (1 ms), over 0.3 s. The
        // search runs from 150 to 400 Hz, which brackets A3 (220 Hz) and B3 (about 247 Hz).
        const auto track = pitchTrack (output, first, first + static_cast<int> (0.3 * sampleRate), window, hop, sampleRate, 150.0, 400.0);

        // ln(distance) falls with slope -1 / tau: fit it where the distance is
        // between 1.2 semitones and 10 cents (the start is the 2 ms ratio
        // smoothing and the detector's hop, the end the meter's noise).
        double sumT = 0.0, sumY = 0.0, sumTT = 0.0, sumTY = 0.0;
        int points = 0;
        for (size_t i = 0; i < track.size(); ++i)
        {
            // The distance starts near 2 semitones at the switch and decays towards 0. With tau =
            // 20 ms, the kept band from 1.2 down to 0.1 semitones lasts 20 × ln(12) ≈ 50 ms, about
            // 50 points.
            const double distance = 59.0 - hzToNote (track[i]);
            if (distance < 1.2 && distance > 0.1)
            {
                // t counts from the first reading. The fit's intercept absorbs where the band
                // begins, so only the slope matters.
                const double t = static_cast<double> (i) * hop / sampleRate;
                const double y = std::log (distance);
                sumT += t;
                sumY += y;
                sumTT += t * t;
                sumTY += t * y;
                ++points;
            }
        }
        // Guards the slope formula, whose denominator is zero with fewer than two points and
        // unreliable with only a few.
        ASSERT_GT (points, 10);
        // Ordinary least-squares slope of y = ln(distance) against t in seconds.
        const double slope = (points * sumTY - sumT * sumY) / (points * sumTT - sumT * sumT);
        // The slope is −1/tau in 1/s, so −1000/slope is tau in ms: a slope of −50 gives 20 ms.
        const double tauMs = -1000.0 / slope;
        std::cout << "[ measured ] retune " << retuneMs << " ms: glide time constant " << tauMs << " ms\n";
        // Stores the measurement as a test property in the gtest report, keyed by the retune in
        // whole milliseconds.
        RecordProperty ("glideTimeConstantMs" + std::to_string (static_cast<int> (retuneMs)), std::to_string (tauMs));
        // The tolerance is 15 % of the setting: 17 to 23 ms for a 20 ms retune, 51 to 69 ms for 60
        // ms.
        EXPECT_NEAR (tauMs, retuneMs, 0.15 * retuneMs);

        // By 0.9 to 1.0 s, about 400 ms after the switch, the output must sit on B3.
        EXPECT_NEAR (centsBetween (s.pitchBetween (output, 0.9, 1.0), noteToHz (59.0)), 0.0, 3.0);
    }
}

TEST (LiveQuality, MidiExactLandsOnTheHeldNote)
{
    Sung s (48000.0, 1, 20.0f);
    setPlain (s.p, "midiMode", 2.0f);
    // The voice sings 60.3, so the nearest note would be C4, while MIDI holds E4. Landing on 64
    // shows MIDI Exact overrides the detected pitch.
    const auto input = renderVoice (s.voice(), { { 1.0, noteToHz (60.3), noteToHz (60.3) } });
    const auto output = processMono (s.p, input, blockSize, [] (int block, juce::MidiBuffer& midi)
    {
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
    });
    EXPECT_NEAR (centsBetween (s.pitchBetween (output, 0.4, 1.0), noteToHz (64.0)), 0.0, 3.0);
}

TEST (LiveQuality, TransposeMovesTheOutputBySemitones)
{
    // Each case pairs a shift with a voice range and a sung note a fraction off the grid.
    struct Case { float semitones; int voice; double sungNote; };
    for (const auto& c : { Case { 7.0f, 1, 57.3 }, Case { -12.0f, 0, 72.2 }, Case { 12.0f, 2, 43.4 } })
    {
        SCOPED_TRACE (c.semitones);
        Sung s (48000.0, c.voice, 20.0f);
        setPlain (s.p, "transpose", c.semitones);
        for (const auto* id : zelfin::noteParamIds)
            setPlain (s.p, id, 0.0f);   // nothing to correct to: only the transposition acts
        const auto input = renderVoice (s.voice(), { { 1.0, noteToHz (c.sungNote), noteToHz (c.sungNote) } });
        const auto output = processMono (s.p, input, blockSize);

        // The shift is measured against the input's own measured pitch rather than a note, so the
        // sung offset cancels: +7 semitones must read 700 cents.
        const double moved = centsBetween (s.pitchBetween (output, 0.3, 1.0), s.pitchBetween (input, 0.3, 1.0));
        EXPECT_NEAR (moved, 100.0 * c.semitones, 3.0);
    }
}

TEST (LiveQuality, VibratoSurvivesMoreWithSlowerRetune)
{
    constexpr double sampleRate = 48000.0, vibratoHz = 5.5, vibratoCents = 30.0;
    // The windows are 960 samples (20 ms) and the hop is 96 samples (2 ms), which gives about 91
    // readings per 5.5 Hz vibrato cycle.
    constexpr int window = 960, hop = 96;
    double survival[2] {};
    // An instant retune and a 100 ms retune, the two settings the final assertions compare.
    const float retunes[2] { 0.0f, 100.0f };
    for (int i = 0; i < 2; ++i)
    {
        Sung s (sampleRate, 1, retunes[i]);
        auto v = s.voice();
        v.vibratoHz = vibratoHz;
        v.vibratoCents = vibratoCents;
        v.jitter = 0.0005;
        // Three seconds leave about 14 vibrato cycles after the skipped first half second.
        const auto input = renderVoice (v, { { 3.0, noteToHz (57.0), noteToHz (57.0) } });
        const auto output = processMono (s.p, input, blockSize);

        // The first half second is skipped. The track stops one window before the end, so every
        // window lies inside the signal.
        const auto first = static_cast<int> (0.5 * sampleRate);
        const auto last = static_cast<int> (input.size()) - window;
        auto in = pitchTrack (input, first, last, window, hop, sampleRate, 150.0, 350.0);
        auto out = pitchTrack (output, first, last, window, hop, sampleRate, 150.0, 350.0);
        // Both tracks become cents from A3, so the fitted amplitude is in cents and the offset
        // term absorbs any steady deviation.
        for (auto* track : { &in, &out })
            for (auto& hz : *track)
                hz = centsBetween (hz, noteToHz (57.0));

        const double inAmplitude = sinusoidAmplitude (in, hop / sampleRate, vibratoHz);
        // Survival is the output's vibrato amplitude at 5.5 Hz divided by the input's: 1.0 means
        // untouched and 0 means fully flattened.
        survival[i] = sinusoidAmplitude (out, hop / sampleRate, vibratoHz) / inAmplitude;
        std::cout << "[ measured ] retune " << retunes[i] << " ms: " << 100.0 * survival[i]
                  << " % of a " << inAmplitude << " cent, " << vibratoHz << " Hz vibrato survives\n";
        RecordProperty ("vibratoSurvivalPercentRetune" + std::to_string (static_cast<int> (retunes[i])),
                        std::to_string (100.0 * survival[i]));
    }
    EXPECT_LT (survival[0], 0.5) << "an instant retune flattens most of the vibrato";
    EXPECT_GT (survival[1], 0.6) << "a 100 ms retune keeps most of it";
}
