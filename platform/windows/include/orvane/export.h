// ORVANE_API marks what the shared libraries export: the public namespaces and TOrvane. The
// libraries are built with hidden visibility, so everything else (the layers' internals) stays
// inside them.
#pragma once

#ifndef ORVANE_API
#define ORVANE_API [[gnu::visibility("default")]]
#endif
// For the members of an exported class that name internal types (its private helpers).
#ifndef ORVANE_HIDDEN
#define ORVANE_HIDDEN [[gnu::visibility("hidden")]]
#endif
