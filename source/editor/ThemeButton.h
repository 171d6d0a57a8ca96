#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelfin
{

// The header button that switches between the dark and the light theme. It is
// drawn dark in both themes and shows a sun (dark theme) or a moon (light).
class ThemeButton : public juce::Button
{
public:
    ThemeButton();

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThemeButton)
};

} // namespace zelfin
