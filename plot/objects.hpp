#pragma once
// Sampling the further objects of a picture: each one's formulas compiled and its grid sampled
// with the same arithmetic, messages and faults as the panel's surface, before the picture is
// put together, so that one depth buffer holds every object's faces before any line is tested.

#include <optional>

#include "formula/eval.hpp"
#include "formula/fpenv.hpp"
#include "formula/messages.hpp"
#include "plot/driver.hpp"
#include "plot/scene.hpp"

// How sampling one object ended: its grid (the rows before a message or fault), and the first
// message or fault with where it arose.
struct TObjectSampling {
    TObjectSamples Samples;
    TMessage Message = TMessage::None;
    std::optional<FloatingPointError> Fault;
    TObjectFault Where;
    bool Ended() const { return Message != TMessage::None || Fault.has_value(); }
};

// Samples one object on its closed grid: a surface over r and s, a graph over x and y (its
// formula reads x and y as the grid's coordinates), a curve over r with s = 0. `vars` holds the
// parameters k, t and n. With `skip`, samples where a formula fails are left out (NaN) instead.
// A stop requested meanwhile throws TStopped.
void SampleObject(const TSceneObject& object, const TFormulaVariables& vars, bool skip, TObjectSampling& result);
