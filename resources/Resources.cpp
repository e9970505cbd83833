#include "resources/Resources.h"
// The generated blobs are compiled beside this file.
