#pragma once
// The win32 file access backend, open to its tests.
#include "platform/file_access.h"

namespace platform::win32 {

class Win32FileAccess : public FileAccess {
 public:
  core::Result<std::vector<std::wstring>> untrusted_writers(const std::wstring& path) override;
};

// What untrusted_writers concludes from a security descriptor in memory.
std::vector<std::wstring> UntrustedWritersOf(const void* security_descriptor);

}  // namespace platform::win32
