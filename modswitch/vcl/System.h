#pragma once
// Base types of the class library: single-byte strings, the root object and the platform's exceptions.
#include <exception>
#include <string>

namespace vcl {

// Text as the program stores it: single bytes in the Windows-1250 code page.
using AnsiString = std::string;

class TObject {
public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

// Raised by the platform; an event handler that raises one ends, and the application shows the message.
class Exception : public std::exception {
public:
  explicit Exception(AnsiString message) : Message(std::move(message)) {}
  const char* what() const noexcept override { return Message.c_str(); }
  AnsiString Message;
};

class EStreamError : public Exception {
public:
  explicit EStreamError(AnsiString message, int errorCode = 0) : Exception(std::move(message)), ErrorCode(errorCode) {}
  int ErrorCode;  // the system's reason (errno, or the Windows error code); 0 when it gave none
};
class EFOpenError : public EStreamError {  // a file that cannot be opened or read
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {  // a file that cannot be created or written
  using EStreamError::EStreamError;
};
class EStringListError : public Exception {  // a list index out of range
  using Exception::Exception;
};

}  // namespace vcl
