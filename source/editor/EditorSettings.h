#pragma once

#include <juce_core/juce_core.h>

namespace zelfin
{

// The main panel's fixed design space; the default editor size.
inline constexpr int designWidth = 1180;
inline constexpr int designHeight = 720;

struct WindowSize
{
    int width = designWidth;
    int height = designHeight;
};

// Documents/KORU-WORKS/ZEL-FIN, created when missing. Without a Documents
// folder the user's home folder stands in; without that, the result is the
// empty File and the settings keep their defaults and are not written.
juce::File getSettingsFolder();

// theme.txt: "light" or "dark". Loading changes lightTheme only when the file
// is there; saving writes the current lightTheme.
void loadThemeSetting();
void saveThemeSetting();

// window.txt: width, a space, height. Only the width is read back; the height
// follows from the design aspect.
WindowSize loadWindowSize();
void saveWindowSize (int width, int height);

// The size that a window.txt text gives: the default unless its first token
// (split at spaces and lowercase "x", at least two tokens) is a width from
// 708 to 1888.
WindowSize parseWindowSize (const juce::String& text);

} // namespace zelfin
