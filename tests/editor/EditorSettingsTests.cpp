/*
 * Tests where settings files live, how their text is parsed, and how the small-file reader guards
 * against odd files. Window text splits on one space or a lowercase x, and both leading integers
 * must parse without overflow. A width from 708 to 1888 is kept, and the height is always
 * recomputed from it at 720/1180. Any other input falls back to 1180×720. Fixture tests point HOME
 * at a fresh folder, then write real files, links, devices and FIFOs into the settings folder and
 * check the loaded results. Reads of links, devices and FIFOs run on another thread with a time
 * limit.
 */
#include "ThemeGuard.h"

#include "editor/EditorSettings.h"
#include "editor/SmallTextFile.h"

#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using zelfin::WindowSize;

namespace
{
struct SizeCase
{
    const char* text;
    int width, height;
    const char* why;
};

// Worked height: 1200·720/1180 = 732.2, which rounds to 732. "708" alone gives the default, since
// two tokens are needed, but "708 " has a second, empty token and gives 708×432.
const SizeCase sizeCases[] = {
    { "1180 720", 1180, 720, "what the editor writes" },
    { "1416x864", 1416, 864, "lowercase x separates too" },
    { "1000 9999", 1000, 610, "the height follows the width: 610.17 rounded" },
    { "708", 1180, 720, "one token only" },
    { "708 ", 708, 432, "the empty second token counts" },
    { "1000\r\n", 1180, 720, "line ends are no separators: one token" },
    { " 1000 610", 1180, 720, "leading space: the first token is empty" },
    { "1000X610", 1180, 720, "capital X is no separator" },
    { "1888 1", 1888, 1152, "largest width" },
    { "1889 1153", 1180, 720, "one above the largest width" },
    { "707 431", 1180, 720, "one below the smallest width" },
    { "1200abc 5", 1200, 732, "digits up to the first other character" },
    { "\t+1200 5", 1200, 732, "white space and a sign before the digits" },
    { "", 1180, 720, "empty file" },
    { "abc def", 1180, 720, "no digits" },
    { "4294968496 720", 1180, 720, "2^32 + 1200 must not wrap to 1200" },
    { "-4294966096 720", 1180, 720, "-(2^32) + 1200 must not wrap to 1200" },
    { "99999999999999999999 1", 1180, 720, "far beyond any integer type" },
    { "2147483647 1", 1180, 720, "the largest int, in range for parsing but not for a window" },
};
}

TEST (EditorSettings, WindowSizeFromText)
{
    for (const auto& c : sizeCases)
    {
        SCOPED_TRACE (c.why);
        const auto size = zelfin::parseWindowSize (c.text);
        EXPECT_EQ (size.width, c.width);
        EXPECT_EQ (size.height, c.height);
    }
}

// Leading white space and one sign are accepted, and parsing stops at the first non-digit.
// Anything outside int's range gives nullopt instead of a wrapped value.
TEST (EditorSettings, LeadingIntegerStopsAtOverflow)
{
    EXPECT_EQ (zelfin::parseLeadingInt ("2147483647"), 2147483647);
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit an int.
    EXPECT_EQ (zelfin::parseLeadingInt ("-2147483648"), -2147483647 - 1);
    EXPECT_EQ (zelfin::parseLeadingInt ("2147483648"), std::nullopt);
    EXPECT_EQ (zelfin::parseLeadingInt ("-2147483649"), std::nullopt);
    EXPECT_EQ (zelfin::parseLeadingInt (" \t\n-0012x"), -12);
    // The sign must be followed directly by a digit.
    EXPECT_EQ (zelfin::parseLeadingInt ("- 5"), std::nullopt);
    EXPECT_EQ (zelfin::parseLeadingInt (""), std::nullopt);
}

namespace
{
// Each test gets a HOME of its own, so tests running side by side never
// share settings files and the real user's files are never touched.
class SettingsFolder : public testing::Test
{
protected:
    TemporaryHome temporaryHome;
    const juce::File home = temporaryHome.folderPath();

    // Overwrites HOME for the rest of the process; a later test sees the change only through its
    // own fixture's folder.
    static void setHome (const juce::String& path) { ::setenv ("HOME", path.toRawUTF8(), 1); }

    juce::File expectedFolder (const juce::File& base) const
    {
        return base.getChildFile ("KORU-WORKS").getChildFile ("ZEL-FIN");
    }

    // Resolves the folder afresh on each call, so it follows any HOME change made within the test.
    juce::File settingsFile (const char* name) const { return zelfin::getSettingsFolder().getChildFile (name); }

    void writeSettingsFile (const char* name, const juce::String& text) const
    {
        ASSERT_TRUE (settingsFile (name).replaceWithText (text));
    }

    // Starts each test in the dark theme, so the load checks below begin from a known value.
    ThemeGuard themeGuard { false };
};
}

TEST_F (SettingsFolder, LivesUnderDocumentsAndIsCreated)
{
    const auto documents = home.getChildFile ("Documents");
    ASSERT_TRUE (documents.createDirectory());
    const auto folder = zelfin::getSettingsFolder();
    EXPECT_EQ (folder, expectedFolder (documents));
    EXPECT_TRUE (folder.isDirectory());
}

TEST_F (SettingsFolder, FollowsTheDesktopsDocumentsSetting)
{
    const auto documents = home.getChildFile ("Dokumente");
    ASSERT_TRUE (documents.createDirectory());
    // A user-dirs file naming another documents folder takes precedence over a plain Documents
    // folder.
    ASSERT_TRUE (home.getChildFile (".config/user-dirs.dirs").create().ok());
    ASSERT_TRUE (home.getChildFile (".config/user-dirs.dirs").replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"));
    EXPECT_EQ (zelfin::getSettingsFolder(), expectedFolder (documents));
}

TEST_F (SettingsFolder, WithoutDocumentsFallsBackToHomeNeverToTheRoot)
{
    // With no Documents folder the settings go straight under HOME.
    EXPECT_EQ (zelfin::getSettingsFolder(), expectedFolder (home));

    // No usable home either: no folder at all, defaults kept, nothing written.
    for (const char* badHome : { "", "/" })
    {
        SCOPED_TRACE (badHome);
        setHome (badHome);
        // An empty HOME or a HOME of "/" gives an empty File. Loading then keeps the current
        // values, and saving writes nothing.
        EXPECT_EQ (zelfin::getSettingsFolder(), juce::File());
        zelfin::lightTheme = true;
        zelfin::loadThemeSetting();
        EXPECT_TRUE (zelfin::lightTheme.load());
        zelfin::saveThemeSetting();
        zelfin::saveWindowSize (1416, 864);
        EXPECT_EQ (zelfin::loadWindowSize().width, 1180);
    }
    // Checks that neither save created files under the filesystem root.
    EXPECT_FALSE (juce::File ("/KORU-WORKS/ZEL-FIN/theme.txt").exists());
    EXPECT_FALSE (juce::File ("/Documents/KORU-WORKS/ZEL-FIN/theme.txt").exists());
}

TEST_F (SettingsFolder, ThemeFileReading)
{
    struct Case { const char* text; bool light; const char* why; };
    // Only the word light matters, in any case, with surrounding white space trimmed. Anything
    // else, including light followed by more text, reads as dark.
    const Case cases[] = {
        { "light", true, "as written" },
        { "LiGhT", true, "any capitals" },
        { "  light\r\n", true, "white space and a line end around it" },
        { "dark", false, "dark" },
        { "", false, "empty" },
        { "light.", false, "light followed by anything" },
        { "light mode", false, "a second word" },
        { "bright", false, "another word" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        writeSettingsFile ("theme.txt", c.text);
        // Starts from the opposite theme, so a load that does nothing shows up as a failure.
        zelfin::lightTheme = ! c.light;
        zelfin::loadThemeSetting();
        EXPECT_EQ (zelfin::lightTheme.load(), c.light);
    }

    // Without the file the theme stays as it was.
    ASSERT_TRUE (settingsFile ("theme.txt").deleteFile());
    for (const bool light : { false, true })
    {
        zelfin::lightTheme = light;
        zelfin::loadThemeSetting();
        EXPECT_EQ (zelfin::lightTheme.load(), light);
    }
}

TEST_F (SettingsFolder, SavedFilesHoldExactlyTheirBytes)
{
    zelfin::lightTheme = true;
    zelfin::saveThemeSetting();
    EXPECT_EQ (settingsFile ("theme.txt").loadFileAsString(), "light");
    zelfin::lightTheme = false;
    zelfin::saveThemeSetting();
    EXPECT_EQ (settingsFile ("theme.txt").loadFileAsString(), "dark");
    // Neither file gets a trailing line end: "dark" is 4 bytes and "1416 864" is 8.
    EXPECT_EQ (settingsFile ("theme.txt").getSize(), 4);

    zelfin::saveWindowSize (1416, 864);
    EXPECT_EQ (settingsFile ("window.txt").loadFileAsString(), "1416 864");
    EXPECT_EQ (settingsFile ("window.txt").getSize(), 8);
    const auto size = zelfin::loadWindowSize();
    EXPECT_EQ (size.width, 1416);
    EXPECT_EQ (size.height, 864);
}

TEST_F (SettingsFolder, WindowFileReading)
{
    EXPECT_EQ (zelfin::loadWindowSize().width, 1180) << "no file";

    // The overflowing width is refused, so the default is used, and the 1000 width keeps its
    // derived height of 610.
    writeSettingsFile ("window.txt", "4294968496 720");
    EXPECT_EQ (zelfin::loadWindowSize().width, 1180);

    writeSettingsFile ("window.txt", "1000 9999");
    EXPECT_EQ (zelfin::loadWindowSize().height, 610);
}

TEST_F (SettingsFolder, UnusableFilesKeepTheDefaults)
{
    const auto theme = settingsFile ("theme.txt");
    const auto window = settingsFile ("window.txt");

    // Much longer than any file this program writes.
    ASSERT_TRUE (theme.replaceWithText ("light" + juce::String::repeatedString (" ", 5000)));
    ASSERT_TRUE (window.replaceWithText ("1416 864" + juce::String::repeatedString (" ", 5000)));
    zelfin::loadThemeSetting();
    EXPECT_FALSE (zelfin::lightTheme.load());
    EXPECT_EQ (zelfin::loadWindowSize().width, 1180);

    // A folder where a file should be.
    ASSERT_TRUE (theme.deleteFile() && window.deleteFile());
    ASSERT_TRUE (theme.createDirectory() && window.createDirectory());
    zelfin::loadThemeSetting();
    EXPECT_FALSE (zelfin::lightTheme.load());
    EXPECT_EQ (zelfin::loadWindowSize().width, 1180);
}

TEST_F (SettingsFolder, DevicesAndLinksToThemAreNeverRead)
{
    // A link to an endless device: reading it would never finish.
    const auto window = settingsFile ("window.txt");
    // Symbolic links to endless devices. Following either one would never reach end of file.
    ASSERT_EQ (::symlink ("/dev/zero", window.getFullPathName().toRawUTF8()), 0);
    const auto theme = settingsFile ("theme.txt");
    ASSERT_EQ (::symlink ("/dev/urandom", theme.getFullPathName().toRawUTF8()), 0);

    auto result = std::async (std::launch::async, []
    {
        zelfin::loadThemeSetting();
        return zelfin::loadWindowSize();
    });
    // The load runs on another thread so that a hang fails the test after 10 s instead of blocking
    // the run.
    ASSERT_EQ (result.wait_for (std::chrono::seconds (10)), std::future_status::ready) << "reading did not end";
    EXPECT_EQ (result.get().width, 1180);
    EXPECT_FALSE (zelfin::lightTheme.load());

    // Saving replaces the link with a regular file and leaves the device alone.
    zelfin::saveWindowSize (1416, 864);
    // Saving replaces the link with a regular file, which loads back as 1416.
    EXPECT_FALSE (window.isSymbolicLink());
    EXPECT_EQ (zelfin::loadWindowSize().width, 1416);
}

TEST_F (SettingsFolder, AFifoDoesNotBlockTheReader)
{
    const auto theme = settingsFile ("theme.txt");
    ASSERT_EQ (::mkfifo (theme.getFullPathName().toRawUTF8(), 0600), 0);

    auto result = std::async (std::launch::async, [] { zelfin::loadThemeSetting(); });
    const bool finished = result.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
    if (! finished)
    {
        // Let a blocked reader go, so the test can fail instead of hanging.
        const int fd = ::open (theme.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close (fd);
    }
    EXPECT_TRUE (finished) << "opening the FIFO blocked";
    // Waits for the thread even after a timeout, so the check below reads the theme only after
    // loading has ended.
    result.wait();
    EXPECT_FALSE (zelfin::lightTheme.load());
}

TEST (SmallTextFile, ReadsOnlySmallRegularFiles)
{
    const juce::TemporaryFile temp;
    const auto& file = temp.getFile();
    ASSERT_TRUE (file.replaceWithText ("12345678"));

    // The size limit is inclusive: 8 bytes read with a limit of 8 but not with 7. A missing file,
    // an empty File and /dev/null all give nullopt.
    EXPECT_EQ (zelfin::readSmallTextFile (file, 8), juce::String ("12345678"));
    EXPECT_EQ (zelfin::readSmallTextFile (file, 7), std::nullopt);
    EXPECT_EQ (zelfin::readSmallTextFile (file.getSiblingFile ("missing"), 100), std::nullopt);
    EXPECT_EQ (zelfin::readSmallTextFile (juce::File(), 100), std::nullopt);
    EXPECT_EQ (zelfin::readSmallTextFile (juce::File ("/dev/null"), 100), std::nullopt);

    // Text decoding is the framework's: a UTF-16 file with its byte-order mark reads as text.
    juce::MemoryOutputStream utf16;
    utf16.writeByte ((char) 0xff);
    utf16.writeByte ((char) 0xfe);
    // Each ASCII character followed by a zero byte, the little-endian layout the mark announces.
    for (const char c : juce::String ("light"))
    {
        utf16.writeByte (c);
        utf16.writeByte (0);
    }
    ASSERT_TRUE (file.replaceWithData (utf16.getData(), utf16.getDataSize()));
    EXPECT_EQ (zelfin::readSmallTextFile (file, 100), juce::String ("light"));
}
