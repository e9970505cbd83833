#pragma once
// GfApiTrace: the trace component of the radio's API mails. It gives mail
// lines their names (a table of 240 primitives) and, through its formatter,
// the decoded text of the firmware-update mails in their own colour.
#include "rtx/gf/GfClassDescriptor.h"

#include <stddef.h>
#include <stdint.h>

/** Colour of decoded firmware-update mails. */
#define FWU_TRACE_COLOUR 0x008080u

/** The trace class record (range 0x4000 to 0x6FFF). */
extern GfTraceClass GfApiTrace;

/** A decoder of the formatter: writes the text of the mails it knows at text
    (room bytes, terminated) and may set the colour. Returns the number of
    characters written; 0 when it has nothing to say about the mail. */
typedef size_t (*GfApiDecoder)(uint8_t sourceTask, uint8_t destinationTask, uint16_t length, const uint8_t* mail,
                               char* text, size_t room, uint32_t* colour);

/** The firmware-update decoder. */
size_t FwuTraceDecode(uint8_t sourceTask, uint8_t destinationTask, uint16_t length, const uint8_t* mail, char* text,
                      size_t room, uint32_t* colour);

/** Name of a primitive from the table, or nullptr. */
const char* GfApiTraceName(uint16_t primitive);
