// What a PulseAudio server (or PipeWire's stand-in for one) says the playback
// streams of this process add before their samples are heard: the stream's
// own buffer plus the latency of the sink it plays into.
#pragma once
#include <cstdint>

namespace zolu {

// The largest such figure over this process's playback streams, in
// microseconds; -1 when there is no server, no such stream, or no answer
// within timeoutMs. Connects to the server the environment names, as the
// sound library does, and blocks for the round trip: never call it from a
// device callback.
int64_t PulsePlaybackLatencyUs(int timeoutMs);

}  // namespace zolu
