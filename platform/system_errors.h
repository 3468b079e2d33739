/*
 * Keeps one X-macro table of the system error codes, each row giving a name of our own, its
 * number, the platform's macro name and the system's English text. Every use expands the same rows
 * with its own X, so a code is added or changed in one place only. Here the table is expanded
 * once, into a uint32_t constant per row in namespace platform. SystemErrors is the interface
 * through which callers ask for a code's text; each backend implements it. A text keeps inserts
 * such as %1 exactly as the system writes them.
 */
#pragma once
// The system error codes this system meets or reports, under names of our
// own (<windows.h> makes the platform's names macros), each with the
// system's English text for a backend that has none. One table: the win32
// backend checks every number against the platform's name, the posix
// backend takes its texts from here.
#include <cstdint>
#include <string>

namespace platform {

// X(our name, number, the platform's name, the system's text)
#define TAV_SYSTEM_ERROR_MAP(X)                                                                                    \
  X(kErrorInvalidFunction, 1, ERROR_INVALID_FUNCTION, L"Incorrect function.")                                     \
  X(kErrorFileNotFound, 2, ERROR_FILE_NOT_FOUND, L"The system cannot find the file specified.")                   \
  X(kErrorPathNotFound, 3, ERROR_PATH_NOT_FOUND, L"The system cannot find the path specified.")                   \
  X(kErrorAccessDenied, 5, ERROR_ACCESS_DENIED, L"Access is denied.")                                             \
  X(kErrorInvalidHandle, 6, ERROR_INVALID_HANDLE, L"The handle is invalid.")                                      \
  X(kErrorNotEnoughMemory, 8, ERROR_NOT_ENOUGH_MEMORY,                                                            \
    L"Not enough memory resources are available to process this command.")                                       \
  X(kErrorOutOfMemory, 14, ERROR_OUTOFMEMORY,                                                                     \
    L"Not enough memory resources are available to complete this operation.")                                    \
  X(kErrorDeviceNotFunctioning, 31, ERROR_GEN_FAILURE, L"A device attached to the system is not functioning.")    \
  X(kErrorSharingViolation, 32, ERROR_SHARING_VIOLATION,                                                          \
    L"The process cannot access the file because it is being used by another process.")                          \
  X(kErrorInvalidParameter, 87, ERROR_INVALID_PARAMETER, L"The parameter is incorrect.")                          \
  X(kErrorBadExeFormat, 193, ERROR_BAD_EXE_FORMAT, L"%1 is not a valid Win32 application.")                       \
  X(kErrorDependentServicesRunning, 1051, ERROR_DEPENDENT_SERVICES_RUNNING,                                       \
    L"A stop control has been sent to a service that other running services are dependent on.")                  \
  X(kErrorInvalidServiceControl, 1052, ERROR_INVALID_SERVICE_CONTROL,                                             \
    L"The requested control is not valid for this service.")                                                      \
  X(kErrorServiceRequestTimeout, 1053, ERROR_SERVICE_REQUEST_TIMEOUT,                                             \
    L"The service did not respond to the start or control request in a timely fashion.")                         \
  X(kErrorServiceAlreadyRunning, 1056, ERROR_SERVICE_ALREADY_RUNNING,                                             \
    L"An instance of the service is already running.")                                                            \
  X(kErrorServiceDoesNotExist, 1060, ERROR_SERVICE_DOES_NOT_EXIST,                                                \
    L"The specified service does not exist as an installed service.")                                             \
  X(kErrorServiceCannotAcceptControl, 1061, ERROR_SERVICE_CANNOT_ACCEPT_CTRL,                                     \
    L"The service cannot accept control messages at this time.")                                                  \
  X(kErrorServiceNotActive, 1062, ERROR_SERVICE_NOT_ACTIVE, L"The service has not been started.")                 \
  X(kErrorServiceNotConnected, 1063, ERROR_FAILED_SERVICE_CONTROLLER_CONNECT,                                     \
    L"The service process could not connect to the service controller.")                                          \
  X(kErrorServiceSpecific, 1066, ERROR_SERVICE_SPECIFIC_ERROR,                                                    \
    L"The service has returned a service-specific error code.")                                                   \
  X(kErrorProcessAborted, 1067, ERROR_PROCESS_ABORTED, L"The process terminated unexpectedly.")                   \
  X(kErrorServiceMarkedForDelete, 1072, ERROR_SERVICE_MARKED_FOR_DELETE,                                          \
    L"The specified service has been marked for deletion.")                                                       \
  X(kErrorServiceExists, 1073, ERROR_SERVICE_EXISTS, L"The specified service already exists.")                    \
  X(kErrorNoAssociation, 1155, ERROR_NO_ASSOCIATION,                                                              \
    L"No application is associated with the specified file for this operation.")                                  \
  X(kErrorInvalidAcl, 1336, ERROR_INVALID_ACL, L"The access control list (ACL) structure is invalid.")          \
  X(kErrorFunctionFailed, 1627, ERROR_FUNCTION_FAILED, L"Function failed during execution.")

// Each row becomes an inline constexpr uint32_t, so every file can include the header without
// duplicate definitions. For example, the row (kErrorAccessDenied, 5, ...) yields
// kErrorAccessDenied == 5. The platform name and the text are never used in this expansion, so a
// row can name ERROR_GEN_FAILURE without <windows.h> being included.
#define TAV_SYSTEM_ERROR_NUMBER(name, number, platform_name, text) inline constexpr uint32_t name = number;
// Expanded at namespace scope, so every constant lives in platform. The helper macro is undefined
// right after, so another expansion can reuse the name for its own X.
TAV_SYSTEM_ERROR_MAP(TAV_SYSTEM_ERROR_NUMBER)
#undef TAV_SYSTEM_ERROR_NUMBER

class SystemErrors {
 public:
  // The virtual destructor lets a backend object be destroyed through a SystemErrors pointer. The
  // interface holds no state, so text() is all a backend has to supply.
  virtual ~SystemErrors() = default;
  // The system's text for an error code (empty when it has none).
  virtual std::wstring text(uint32_t code) = 0;
};

}  // namespace platform
