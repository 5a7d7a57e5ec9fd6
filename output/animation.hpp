#pragma once
// Animated pictures: GIF through giflib (its colours reduced by libimagequant where a frame has
// too many) and WebP through libwebp's animation encoder, each opened with dlopen at first use.
//
// GIF frames keep their exact colours where a frame has at most 256 (a wireframe has a few). A
// frame with more is dithered onto a palette that libimagequant makes from the first such frame
// and the frames after it share, keeping the pinned colours exact; a frame that the shared palette
// would serve badly gets one of its own, which the frames after it share in turn. Each frame after
// the first holds only the rectangle that changed, left in place over the last.
//
// WebP frames are lossless, so every frame holds its pixels exactly.

#include <memory>
#include <string>

#include "output/picture_file.hpp"

// GIF frames are written into `out` as they come; WebP's whole file when it is finished.
std::unique_ptr<TAnimationEncoder> NewGifEncoder(const TAnimationOptions& options, TByteSink& out, std::string& reason);
std::unique_ptr<TAnimationEncoder> NewWebpEncoder(const TAnimationOptions& options, TByteSink& out, std::string& reason);
// One picture as a single frame.
bool EncodeGifPicture(const TPictureData& picture, TByteSink& out, std::string& reason);
bool EncodeWebpPicture(const TPictureData& picture, TByteSink& out, std::string& reason);

// The GIF frame delays in hundredths of a second: frame k lasts from round(100 k / fps) to
// round(100 (k + 1) / fps), so that the whole keeps the rate.
int GifDelay(int frame, double fps);
// The WebP frame k starts at round(1000 k / fps) milliseconds.
int WebpTimestamp(int frame, double fps);
