// The whole framework layer.
#pragma once

#include "vcl/application.h"
#include "vcl/classes_registry.h"
#include "vcl/component.h"
#include "vcl/exception.h"
#include "vcl/form_file.h"
#include "vcl/format.h"
#include "vcl/memory_stream.h"
#include "vcl/notify_event.h"
#include "vcl/object.h"
#include "vcl/palette.h"
#include "vcl/persistent.h"
#include "vcl/resources.h"
#include "vcl/set.h"
#include "vcl/stream.h"
#include "vcl/strings.h"
