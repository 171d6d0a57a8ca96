#pragma once

namespace zelfin
{

// Detection range of each engine, indexed by the "voice" parameter.
struct VoiceRange
{
    double minHz;
    double maxHz;

    enum Index { soprano = 0, altoTenor = 1, lowMale = 2 };

    // Any index other than soprano or lowMale falls back to the middle range.
    static constexpr VoiceRange forIndex (int index) noexcept
    {
        switch (index)
        {
            case soprano: return { 140.0, 1200.0 };
            case lowMale: return { 62.0, 600.0 };
            default:      return { 85.0, 900.0 };
        }
    }
};

} // namespace zelfin
