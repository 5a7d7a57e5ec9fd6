#pragma once
#include <cstdint>

#include "view/state.hpp"

void SetImageSize(TViewState& view, std::int32_t width, std::int32_t height);
void FillImage(TViewState& view, unsigned char red, unsigned char green, unsigned char blue);
void SetWindow(TViewState& view, double x1, double x2, double y1, double y2);
std::int32_t ScreenX(const TViewState& view, double x);
std::int32_t ScreenY(const TViewState& view, double y);
void DrawLine(TViewState& view, TPixelPoint p1, TPixelPoint p2, unsigned char red, unsigned char green,
              unsigned char blue);
