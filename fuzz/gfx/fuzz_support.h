// Shared by the graphics fuzz targets: the common set-up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz_setup.h"
