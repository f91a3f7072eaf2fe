#pragma once

// How long a test waits for one event (a fetch's outcome, a join's end, a window shown): a
// bound, not a speed. It is reached only by a fault, on a busy machine and under Wine alike,
// where a Qt program's first fetch alone can take many seconds.

namespace duskpine::testing {

constexpr int EVENT_WAIT_MS = 60000;

} // namespace duskpine::testing
