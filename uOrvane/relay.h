// The relay window's reference count and the registry of live instances (inside the unit).
#pragma once

class TOrvane;

namespace relay {

// Taken by a constructor on the owner thread; the first reference creates the relay window.
void TakeReference();
// Given back by a destructor on the owner thread; the last one destroys the window.
void ReleaseReference();

// Live instances: a message that names an instance no longer alive is dropped.
void RegisterInstance(TOrvane* instance);
void UnregisterInstance(TOrvane* instance);
bool IsLive(TOrvane* instance);

}  // namespace relay
