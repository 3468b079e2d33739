#pragma once
// What the posix threads backend offers the rest of the backend.

namespace platform::posix {

// Parks the calling thread while another thread holds it suspended; the
// posix stand-in for SuspendThread takes effect at these points.
void honour_suspension();

}  // namespace platform::posix
