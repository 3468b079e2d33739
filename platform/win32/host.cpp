// platform/host.h: installs the win32 backend, one object per seam.
#include "platform/host.h"

#include "platform/win32/http.h"

namespace platform::win32 {

// Each defined in the backend file of its seam.
#define TAV_DECLARE_BACKEND(member, Seam) Seam& member();
TAV_HOST_MEMBERS(TAV_DECLARE_BACKEND)
#undef TAV_DECLARE_BACKEND

Http& http() {
  static WinHttpClient instance;
  return instance;
}

}  // namespace platform::win32

namespace platform {

void install_default_host() {
#define TAV_INSTALL_BACKEND(member, Seam) host().member = &win32::member();
  TAV_HOST_MEMBERS(TAV_INSTALL_BACKEND)
#undef TAV_INSTALL_BACKEND
}

}  // namespace platform
