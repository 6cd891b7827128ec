/*
 * Checks ParametricEq::read, which builds a ten-slot EQ curve from a State's input EQ fields when
 * its flag is true and from its Tone Assist fields otherwise. Mapping tables list the State member
 * pointers for each band's gain, frequency and Q. The first test writes distinct values through
 * those pointers and expects each one back in its own slot, with unmapped slots zero. Other tests
 * check that cut corners, cut switches and output gain come from the chosen scope, and that a
 * default State reads as flat curves that an edit to the other scope leaves equal.
 */
#include <gtest/gtest.h>

#include <array>

#include "model/State.h"
#include "model/ParametricEq.h"

namespace parametricEqReadTest
{
using namespace ombrel;

namespace
{
// The table lists one member pointer per band, in band order. Entries past bands are null member
// pointers; the loops stop at bands, so they are never used.
struct Mapping
{
    std::array<float State::*, 10> gains, frequencies, qs;
    int bands;
};

// Bands 7 to 10 of the input EQ have no State fields.
const Mapping inputMapping {
    { &State::inputEq100, &State::inputEq250, &State::inputEq630, &State::inputEq1600, &State::inputEq4000, &State::inputEq8000 },
    { &State::inputEqFreq1, &State::inputEqFreq2, &State::inputEqFreq3, &State::inputEqFreq4, &State::inputEqFreq5, &State::inputEqFreq6 },
    { &State::inputEqQ1, &State::inputEqQ2, &State::inputEqQ3, &State::inputEqQ4, &State::inputEqQ5, &State::inputEqQ6 },
    6
};

// The Tone Assist EQ maps all ten bands.
const Mapping assistMapping {
    { &State::assist100, &State::assist250, &State::assist630, &State::assist1600, &State::assist4000, &State::assist8000,
      &State::assistBand7, &State::assistBand8, &State::assistBand9, &State::assistBand10 },
    { &State::assistFreq1, &State::assistFreq2, &State::assistFreq3, &State::assistFreq4, &State::assistFreq5,
      &State::assistFreq6, &State::assistFreq7, &State::assistFreq8, &State::assistFreq9, &State::assistFreq10 },
    { &State::assistQ1, &State::assistQ2, &State::assistQ3, &State::assistQ4, &State::assistQ5,
      &State::assistQ6, &State::assistQ7, &State::assistQ8, &State::assistQ9, &State::assistQ10 },
    10
};
} // namespace

TEST (ParametricEqRead, EveryBandComesFromItsOwnStateField)
{
    for (bool input : { true, false })
    {
        SCOPED_TRACE (input ? "input EQ" : "Tone Assist EQ");
        const auto& map = input ? inputMapping : assistMapping;
        State s;
        for (size_t i = 0; i < static_cast<size_t> (map.bands); ++i)
        {
            // Band i gets gain -5 + i, frequency 300 + 10i and Q 0.5 + 0.25i. For example, band 3
            // (i = 2) gets -3 dB, 320 Hz and Q 1.0. Every value is exact in float, so EXPECT_EQ
            // can compare them.
            s.*map.gains[i] = -5.0f + static_cast<float> (i);
            s.*map.frequencies[i] = 300.0f + 10.0f * static_cast<float> (i);
            s.*map.qs[i] = 0.5f + 0.25f * static_cast<float> (i);
        }
        const auto curve = ParametricEq::read (s, input);
        // bandCount follows the scope: 6 for the input EQ and 10 for Tone Assist.
        EXPECT_EQ (curve.bandCount, map.bands);
        for (size_t i = 0; i < 10; ++i)
        {
            // Slots at or past bandCount must read as exactly zero.
            const bool mapped = i < static_cast<size_t> (map.bands);
            EXPECT_EQ (curve.gains[i], mapped ? -5.0f + static_cast<float> (i) : 0.0f) << "band " << i + 1;
            EXPECT_EQ (curve.frequencies[i], mapped ? 300.0f + 10.0f * static_cast<float> (i) : 0.0f) << "band " << i + 1;
            EXPECT_EQ (curve.qs[i], mapped ? 0.5f + 0.25f * static_cast<float> (i) : 0.0f) << "band " << i + 1;
        }
    }
}

TEST (ParametricEqRead, CutsAndOutputComeFromTheirScope)
{
    State s;
    // Only the input low cut and the assist high cut are switched on. Each scope must therefore
    // report its own switches, not the other scope's.
    s.inputEqLowCut = 90.0f;
    s.inputEqHighCut = 7000.0f;
    s.inputEqLowCutEnabled = true;
    s.assistLowCut = 45.0f;
    s.assistHighCut = 12000.0f;
    s.assistHighCutEnabled = true;
    s.assistLevel = -2.5f;

    const auto input = ParametricEq::read (s, true);
    EXPECT_EQ (input.lowCutHz, 90.0f);
    EXPECT_EQ (input.highCutHz, 7000.0f);
    EXPECT_TRUE (input.lowCutEnabled);
    EXPECT_FALSE (input.highCutEnabled);
    EXPECT_EQ (input.outputDb, 0.0f) << "the input EQ has no output gain";

    const auto assist = ParametricEq::read (s, false);
    EXPECT_EQ (assist.lowCutHz, 45.0f);
    EXPECT_EQ (assist.highCutHz, 12000.0f);
    EXPECT_FALSE (assist.lowCutEnabled);
    EXPECT_TRUE (assist.highCutEnabled);
    EXPECT_EQ (assist.outputDb, -2.5f);
}

TEST (ParametricEqRead, ADefaultRigReadsAsFlatCurvesThatCompareEqual)
{
    const State s;
    const auto input = ParametricEq::read (s, true);
    // A default State gives the input EQ its six fixed centre frequencies and zero in the four
    // unmapped slots.
    EXPECT_EQ (input.frequencies, (std::array<float, 10> { 100.0f, 250.0f, 630.0f, 1600.0f, 4000.0f, 8000.0f, 0.0f, 0.0f, 0.0f, 0.0f }));
    // With every gain at zero the response is exactly 0 dB, not just close to it.
    EXPECT_EQ (ParametricEq::responseDb (input, 48000.0, 1000.0), 0.0);
    // The Tone Assist EQ defaults to the ten octave centres.
    EXPECT_EQ (ParametricEq::read (s, false).frequencies, ParametricEq::octaveCentres);

    // Editing one scope leaves the other curve equal to what it was.
    State edited = s;
    edited.assist630 = 4.0f;
    edited.assistQ9 = 3.0f;
    // The curves compare with ==, so any field that the assist edits leaked into the input read
    // would fail here.
    EXPECT_EQ (ParametricEq::read (edited, true), input);
    EXPECT_NE (ParametricEq::read (edited, false), ParametricEq::read (s, false));
}

} // namespace parametricEqReadTest
