#pragma once

#include "core/query/a2s.h"

// What one query of a game server came to: what the cards show, and what the query keeps.
namespace duskpine::query {

struct Measurement {
    bool answered = false; // false: no answer after the retry
    int round_trip_ms = 0;
    ServerInfo info;
};

} // namespace duskpine::query
