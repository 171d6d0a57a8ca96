#pragma once

#include "editor/Theme.h"

// Sets the process-wide theme for one test and puts the old one back.
class ThemeGuard
{
public:
    explicit ThemeGuard (bool light) : previous (zelfin::lightTheme.load()) { zelfin::lightTheme = light; }
    ~ThemeGuard() { zelfin::lightTheme = previous; }

    ThemeGuard (const ThemeGuard&) = delete;
    ThemeGuard& operator= (const ThemeGuard&) = delete;

private:
    bool previous;
};
