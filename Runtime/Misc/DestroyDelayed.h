#pragma once
// Destruction that scripts ask for. It never happens inside the call that asks:
// the delayed-call queue destroys the object after the fixed step or the
// update passes that follow the delay, so the caller, and everything else
// running in that pass, keeps working with the object until then. Main thread only.
#include "Runtime/Utilities/BaseTypes.h"

class Object;

// Queues the high-level destruction (a game object with its hierarchy, a
// component after its removal checks, anything else plainly) after the delay
// in seconds; a delay of 0 or less is due at the queue's next run. A call
// whose object is gone by then does nothing, so asking twice is harmless.
void DestroyObjectDelayed(Object* object, float delay);

// A script's Destroy: a missing object is ignored. Without a delay the object
// stops taking part at once: a behaviour is disabled, and so is every
// behaviour of a game object and of its direct children's game objects;
// the destruction itself is queued as above.
void DestroyFromScript(SInt32 instanceID, float delay);
