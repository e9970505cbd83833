#pragma once
// Everything of the component framework in one include.
#include "rtx/gf/GfClassDescriptor.h"
#include "rtx/gf/GfFramework.h"
#include "rtx/gf/GfList.h"
#include "rtx/gf/GfLock.h"
#include "rtx/gf/GfMail.h"
#include "rtx/gf/GfStatus.h"
#include "rtx/gf/GfTimer.h"
#include "rtx/gf/GfTrace.h"
