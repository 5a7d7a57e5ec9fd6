#pragma once
// How densely a surface is sampled: the bounds of the steps over a parameter's range.

#include "plot/range_text.hpp"

inline constexpr int DefaultSteps = 50;
inline constexpr int MinSteps = 1, MaxSteps = 2000;
inline constexpr auto StepsRange = RangeText<MinSteps, MaxSteps>;
// The most intervals of the wireframe over shaded faces when no mesh is asked for: dense faces
// stay smooth under a readable mesh.
inline constexpr int MeshOverFaces = 50;
