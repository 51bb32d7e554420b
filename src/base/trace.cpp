/*
 * Hands each point's name to one shared, replaceable sink.
 */
#include "base/trace.h"

namespace vx::trace {
namespace {
Sink g_sink = nullptr;
}  // namespace

void SetSink(Sink sink) {
  g_sink = sink;
}

void Point(const char* point) {
  if (g_sink) g_sink(point);
}

}  // namespace vx::trace
