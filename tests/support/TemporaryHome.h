#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <stdlib.h>
#include <optional>
#include <string>

// Points HOME, and with it the Documents folder, at a fresh empty folder for
// the life of the object, so no test ever reaches a real user's files or
// another test's.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        if (const char* old = std::getenv ("HOME"))
            previousHome = old;

        // mkdtemp, not a "nonexistent" name: test processes run in parallel and
        // two of them must never share (and delete) one folder.
        std::string pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("zelfin-home-XXXXXX").getFullPathName().toStdString();
        if (mkdtemp (pattern.data()) != nullptr)
            folder = juce::File (pattern);

        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        if (previousHome.has_value())
            setenv ("HOME", previousHome->c_str(), 1);
        else
            unsetenv ("HOME");

        folder.deleteRecursively();
    }

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

    juce::File folderPath() const { return folder; }
    juce::File documents() const { return folder.getChildFile ("Documents"); }

private:
    juce::File folder;
    std::optional<std::string> previousHome;
};
