// The editor's CPU cost while it is open and idle: the panel's 33 ms tick and
// the repaints it asks for, on the software renderer, at two window widths,
// with the background painted directly on every repaint (as before the cache)
// and from the cached picture. Needs a display (xvfb-run).
//
//     xvfb-run -a -s "-screen 0 2000x1300x24" build/tools/editor_benchmark [--seconds N]
#include "editor/ZelfinAudioProcessorEditor.h"
#include "processor/ZelfinAudioProcessor.h"
#include "support/TemporaryHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace
{
double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

struct Setup
{
    int width;
    bool cached;
    const char* paint;
};

// Before the cache the panel was not opaque either: the editor's fill ran
// under every repaint too.
constexpr Setup setups[] = {
    { 1180, false, "direct paint, panel not opaque" },
    { 1180, true,  "cached background, opaque panel" },
    { 1888, false, "direct paint, panel not opaque" },
    { 1888, true,  "cached background, opaque panel" },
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
        std::printf ("editor CPU while open and idle, %d s each, software renderer\n", measureSeconds);
        startSetup();
    }

    void shutdown() override
    {
        editor.reset();
        processor.reset();
        home.reset();
    }

private:
    void startSetup()
    {
        const auto& setup = setups[current];
        editor = std::make_unique<zelfin::ZelfinAudioProcessorEditor> (*processor);
        editor->getContent().cacheBackground = setup.cached;
        editor->getContent().setOpaque (setup.cached);
        editor->setSize (setup.width, juce::roundToInt (setup.width * 720.0 / 1180.0));
        editor->addToDesktop (0);
        editor->setVisible (true);
        warmingUp = true;
        // Let the first full paints and the cache's first build pass.
        startTimer (1500);
    }

    void timerCallback() override
    {
        if (warmingUp)
        {
            warmingUp = false;
            cpuAtStart = processCpuSeconds();
            wallAtStart = juce::Time::getMillisecondCounterHiRes();
            startTimer (measureSeconds * 1000);
            return;
        }

        stopTimer();
        const double cpu = processCpuSeconds() - cpuAtStart;
        const double wall = (juce::Time::getMillisecondCounterHiRes() - wallAtStart) * 1e-3;
        const auto& setup = setups[current];
        std::printf ("  %4d x %4d  %-34s %6.2f %% of one core\n", editor->getWidth(), editor->getHeight(),
                     setup.paint, 100.0 * cpu / wall);
        std::fflush (stdout);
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
