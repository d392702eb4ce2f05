#pragma once
// "kestovar -list [object]": every counter path the machine offers, one a line with each instance
// spelled out, a tab and the counter's explanation, so that a profile can be written by hand on a
// machine without a display.
#include <cstdio>
#include <string>

#include "engine/perfdata/counter_source.h"

namespace vantrel::service {

// Lists all objects, or only the one named (any case); returns the exit code: 0, or 1 with a message
// on err for an object the machine does not have.
int ListCounterPaths(perf::CounterSource& source, const std::string& object, std::FILE* out, std::FILE* err);

}  // namespace vantrel::service
