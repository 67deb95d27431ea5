// Exception hierarchy of the base library. Every host exception derives from
// std::exception, so a caller may catch the standard hierarchy as a whole.
#pragma once

#include <stdexcept>
#include <string>

#include "galyxbase/export.h"

namespace GalyxBase {

/// Root of all host exceptions: a message plus the full text that what()
/// returns (the same text unless a subclass composes a longer one).
class GALYXBASE_API ExceptionBase : public std::exception {
 public:
  explicit ExceptionBase(std::string message);
  ~ExceptionBase() override;
  const char* what() const noexcept override { return text_.c_str(); }
  /// The message as given by the thrower, without decoration.
  const std::string& getMessage() const noexcept { return message_; }

 protected:
  ExceptionBase(std::string message, std::string text);

 private:
  std::string message_;
  std::string text_;
};

/// A failure detected while running (bad data, broken invariants).
class GALYXBASE_API RuntimeException : public ExceptionBase {
 public:
  using ExceptionBase::ExceptionBase;
  ~RuntimeException() override;
};

/// An operation that could not do what was asked.
class GALYXBASE_API FailedException : public RuntimeException {
 public:
  using RuntimeException::RuntimeException;
  ~FailedException() override;
};

class GALYXBASE_API OperationFailedException : public FailedException {
 public:
  using FailedException::FailedException;
  ~OperationFailedException() override;
};

/// Set-up of an object or a run could not be completed (bad parameters,
/// unreadable input, a plug-in that cannot be loaded).
class GALYXBASE_API InitializationFailedException : public FailedException {
 public:
  using FailedException::FailedException;
  ~InitializationFailedException() override;
};

/// An index or a value outside its permitted range.
class GALYXBASE_API OutOfBoundException : public RuntimeException {
 public:
  using RuntimeException::RuntimeException;
  ~OutOfBoundException() override;
};

/// A value of one type was found where another was expected. Types are named
/// by their short names ("Double", "GroupContainer"), i.e. an Any's type text
/// without the trailing "Any".
class GALYXBASE_API WrongTypeException : public RuntimeException {
 public:
  WrongTypeException(std::string givenType, std::string expectedType);
  ~WrongTypeException() override;
  const std::string& givenType() const noexcept { return given_; }
  const std::string& expectedType() const noexcept { return expected_; }

 private:
  std::string given_;
  std::string expected_;
};

}  // namespace GalyxBase
