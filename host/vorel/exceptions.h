// Exceptions of the framework.
#pragma once

#include <string>

#include "galyxbase/any.h"
#include "galyxbase/exceptions.h"
#include "vorel/export.h"

namespace Vorel {

class Calculator;

/// A calculator could not compute its property. what() reads
/// "Calculation failed in <calculator>: <message>" (without ": <message>"
/// when the message is empty).
class VOREL_API CalculationFailedException : public GalyxBase::FailedException {
 public:
  CalculationFailedException(const Calculator* calculator, const std::string& message);
  CalculationFailedException(const std::string& calculatorName, const std::string& message);
  ~CalculationFailedException() override;
  const std::string& calculatorName() const noexcept { return calculator_; }

 private:
  std::string calculator_;
};

/// A control parameter has a value the calculator cannot use. what() reads
/// "Control parameter '<name>' = <value>: <message>".
class VOREL_API ControlParameterWrongException : public GalyxBase::InitializationFailedException {
 public:
  ControlParameterWrongException(const std::string& parameter, const GalyxBase::Any& value,
                                 const std::string& message);
  ~ControlParameterWrongException() override;
  const std::string& parameter() const noexcept { return parameter_; }
  /// The offending value in text form.
  const std::string& valueText() const noexcept { return value_; }

 private:
  std::string parameter_;
  std::string value_;
};

/// A text could not be converted into a compound. It carries a message and a
/// detail text; what() is the message.
class VOREL_API ConverterException : public GalyxBase::FailedException {
 public:
  ConverterException(const std::string& message, const std::string& detail);
  ~ConverterException() override;
  const std::string& detail() const noexcept { return detail_; }

 private:
  std::string detail_;
};

/// A property was read that is neither stored nor computable.
class VOREL_API PropertyNotAvailableException : public GalyxBase::FailedException {
 public:
  using GalyxBase::FailedException::FailedException;
  ~PropertyNotAvailableException() override;
};

}  // namespace Vorel
