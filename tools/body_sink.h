// Where the program's response goes: the component's response file (standard output for an empty
// path), under the name the program's code uses.
#pragma once

#include <uOrvane/response_file.h>

using TBodySink = TResponseFile;
