#pragma once
// A cautious estimate of how tall a wrapped text block is, without the window's fonts (headless runs and
// tests have none): every character is given the width of a wide glyph of its kind, so that the estimate
// errs on the tall side. Used where a box must grow rather than let its text spill.

#include <string>

namespace client::social {

// Height in reference units of `utf8` drawn at `font_size` and wrapped at `width`.
float EstimatedTextHeight(const std::string& utf8, float font_size, float width);

}  // namespace client::social
