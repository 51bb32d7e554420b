// Timestamps of the program's start-up phases, for the benchmark's trace. Off unless the
// program's entry installs a sink (it does when the environment asks for a trace file); then
// every point reached is handed to it by name. Points reached many times (a window created, a
// font made) count how often the work is done.
#pragma once

namespace vx::trace {

using Sink = void (*)(const char* point);

void SetSink(Sink sink);
// Does nothing without a sink.
void Point(const char* point);

}  // namespace vx::trace
