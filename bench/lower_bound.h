#pragma once
// The lower bound: what any byte stream that writes a screen change must
// spend, counted without choosing an order or a plan.

#include "bench/encoder.h"
#include "bench/screen_model.h"

namespace bench {

int sgr_floor(const Pen& a, const Pen& b);

int lower_bound_bytes(const Snap& from, const Snap& to, Caps caps = {});

}  // namespace bench
