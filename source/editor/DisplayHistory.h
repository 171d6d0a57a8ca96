#pragma once

#include <cstdint>

namespace zelfin
{

// 4.5 s of pitch rows at 400 rows a second.
inline constexpr int displayHistoryLength = 1800;

// The editor's own copy of the pitch rows it draws: three rings filled by the
// panel's feed on the message thread, so painting never touches the audio
// thread's history. A note of 0 or below means unvoiced or none.
struct DisplayHistory
{
    float detectedRing[displayHistoryLength] {};
    float outputRing[displayHistoryLength] {};
    float targetRing[displayHistoryLength] {};
    int32_t writeIndex = 0;
    int32_t count = 0;
};

} // namespace zelfin
