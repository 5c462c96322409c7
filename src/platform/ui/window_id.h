#pragma once
// Window handles on this platform: an X11 window id widened to pointer width;
// 0 is no window. The public header of the library documents the same.
#include <cstdint>

namespace zyn::ui {

using WindowId = std::uintptr_t;

// A rectangle in pixels: left, top, right, bottom, in the client coordinates
// of the window it lies in.
struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  std::int32_t width() const { return right - left; }
  std::int32_t height() const { return bottom - top; }
  // The rectangle moved inwards by `pixels` on every side.
  Rect shrunk(std::int32_t pixels) const { return {left + pixels, top + pixels, right - pixels, bottom - pixels}; }
  bool operator==(const Rect&) const = default;
};

}  // namespace zyn::ui
