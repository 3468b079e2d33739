#pragma once
// The control manager's states under the short names tests compare with,
// printed by their number when a comparison fails.
#include <cstdint>
#include <ostream>
#include <vector>

#include "platform/service_control.h"

namespace platform {
inline void PrintTo(ServiceRunState state, std::ostream* out) { *out << static_cast<uint32_t>(state); }
}  // namespace platform

namespace testing_support {
inline constexpr platform::ServiceRunState kStopped = platform::ServiceRunState::Stopped,
                                           kStartPending = platform::ServiceRunState::StartPending,
                                           kStopPending = platform::ServiceRunState::StopPending,
                                           kRunning = platform::ServiceRunState::Running,
                                           kContinuePending = platform::ServiceRunState::ContinuePending,
                                           kPausePending = platform::ServiceRunState::PausePending,
                                           kPaused = platform::ServiceRunState::Paused;
using ServiceRunStates = std::vector<platform::ServiceRunState>;
}  // namespace testing_support
