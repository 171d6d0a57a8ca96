// The editor's CPU cost while it is open: the panel's 33 ms tick and the
// repaints it asks for, on the software renderer, at two window widths. Idle,
// with the background painted directly on every repaint (as before the cache)
// and from the cached picture; then with a voice sung into the processor in
// real time on an audio thread of its own, whose CPU is not counted. Needs a
// display (xvfb-run).
//
//     xvfb-run -a -s "-screen 0 2000x1300x24" build/tools/editor_benchmark [--seconds N]
#include "editor/ZelfinAudioProcessorEditor.h"
#include "processor/ZelfinAudioProcessor.h"
#include "support/SyntheticVoice.h"
#include "support/TemporaryHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace
{
double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

// A singer in real time: runs the processor block by block on its own thread,
// as a host's audio thread would, looping a phrase with pauses so the display
// sees notes, glides and silence. Counts its own CPU, which is not the editor's.
class VoiceThread
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    explicit VoiceThread (ZelfinAudioProcessor& p) : processor (p)
    {
        zelfin::test::VoiceSettings v;
        v.sampleRateHz = sampleRate;
        v.vibratoCents = 30.0;
        using zelfin::test::noteToHz;
        phrase = zelfin::test::renderVoice (v, { { 1.0, noteToHz (57.2), noteToHz (57.2) }, { 0.2, 0.0, 0.0 },
                                                 { 0.8, noteToHz (59.7), noteToHz (60.2) }, { 0.9, noteToHz (64.3), noteToHz (62.1) },
                                                 { 0.3, 0.0, 0.0 }, { 1.2, noteToHz (55.1), noteToHz (55.1) } });
        processor.prepareToPlay (sampleRate, blockSize);
        thread = std::thread ([this] { run(); });
    }

    ~VoiceThread()
    {
        stop = true;
        thread.join();
    }

    double cpuSeconds() const { return cpu.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto blockDuration = std::chrono::duration<double> (blockSize / sampleRate);
        auto due = std::chrono::steady_clock::now();
        for (size_t start = 0; ! stop.load(); start = (start + blockSize) % (phrase.size() - blockSize))
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, phrase.data() + start, blockSize);
            processor.processBlock (buffer, midi);
            cpu = threadCpuSeconds();
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockDuration);
            std::this_thread::sleep_until (due);
        }
    }

    ZelfinAudioProcessor& processor;
    std::vector<float> phrase;
    std::atomic<bool> stop { false };
    std::atomic<double> cpu { 0.0 };
    std::thread thread;
};

struct Setup
{
    int width;
    bool cached;
    bool voice;
    const char* paint;
};

// Before the cache the panel was not opaque either: the editor's fill ran
// under every repaint too.
constexpr Setup setups[] = {
    { 1180, false, false, "idle, direct paint, panel not opaque" },
    { 1180, true,  false, "idle, cached background, opaque panel" },
    { 1888, false, false, "idle, direct paint, panel not opaque" },
    { 1888, true,  false, "idle, cached background, opaque panel" },
    { 1180, true,  true,  "voice, cached background, opaque panel" },
    { 1888, true,  true,  "voice, cached background, opaque panel" },
};

class EditorBenchmark : public juce::JUCEApplicationBase,
                        private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "ZelfinEditorBenchmark"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override { quit(); }
    void suspended() override {}
    void resumed() override {}
    void unhandledException (const std::exception*, const juce::String&, int) override {}

    void initialise (const juce::String&) override
    {
        if (std::getenv ("DISPLAY") == nullptr)
        {
            std::printf ("the editor benchmark needs a display: run it under xvfb-run\n");
            setApplicationReturnValue (1);
            quit();
            return;
        }

        const auto arguments = getCommandLineParameterArray();
        const int secondsIndex = arguments.indexOf ("--seconds");
        if (secondsIndex >= 0)
            measureSeconds = juce::jmax (1, arguments[secondsIndex + 1].getIntValue());

        home = std::make_unique<TemporaryHome>();
        processor = std::make_unique<ZelfinAudioProcessor>();
        std::printf ("editor CPU while open, %d s each, software renderer\n", measureSeconds);
        startSetup();
    }

    void shutdown() override
    {
        voice.reset();
        editor.reset();
        processor.reset();
        home.reset();
    }

private:
    void startSetup()
    {
        const auto& setup = setups[current];
        editor = std::make_unique<zelfin::ZelfinAudioProcessorEditor> (*processor);
        editor->getContent().setCacheBackground (setup.cached);
        editor->getContent().setOpaque (setup.cached);
        editor->setSize (setup.width, juce::roundToInt (setup.width * 720.0 / 1180.0));
        editor->addToDesktop (0);
        editor->setVisible (true);
        if (setup.voice)
            voice = std::make_unique<VoiceThread> (*processor);
        warmingUp = true;
        // Let the first full paints and the cache's first build pass.
        startTimer (1500);
    }

    void timerCallback() override
    {
        if (warmingUp)
        {
            warmingUp = false;
            cpuAtStart = processCpuSeconds() - voiceCpuSeconds();
            wallAtStart = juce::Time::getMillisecondCounterHiRes();
            startTimer (measureSeconds * 1000);
            return;
        }

        stopTimer();
        const double cpu = processCpuSeconds() - voiceCpuSeconds() - cpuAtStart;
        const double wall = (juce::Time::getMillisecondCounterHiRes() - wallAtStart) * 1e-3;
        const auto& setup = setups[current];
        std::printf ("  %4d x %4d  %-40s %6.2f %% of one core\n", editor->getWidth(), editor->getHeight(),
                     setup.paint, 100.0 * cpu / wall);
        std::fflush (stdout);
        voice.reset();
        editor.reset();

        if (++current < std::size (setups))
            startSetup();
        else
            quit();
    }

    int measureSeconds = 10;
    size_t current = 0;
    bool warmingUp = false;
    double cpuAtStart = 0.0, wallAtStart = 0.0;
    std::unique_ptr<TemporaryHome> home;
    std::unique_ptr<ZelfinAudioProcessor> processor;
    std::unique_ptr<zelfin::ZelfinAudioProcessorEditor> editor;
    std::unique_ptr<VoiceThread> voice;

    double voiceCpuSeconds() const { return voice != nullptr ? voice->cpuSeconds() : 0.0; }
};

juce::JUCEApplicationBase* createApplication()
{
    return new EditorBenchmark();
}
}

// The plug-in's definitions forbid the usual application macro; this is what it expands to.
int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
