// platform/system_errors.h: the texts of the seam's error table, and the
// mapping of errno values onto its codes.
#include <cerrno>
#include "platform/system_errors.h"
#include "platform/posix/system_errors.h"


namespace platform::posix {

class PosixSystemErrors : public SystemErrors {
 public:
  std::wstring text(uint32_t code) override;
};

// 0 stays 0, and several permission errors share access-denied. Any errno not listed becomes
// device-not-functioning.
uint32_t errno_to_win32(int error) {
  switch (error) {
    case 0: return 0;
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES: case EPERM: case EROFS: return kErrorAccessDenied;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EBUSY: return kErrorSharingViolation;
    case EINVAL: return kErrorInvalidParameter;
    case ENOEXEC: return kErrorBadExeFormat;
    default: return kErrorDeviceNotFunctioning;
  }
}

// The table macro expands to one case per entry returning its text. An unknown code gives an empty
// string.
std::wstring PosixSystemErrors::text(uint32_t code) {
  switch (code) {
#define TAV_SYSTEM_ERROR_TEXT(name, number, platform_name, text) \
  case name: return text;
    TAV_SYSTEM_ERROR_MAP(TAV_SYSTEM_ERROR_TEXT)
#undef TAV_SYSTEM_ERROR_TEXT
    default: return std::wstring();
  }
}

SystemErrors& system_errors() {
  static PosixSystemErrors instance;
  return instance;
}

}  // namespace platform::posix
