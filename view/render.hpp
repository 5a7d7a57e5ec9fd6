#pragma once
#include <cstdint>

#include "view/state.hpp"

void DrawSegment(TViewState& view, const TPoint3D& p1, const TPoint3D& p2, unsigned char red,
                 unsigned char green, unsigned char blue);
void DrawPolyline(TViewState& view, const TCurve& points, std::uint16_t count, unsigned char red,
                  unsigned char green, unsigned char blue);
