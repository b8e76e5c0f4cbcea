// What the registration needs of the server: the DLL's own handle.
#pragma once

#include <windows.h>

namespace vornfilm::explorer {

HMODULE ServerModule();

} // namespace vornfilm::explorer
