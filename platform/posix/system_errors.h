#pragma once
// What the posix error backend offers the rest of the backend.
#include <cstdint>

namespace platform::posix {

// The platform's error code for an errno value.
uint32_t errno_to_win32(int error);

}  // namespace platform::posix
