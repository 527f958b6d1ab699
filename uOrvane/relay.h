// The relay window's reference count (inside the unit).
#pragma once

namespace relay {

// Taken by a constructor on the owner thread; the first reference creates the relay window.
void TakeReference();
// Given back by a destructor on the owner thread; the last one destroys the window.
void ReleaseReference();

}  // namespace relay
