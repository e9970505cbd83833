#pragma once
// Why a product that is plugged in may still not be found: the device paths
// count an interface that cannot be opened as absent, which is right for
// them, but a person needs to hear that the access rights are missing.
#include "platform/Hid.h"

#include <functional>
#include <string>

/** The path of a present interface that fits and that this user may not
    open; empty when there is none. */
std::string deniedInterface (const std::function<bool (const platform::HidInterfaceInfo&)>& fits);

/** One line that says so and where the rules that grant the right are. */
std::string accessAdvice (const std::string& path);
