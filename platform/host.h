#pragma once
// The process-wide set of platform services. app/ installs the win32 set
// (or the posix set on the host); tests replace one member at a time with
// ScopedOverride, which restores the previous one.

namespace platform {

// X(member, seam class): every member of the process-wide set.
#define TAV_HOST_MEMBERS(X)                 \
  X(registry_keys, RegistryKeys)           \
  X(profile, Profile)                      \
  X(shell, Shell)                          \
  X(files, Files)                          \
  X(file_access, FileAccess)               \
  X(process, ProcessInfo)                  \
  X(threads, Threads)                      \
  X(clock, Clock)                          \
  X(locale, Locale)                        \
  X(service_control, ServiceControl)       \
  X(service_database, ServiceDatabase)     \
  X(event_log, EventLog)                   \
  X(dialogs, Dialogs)                      \
  X(console, Console)                      \
  X(connectivity, Connectivity)            \
  X(http, Http)                            \
  X(xml_parser, XmlParser)                 \
  X(system_errors, SystemErrors)

#define TAV_HOST_DECLARE_CLASS(member, Seam) class Seam;
TAV_HOST_MEMBERS(TAV_HOST_DECLARE_CLASS)
#undef TAV_HOST_DECLARE_CLASS

struct Host {
#define TAV_HOST_MEMBER(member, Seam) Seam* member = nullptr;
  TAV_HOST_MEMBERS(TAV_HOST_MEMBER)
#undef TAV_HOST_MEMBER
};

Host& host();

// Installs the backend of this build (win32 or posix) into host(): each
// backend's wiring file names one object per member, which the backend
// file of that seam (or, for a stand-in, the wiring file) defines.
void install_default_host();

template <class T>
class ScopedOverride {
 public:
  ScopedOverride(T* Host::*member, T* replacement)
      : member_(member), previous_(host().*member) {
    host().*member_ = replacement;
  }
  ~ScopedOverride() { host().*member_ = previous_; }
  ScopedOverride(const ScopedOverride&) = delete;
  ScopedOverride& operator=(const ScopedOverride&) = delete;

 private:
  T* Host::*member_;
  T* previous_;
};

}  // namespace platform
