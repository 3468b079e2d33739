#pragma once
#include <cstddef>
#include <string>

#include "core/status.h"

namespace platform {

class Files {
 public:
  virtual ~Files() = default;
  // True when the path exists and is a file, not a directory.
  virtual bool is_file(const std::wstring& path) = 0;
  // The file's bytes, at most `max_bytes` of them: a caller that wants to
  // refuse a larger file asks for one byte more than it takes.
  virtual core::Result<std::string> read_file(const std::wstring& path, size_t max_bytes) = 0;
};

}  // namespace platform
