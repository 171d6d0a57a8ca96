#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A host that opens plug-in editors must be a framework application: only
// then does the framework install its X error handlers, without which a bare
// Xvfb ends the program. The tests run straight from initialise(), outside
// any nested message loop.
class HostTestApplication : public juce::JUCEApplicationBase
{
public:
    const juce::String getApplicationName() override { return "ZelfinHostTests"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        std::vector<std::string> arguments { "host_tests" };
        for (const auto& a : getCommandLineParameterArray())
            arguments.push_back (a.toStdString());
        std::vector<char*> argv;
        for (auto& a : arguments)
            argv.push_back (a.data());
        int argc = (int) argv.size();
        argv.push_back (nullptr);   // the flag parser moves argv[argc] down as well

        testing::InitGoogleTest (&argc, argv.data());
        setApplicationReturnValue (RUN_ALL_TESTS());
        quit();
    }

    void shutdown() override {}
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override { quit(); }
    void suspended() override {}
    void resumed() override {}
    void unhandledException (const std::exception*, const juce::String&, int) override {}
};

START_JUCE_APPLICATION (HostTestApplication)
