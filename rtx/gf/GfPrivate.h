#pragma once
// Entry points shared by the framework's own files; not for components.
#include <cstdint>

/** Builds the dispatch table from the component list. */
void GfDispatchBuild();
/** Frees the dispatch table. */
void GfDispatchFree();

/** Empties the pending timer list and takes the tick count as the last tick. */
void GfTimerReset();

struct GfTraceClass;
/** Whether one of the trace class's primitive ranges holds the primitive. */
bool GfTraceClassCovers(const GfTraceClass* trace, std::uint16_t primitive);
