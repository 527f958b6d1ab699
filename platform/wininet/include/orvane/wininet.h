// In the source tree: the layer's header, under the name it is installed as (orvane/wininet.h,
// so no wininet.h of ours sits on an application's include path). Not installed.
#pragma once

#include "../wininet.h"
