// In the source tree: the layer's header, under the name it is installed as (orvane/windows.h,
// so no windows.h of ours sits on an application's include path). Not installed.
#pragma once

#include "../windows.h"
