/*
 * Reads and writes two small text files, theme.txt and window.txt, in a per-user settings folder.
 * Every read and write looks the folder up again through getSettingsFolder, which also creates it.
 * When no usable base folder exists, the empty File is passed along: reads then yield nothing and
 * writes are skipped. Reads are capped in size by readSmallTextFile.
 */
#include "EditorSettings.h"

#include "SmallTextFile.h"
#include "Theme.h"

namespace zelfin
{
namespace
{
    // Both files hold a few bytes; anything much longer is not ours.
    constexpr size_t maxSettingsFileBytes = 4096;

    // The window may shrink to 60 % of the design size and grow to 160 %.
    constexpr int minWindowWidth = 708;
    constexpr int maxWindowWidth = 1888;

    bool isUsableBase (const juce::File& folder)
    {
        // Rejects an empty path, the filesystem root, and anything that is not an existing
        // directory.
        return folder.getFullPathName().isNotEmpty() && ! folder.isRoot() && folder.isDirectory();
    }

    juce::File getSettingsFile (const char* name)
    {
        const auto folder = getSettingsFolder();
        // The default-constructed File is the marker for having no settings folder.
        return folder == juce::File() ? juce::File() : folder.getChildFile (name);
    }

    std::optional<juce::String> readSettingsFile (const char* name)
    {
        const auto file = getSettingsFile (name);
        return file == juce::File() ? std::nullopt : readSmallTextFile (file, maxSettingsFileBytes);
    }

    void writeSettingsFile (const char* name, const juce::String& text)
    {
        if (const auto file = getSettingsFile (name); file != juce::File())
            file.replaceWithText (text);
    }
}

juce::File getSettingsFolder()
{
    auto base = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (! isUsableBase (base))
        base = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    if (! isUsableBase (base))
        return {};

    auto folder = base.getChildFile ("KORU-WORKS").getChildFile ("ZEL-FIN");
    // The folder is created on every lookup, so each read or write also makes sure it exists.
    folder.createDirectory();
    return folder;
}

void loadThemeSetting()
{
    if (const auto text = readSettingsFile ("theme.txt"))
        lightTheme = text->trim().equalsIgnoreCase ("light");
}

void saveThemeSetting()
{
    writeSettingsFile ("theme.txt", lightTheme.load() ? "light" : "dark");
}

WindowSize parseWindowSize (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, " x", "");
    if (tokens.size() < 2)
        return {};

    const auto width = parseLeadingInt (tokens[0]);
    if (! width.has_value() || *width < minWindowWidth || *width > maxWindowWidth)
        return {};

    // The height is derived from the design aspect rather than read: width 944 gives 944 × 720 /
    // 1180 = 576.
    return { *width, juce::roundToInt ((double) *width * designHeight / designWidth) };
}

WindowSize loadWindowSize()
{
    if (const auto text = readSettingsFile ("window.txt"))
        return parseWindowSize (*text);
    return {};
}

void saveWindowSize (int width, int height)
{
    // The height is stored for reading by eye but is ignored on load.
    writeSettingsFile ("window.txt", juce::String (width) + " " + juce::String (height));
}

} // namespace zelfin
