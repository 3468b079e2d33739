/*
 * Declares the win32 Shell backend with four overrides: a hidden start, a hidden start returning a
 * StartedProgram to watch, an exit-code query on its ProgramHandle, and the release of that
 * handle.
 */
#pragma once
// The win32 shell backend, open to its tests.
#include "platform/shell.h"

namespace platform::win32 {

class Win32Shell : public Shell {
 public:
  core::Status start_hidden(const std::wstring& file, const std::wstring& parameters,
                    const std::wstring& directory) override;
  core::Result<StartedProgram> start_hidden_watched(const std::wstring& file, const std::wstring& parameters,
                                                    const std::wstring& directory) override;
  core::Result<std::optional<uint32_t>> program_exit_code(ProgramHandle program) override;
  void release_program(ProgramHandle program) override;
};

}  // namespace platform::win32
