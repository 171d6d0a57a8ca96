// Debug builds turn a framework assertion into a failure of the test that set it
// off (JuceTestMain.cpp), so the sanitizer pass catches misuse of the framework.
#include <juce_core/juce_core.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

TEST (FrameworkAssertions, FailTheTestThatSetsThemOff)
{
   #if JUCE_DEBUG
    EXPECT_NONFATAL_FAILURE ({ const juce::NormalisableRange<float> backwards (1.0f, 0.0f); }, "JUCE Assertion failure");
   #else
    GTEST_SKIP() << "framework assertions are live in Debug builds only";
   #endif
}
