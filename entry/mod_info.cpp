// The exported record the loader reads: a writable object, as the loader expects.
#include "module_api.h"

ModInfo SADXModInfo = {{24, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
