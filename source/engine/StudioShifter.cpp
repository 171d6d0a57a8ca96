#include "StudioShifter.h"


#include <algorithm>
#include <cmath>

namespace zelfin
{

namespace
{
    constexpr double pi = 3.141592653589793;

    constexpr double unvoicedMarkSeconds = 0.005;

    // Voiced marks are searched within this share of a period of the expected
    // place: narrower once the previous mark was voiced and the grid is locked.
    constexpr double lockedSearchRadius = 0.3, freeSearchRadius = 0.5;
    // Energy is summed over +-10 % of a period, never fewer than 3 samples a side.
    constexpr double energyHalfWidthShare = 0.1;
    constexpr int64_t minEnergyHalfWidth = 3;
    // Candidates at the edge of the search radius lose 45 % of their energy score.
    constexpr double edgePenalty = 0.45;
    // The peak between samples is fitted over this many candidates a side and
    // lies at most this far from the best one.
    constexpr int64_t fitReach = 2;
    constexpr double maxFitOffset = 1.0;
    // A period is searched to its right edge plus two samples of margin.
    constexpr double searchMargin = 2.0;
    // After this many periods without a mark the grid restarts one period back.
    constexpr double staleMarkPeriods = 3.0;

    // Samples beyond a grain's reach that the cubic read needs written.
    constexpr double interpolationReach = 3.0;
    // A grain's source must stay this far inside the ring.
    constexpr double sourceMarginNear = 2.0, sourceMarginFar = 4.0;
    // Grains never follow each other closer than this, so the grain loop ends.
    constexpr double minGrainStep = 8.0;

    // The detector accepts periods down to 0.9 x minPeriod; voiced marks lie
    // more than half a period apart. Marks a period or two ahead of the
    // pruning line are slack.
    constexpr double closestMarkShare = 0.45;
    constexpr double markSlackPeriods = 2.0;

}

void StudioShifter::pruneMarks (double now, size_t minimumCount) noexcept
{
    auto& marks = pitchMarks;
    if (marks.size() < 3 || marks.size() - 2 < minimumCount)
        return;

    const double cutoff = now - 0.5 * ringSize;
    // Positions increase: if the mark that completes the chunk is recent, so is the rest.
    if (! (marks[minimumCount - 1].position < cutoff))
        return;

    size_t count = minimumCount;
    while (count < marks.size() - 2 && marks[count].position < cutoff)
        ++count;

    marks.erase (marks.begin(), marks.begin() + static_cast<std::ptrdiff_t> (count));
    markCursor = markCursor > count ? markCursor - count : 0;
}

// A detected period never fills the list.
void StudioShifter::appendMark (const PitchMark& mark, double now) noexcept
{
    auto& marks = pitchMarks;
    if (marks.size() == marks.capacity())
    {
        pruneMarks (now, 1);
        if (marks.size() == marks.capacity() && ! marks.empty())
        {
            marks.erase (marks.begin());
            markCursor = markCursor > 0 ? markCursor - 1 : 0;
        }
    }

    marks.push_back (mark);
    lastMarkPosition = mark.position;
    lastMarkVoiced = mark.voiced;
}

// Voiced: the energy peak of the high-passed input nearest one period after
// the previous mark, between samples: a mark on a whole sample is up to half
// a sample off the true period, and grains cut there make the output's
// periods wobble by as much, which roughens short periods audibly. Returns
// false when the search still lacks samples.
bool StudioShifter::findVoicedMark (const InputHistory& history, double expected, double spacing, double& found) const noexcept
{
    const double radius = (lastMarkVoiced ? lockedSearchRadius : freeSearchRadius) * spacing;
    const auto halfWidth = std::max (static_cast<int64_t> (energyHalfWidthShare * spacing), minEnergyHalfWidth);

    const int64_t now = history.getWritePosition() - 1;
    if (expected + radius + static_cast<double> (halfWidth) + searchMargin > static_cast<double> (now))
        return false;

    const auto squareAt = [&history] (int64_t pos)
    {
        const double s = history.analysisAt (pos);
        return s * s;
    };

    const auto first = static_cast<int64_t> (std::floor (expected - radius));
    const auto last = static_cast<int64_t> (std::ceil (expected + radius));

    double energy = 0.0;
    for (int64_t m = first - halfWidth; m <= first + halfWidth; ++m)
        energy += squareAt (m);

    // The window's end samples count by the fraction of 0.1 period beyond
    // its whole samples: a whole-sample width jumps by one as the period
    // crosses a multiple of ten, and the peak jumps with it.
    const double edgeShare = std::max (energyHalfWidthShare * spacing - static_cast<double> (halfWidth), 0.0);
    const auto scoreOf = [&] (int64_t j, double windowEnergy)
    {
        const double offset = (static_cast<double> (j) - expected) / radius;
        const double edges = edgeShare * (squareAt (j - halfWidth - 1) + squareAt (j + halfWidth + 1));
        return (1.0 - edgePenalty * offset * offset) * std::max (windowEnergy + edges, 0.0);
    };

    int64_t best = std::llround (expected);
    double bestScore = -1.0;
    for (int64_t j = first; j <= last; ++j)
    {
        if (j > first)
            energy += squareAt (j + halfWidth) - squareAt (j - halfWidth - 1);

        const double score = scoreOf (j, energy);
        if (score > bestScore)
        {
            best = j;
            bestScore = score;
        }
    }

    found = static_cast<double> (best);
    if (best - fitReach < first || best + fitReach > last || ! (bestScore > 0.0))
        return true;

    // Between samples: the peak of a parabola fitted (least squares) to the
    // scores of the best and fitReach neighbours a side, not to three: a box
    // sum's curvature at one sample is the ripple of the samples at its
    // edges, and the fit must not jump when the best moves to a near-equal
    // neighbour.
    constexpr double meanSquare = static_cast<double> (fitReach * (fitReach + 1)) / 3.0;
    double curvature = 0.0, slope = 0.0, curvatureNorm = 0.0, slopeNorm = 0.0;
    for (int64_t d = -fitReach; d <= fitReach; ++d)
    {
        double windowEnergy = 0.0;
        for (int64_t m = best + d - halfWidth; m <= best + d + halfWidth; ++m)
            windowEnergy += squareAt (m);
        const double score = scoreOf (best + d, windowEnergy);
        const auto x = static_cast<double> (d);
        curvature += (x * x - meanSquare) * score;
        curvatureNorm += (x * x - meanSquare) * (x * x - meanSquare);
        slope += x * score;
        slopeNorm += x * x;
    }
    // The fit a x^2 + b x + c peaks at -b / 2a.
    const double a = curvature / curvatureNorm, b = slope / slopeNorm;
    if (a < 0.0)
        found += std::clamp (-b / (2.0 * a), -maxFitOffset, maxFitOffset);
    return true;
}

void StudioShifter::placeMarks (const InputHistory& history, bool voiced, double period, double pitchRatio) noexcept
{
    const auto newest = static_cast<double> (history.getWritePosition() - 1);
    if (newest - staleMarkPeriods * maxPeriod > lastMarkPosition)
        lastMarkPosition = newest - maxPeriod;

    for (;;)
    {
        const double spacing = voiced ? period : unvoicedMarkSpacing;
        const double expected = lastMarkPosition + spacing;

        if (! voiced)
        {
            if (expected > newest)
                return;
            appendMark ({ expected, spacing, 1.0, false }, newest);
            continue;
        }

        double position = 0.0;
        if (! findVoicedMark (history, expected, spacing, position))
            return;

        if (position <= lastMarkPosition + 0.5 * spacing)
            position = expected;
        appendMark ({ position, spacing, pitchRatio, true }, newest);
    }
}

// Mark 0 when all lie after the centre.
void StudioShifter::seekMarkCursor (double centre) noexcept
{
    const auto& marks = pitchMarks;
    markCursor = std::min (markCursor, marks.size() - 1);
    while (markCursor + 1 < marks.size() && marks[markCursor + 1].position <= centre)
        ++markCursor;
    while (markCursor > 0 && marks[markCursor].position > centre)
        --markCursor;
}

// Read at throatScale, overlap-added with its raised-cosine weights.
void StudioShifter::addGrain (const InputHistory& history, const PitchMark& m, double centre, double halfWidth) noexcept
{
    const double reach = throatScale * halfWidth;
    const int64_t now = history.getWritePosition() - 1;
    if (! (m.position - reach - sourceMarginNear > static_cast<double> (now - ringSize) + sourceMarginFar))
        return;

    const auto first = std::max (static_cast<int64_t> (std::ceil (centre - halfWidth)), int64_t { 0 });
    const auto last = static_cast<int64_t> (std::floor (centre + halfWidth));

    // The raised cosine by rotation: one cos and sin per grain instead of one
    // per sample. Over a grain's few hundred steps the rotation drifts by a
    // few parts in 1e14, far below the float the weight is rounded to.
    const double angleStep = pi / halfWidth;
    const double startAngle = angleStep * (static_cast<double> (first) - centre);
    const double stepCos = std::cos (angleStep), stepSin = std::sin (angleStep);
    double c = std::cos (startAngle), s = std::sin (startAngle);
    for (int64_t j = first; j <= last; ++j)
    {
        const double offset = static_cast<double> (j) - centre;
        const auto w = static_cast<float> (0.5 * c + 0.5);
        const float x = history.readInterpolated (m.position + offset * throatScale);
        const auto slot = static_cast<size_t> (j & ringMask);
        olaAccumulator[slot] += x * w;
        olaWeights[slot] += w;

        const double nextC = c * stepCos - s * stepSin;
        s = s * stepCos + c * stepSin;
        c = nextC;
    }
}

void StudioShifter::renderGrains (const InputHistory& history, int64_t outPos) noexcept
{
    const auto newest = static_cast<double> (history.getWritePosition() - 1);
    while (static_cast<double> (outPos) + maxGrainHalfWidth >= nextSynthesisPosition)
    {
        const double centre = nextSynthesisPosition;
        if (pitchMarks.empty())
        {
            nextSynthesisPosition = centre + unvoicedMarkSpacing;
            continue;
        }

        seekMarkCursor (centre);

        // Step back to a mark whose whole grain source has been written.
        auto n = markCursor;
        while (n > 0 && pitchMarks[n].position + throatScale * std::min (pitchMarks[n].period, maxGrainHalfWidth)
                            + interpolationReach > newest)
            --n;
        const PitchMark m = pitchMarks[n];

        const double halfWidth = std::min (m.period, maxGrainHalfWidth);
        const double step = m.period / (m.voiced ? m.ratio : 1.0);

        addGrain (history, m, centre, halfWidth);

        nextSynthesisPosition = centre + (std::isfinite (step) ? std::max (step, minGrainStep) : unvoicedMarkSpacing);
    }
}

size_t studioMarkCapacity (int32_t ringSize, double minPeriod, double maxPeriod, double unvoicedMarkSpacing) noexcept
{
    const double closest = std::max (std::min (closestMarkShare * minPeriod, unvoicedMarkSpacing), 1.0);
    return static_cast<size_t> (std::ceil ((0.5 * ringSize + markSlackPeriods * maxPeriod) / closest)) + markPruneChunk + 2;
}

int32_t StudioShifter::latencyFor (double longestPeriod) noexcept
{
    return static_cast<int32_t> (std::ceil (2.0 * longestPeriod)) + 4;
}

void StudioShifter::prepare (double sampleRateHz, VoiceRange range, int32_t ringLength)
{
    maxPeriod = sampleRateHz / range.minHz;
    unvoicedMarkSpacing = std::round (unvoicedMarkSeconds * sampleRateHz);
    maxGrainHalfWidth = maxPeriod;
    studioLatency = latencyFor (maxPeriod);
    ringSize = ringLength;
    ringMask = ringSize - 1;
    olaAccumulator.assign (static_cast<size_t> (ringSize), 0.0f);
    olaWeights.assign (static_cast<size_t> (ringSize), 0.0f);
    // Reserved here so that placing marks never allocates on the audio thread.
    pitchMarks.reserve (studioMarkCapacity (ringSize, sampleRateHz / range.maxHz, maxPeriod, unvoicedMarkSpacing));
    reset();
}

// The mark cursor and lastMarkVoiced survive: the cursor is clamped and sought
// again before every use.
void StudioShifter::reset() noexcept
{
    std::fill (olaAccumulator.begin(), olaAccumulator.end(), 0.0f);
    std::fill (olaWeights.begin(), olaWeights.end(), 0.0f);
    pitchMarks.clear();
    lastMarkPosition = 0.0;
    nextSynthesisPosition = 0.0;
}

/*  Per sample: place the analysis marks that the newest input allows, then
    overlap-add every grain whose centre has come within a grain's reach of the
    output position, then hand out the output slot studioLatency behind the
    input and clear it. Each slot has received all its grains when it is read.
*/
float StudioShifter::process (const InputHistory& history, bool voiced, double period, double pitchRatio) noexcept
{
    const int64_t now = history.getWritePosition() - 1;

    placeMarks (history, voiced, period, pitchRatio);
    pruneMarks (static_cast<double> (now), markPruneChunk);

    const int64_t outPos = now - studioLatency;
    renderGrains (history, outPos);

    if (outPos < 0)
        return 0.0f;

    const auto slot = static_cast<size_t> (outPos & ringMask);
    const float y = olaAccumulator[slot] / std::max (olaWeights[slot], 1.0f);
    olaAccumulator[slot] = 0.0f;
    olaWeights[slot] = 0.0f;
    return std::isfinite (y) ? y : 0.0f;
}

} // namespace zelfin
