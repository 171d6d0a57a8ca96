#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
// A framework assertion (live in Debug builds, which log them through the
// Logger) fails the test that set it off. One outside any test, such as the
// leak check at exit, is only printed.
class AssertionsFailTests final : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        std::fprintf (stderr, "%s\n", message.toRawUTF8());
        if (! message.startsWith ("JUCE Assertion failure"))
            return;
        if (testing::UnitTest::GetInstance()->current_test_info() != nullptr)
            ADD_FAILURE() << message;
    }
};
}

int main (int argc, char** argv)
{
    // Never deleted: the leak check still logs from static destructors.
    juce::Logger::setCurrentLogger (new AssertionsFailTests());

    // Parameters, state, fonts and images need the framework's message manager,
    // but no display.
    juce::ScopedJuceInitialiser_GUI framework;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
