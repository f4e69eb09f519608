// The single-instance lock: a lock file held with flock while the game runs, removed when it is
// released (or the process exits), so no lock files are left behind.
#pragma once

#include <string>

enum class InstanceLock {
    Acquired,
    HeldElsewhere,  // another process (or an earlier call not yet released) holds it
    Failed,         // the lock file cannot be made or locked
};

// Takes the lock "<name>.lock" in $XDG_RUNTIME_DIR (else the temporary folder). For a failure,
// error gets the lock file's path and the reason in plain words.
InstanceLock acquireSingleInstance(const char* name, std::string* error = nullptr);
// Removes the lock file and releases the lock (nothing when none is held).
void releaseSingleInstance();
