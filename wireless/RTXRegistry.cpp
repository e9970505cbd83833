// The program's registry of radio component classes. This is the one place
// that lists them; a new class is added here and nowhere else.
#include "rtx/fwu/GfApiTrace.h"
#include "rtx/fwu/GfFwu.h"
#include "rtx/hid/GfWinHidDriver.h"
#include "wireless/RTXDeviceManager.h"
#include "wireless/TarnUpdater.h"

GfClassDescriptor* const* rtxProgramRegistry()
{
    static GfClassDescriptor* const registry[] = {
        &GfWinHidDriver.common,       // the HID transport
        &GfApiTrace.common,           // names and texts of API mails
        &GfFwu.component.common,      // the firmware-update engine
        &TarnUpdater.common,          // the program's own component
        nullptr,
    };
    return registry;
}
