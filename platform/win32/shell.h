#pragma once
// The win32 shell backend, open to its tests.
#include "platform/shell.h"

namespace platform::win32 {

class Win32Shell : public Shell {
 public:
  core::Status start_hidden(const std::wstring& file, const std::wstring& parameters,
                    const std::wstring& directory) override;
};

}  // namespace platform::win32
