// What the layer-table operations share.
#pragma once

#include <string>

namespace kivo::storage::vspace {

struct LayerRow {
    const char* name;
    int type;
};
// The layer kinds in stacking order.
extern const LayerRow kLayers[3];

// The layer string of a table line read directly: after the first "=" and
// the opening quote, without the line end and the closing quote when they
// are there. Empty when the line has no "=".
std::string LineValue(const std::string& line);

}  // namespace kivo::storage::vspace

#include <functional>

#include "kvlib_szhash.h"

namespace kivo::storage::vspace {

// Reads the table under the exclusive lock and hands each line's layer
// string, parsed into hash (emptied first), to `line`, until it returns
// true. The parse result goes with it (-1 for a line that did not parse).
// 0 when walked, -1 with 0x0200 (no hash) or 0x8100 (no table).
int WalkTable(const std::function<bool(int parsed, const std::string& value, PKVLIBSZHASH& hash)>& line);

}  // namespace kivo::storage::vspace
