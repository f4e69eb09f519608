// The single-instance lock: a lock file held with flock while the game runs.
#pragma once

// Takes the lock "<name>.lock" in $XDG_RUNTIME_DIR (else the temporary folder); false when
// another process (or an earlier call not yet released) holds it, or it cannot be created.
bool acquireSingleInstance(const char* name);
// Releases the lock taken by acquireSingleInstance (nothing when none is held).
void releaseSingleInstance();
