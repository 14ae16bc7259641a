#pragma once
// DOS error codes and what the extended-error call (INT 21h AH=59h) says about each.
//
//   AX  error code          BH  error class
//   BL  suggested action    CH  locus
//
// The codes are the ones a DOS call returns in AX with carry set.

#include <cstdint>

#include "platform/result.h"

namespace basrun::platform {

enum class DosError : uint16_t {
    None = 0,
    InvalidFunction = 1,
    FileNotFound = 2,
    PathNotFound = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    InvalidHandle = 6,
    ArenaDestroyed = 7,  // memory control blocks destroyed
    InsufficientMemory = 8,
    InvalidBlock = 9,  // invalid memory block address
    InvalidEnvironment = 10,
    InvalidFormat = 11,
    InvalidAccess = 12,
    InvalidData = 13,
    InvalidDrive = 15,
    NotSameDevice = 17,
    NoMoreFiles = 18,
    // A critical error's code n is reported as 19 + n.
    WriteProtected = 19,
    UnknownUnit = 20,
    DriveNotReady = 21,
    SharingViolation = 32,
    LockViolation = 33,
    FileExists = 80,
    CannotMakeEntry = 82,  // no room for another directory entry
    FailOnCriticalError = 83,
};

// A sharing or lock violation, or a directory with no room for an entry, is access denied in
// AX; the extended error tells which.
constexpr DosError reported_as(DosError reason) {
    switch (reason) {
        case DosError::SharingViolation:
        case DosError::LockViolation:
        case DosError::CannotMakeEntry: return DosError::AccessDenied;
        default: return reason;
    }
}

// DOS's calls answer a DOS error unless they name another.
template <typename T, typename E = DosError>
class Result;

enum class ErrorClass : uint8_t {
    None = 0,
    OutOfResource = 1,
    Temporary = 2,
    Authorization = 3,
    Internal = 4,
    HardwareFailure = 5,
    SystemFailure = 6,
    ApplicationError = 7,
    NotFound = 8,
    BadFormat = 9,
    Locked = 10,
    MediaError = 11,
    AlreadyExists = 12,
    Unknown = 13,
};

enum class ErrorAction : uint8_t {
    None = 0,
    Retry = 1,
    DelayedRetry = 2,
    Reenter = 3,
    Abort = 4,
    ImmediateAbort = 5,
    Ignore = 6,
    RetryAfterUser = 7,
};

enum class ErrorLocus : uint8_t {
    None = 0,
    Unknown = 1,
    BlockDevice = 2,
    Network = 3,
    SerialDevice = 4,
    Memory = 5,
};

struct ExtendedError {
    DosError code = DosError::None;
    ErrorClass error_class = ErrorClass::None;
    ErrorAction action = ErrorAction::None;
    ErrorLocus locus = ErrorLocus::None;
    friend constexpr bool operator==(const ExtendedError&, const ExtendedError&) = default;
};

// The class, action and locus DOS reports for `code`; codes without an entry are reported as
// an unknown application error.
constexpr ExtendedError describe_error(DosError code) {
    using C = ErrorClass;
    using A = ErrorAction;
    using L = ErrorLocus;
    constexpr ExtendedError TABLE[] = {
        {DosError::None, C::None, A::None, L::None},
        {DosError::InvalidFunction, C::ApplicationError, A::Abort, L::Unknown},
        {DosError::FileNotFound, C::NotFound, A::Reenter, L::BlockDevice},
        {DosError::PathNotFound, C::NotFound, A::Reenter, L::BlockDevice},
        {DosError::TooManyOpenFiles, C::OutOfResource, A::Abort, L::Unknown},
        {DosError::AccessDenied, C::Authorization, A::RetryAfterUser, L::Unknown},
        {DosError::InvalidHandle, C::ApplicationError, A::Abort, L::Unknown},
        {DosError::ArenaDestroyed, C::ApplicationError, A::ImmediateAbort, L::Memory},
        {DosError::InsufficientMemory, C::OutOfResource, A::Abort, L::Memory},
        {DosError::InvalidBlock, C::ApplicationError, A::Abort, L::Memory},
        {DosError::InvalidEnvironment, C::ApplicationError, A::Abort, L::Memory},
        {DosError::InvalidFormat, C::BadFormat, A::Abort, L::Unknown},
        {DosError::InvalidAccess, C::ApplicationError, A::Abort, L::Unknown},
        {DosError::InvalidData, C::BadFormat, A::Abort, L::Unknown},
        {DosError::InvalidDrive, C::NotFound, A::RetryAfterUser, L::BlockDevice},
        {DosError::NotSameDevice, C::Unknown, A::RetryAfterUser, L::BlockDevice},
        {DosError::NoMoreFiles, C::NotFound, A::RetryAfterUser, L::BlockDevice},
        {DosError::WriteProtected, C::MediaError, A::RetryAfterUser, L::BlockDevice},
        {DosError::DriveNotReady, C::HardwareFailure, A::RetryAfterUser, L::BlockDevice},
        {DosError::SharingViolation, C::Locked, A::DelayedRetry, L::BlockDevice},
        {DosError::LockViolation, C::Locked, A::DelayedRetry, L::BlockDevice},
        {DosError::FileExists, C::AlreadyExists, A::RetryAfterUser, L::BlockDevice},
        {DosError::CannotMakeEntry, C::OutOfResource, A::Abort, L::BlockDevice},
        {DosError::FailOnCriticalError, C::Unknown, A::Abort, L::Unknown},
    };
    for (const auto& entry : TABLE) {
        if (entry.code == code) return entry;
    }
    return {code, C::ApplicationError, A::Abort, L::Unknown};
}

}  // namespace basrun::platform
