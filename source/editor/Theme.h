#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace zelfin
{

// The editor is drawn from dark-theme colours only; the light theme is derived
// from them by mapThemeColour. Shared by every editor in the process.
inline std::atomic<bool> lightTheme { false };

inline constexpr juce::uint32 accentCyanArgb = 0xff24c9ff;
inline constexpr juce::uint32 accentVioletArgb = 0xffb46bff;

// Keeps dark-theme colours on the calling thread while it lives. Nested scopes
// stay dark while any enclosing one does, and each restores what it found.
class KeepDarkScope
{
public:
    explicit KeepDarkScope (bool enable) noexcept;
    ~KeepDarkScope();

    KeepDarkScope (const KeepDarkScope&) = delete;
    KeepDarkScope& operator= (const KeepDarkScope&) = delete;

private:
    bool previous;
};

// A dark-theme colour as the current theme shows it.
juce::Colour mapThemeColour (juce::Colour darkColour) noexcept;

juce::Colour getInkColour() noexcept;
juce::Colour getAccentCyan() noexcept;
juce::Colour getAccentViolet() noexcept;

// Sets the colours that the framework's own controls read.
void applyPalette (juce::LookAndFeel& lookAndFeel);

} // namespace zelfin
