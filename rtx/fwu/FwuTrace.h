#pragma once
// "FWU:" lines of the engine: debug lines, written only while the trace
// class byte has TRACE_FWU set.
#include "rtx/gf/GfTrace.h"

#include <stdarg.h>

static inline void FwuTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
static inline void FwuTrace(const char* format, ...)
{
    if ((GfTraceFlags.classes & TRACE_FWU) == 0)
        return;
    va_list args;
    va_start(args, format);
    GfTraceDebugV(format, args);
    va_end(args);
}
