// Win32 error codes the program looks at. The OS interfaces report failures with these codes
// (the value GetLastError or the call itself gives), 0 meaning success.
#pragma once

#include <cstdint>

namespace vx::os {

using ErrorCode = uint32_t;

enum : ErrorCode {
  kErrorSuccess = 0,
  kErrorFileNotFound = 2,
  kErrorPathNotFound = 3,
  kErrorAccessDenied = 5,
  kErrorInvalidHandle = 6,
  kErrorInvalidData = 13,
  kErrorCallNotImplemented = 120,
  kErrorNotEnoughMemory = 8,
  kErrorNotSameDevice = 17,
  kErrorFileExists = 80,
  kErrorInvalidParameter = 87,
  kErrorSharingViolation = 32,
  kErrorHandleDiskFull = 39,
  kErrorDiskFull = 112,
  kErrorInvalidName = 123,
  kErrorProcNotFound = 127,
  kErrorModNotFound = 126,
  kErrorAlreadyExists = 183,
  kErrorDirectory = 267,
  kErrorDirNotEmpty = 145,
  kErrorInvalidDatatype = 1804,
  kErrorInsufficientBuffer = 122,
  kErrorKeyDeleted = 1018,
  kErrorUnableToRemoveReplaced = 1175,
  kErrorServiceRequestTimeout = 1053,
  kErrorServiceAlreadyRunning = 1056,
  kErrorInvalidServiceControl = 1052,
  kErrorServiceDoesNotExist = 1060,
  kErrorServiceCannotAcceptCtrl = 1061,
  kErrorServiceNotActive = 1062,
  kErrorServiceDisabled = 1058,
  kErrorServiceMarkedForDelete = 1072,
  kErrorServiceExists = 1073,
  kErrorDuplicateServiceName = 1078,
  kErrorTooManyLinks = 1142,  // a file with more than one name (hard links)
  kErrorInvalidOwner = 1307,  // an object whose owner the program does not trust
  // ERROR_CANT_RESOLVE_FILENAME: the file opened is not the one named (a link on the way).
  kErrorNotTheFileNamed = 1921,
  kErrorReparsePoint = 4395,  // ERROR_REPARSE_POINT_ENCOUNTERED: a path that is a link
};

}  // namespace vx::os
