// Framework exceptions.
#include "vorel/exceptions.h"

#include "vorel/calculator.h"

namespace Vorel {

namespace {
std::string failure_text(const std::string& calculator, const std::string& message) {
  // With calculator "X" and message "bad input" this gives "Calculation failed in X: bad input";
  // an empty message gives just "Calculation failed in X".
  std::string text = "Calculation failed in " + calculator;
  if (!message.empty()) text += ": " + message;
  return text;
}
}  // namespace

CalculationFailedException::CalculationFailedException(const Calculator* calculator,
                                                       const std::string& message)
    : CalculationFailedException(calculator != nullptr ? calculator->name() : std::string(),
                                 message) {}

CalculationFailedException::CalculationFailedException(const std::string& calculatorName,
                                                       const std::string& message)
    : GalyxBase::FailedException(message, failure_text(calculatorName, message)),
      calculator_(calculatorName) {}

CalculationFailedException::~CalculationFailedException() = default;

ControlParameterWrongException::ControlParameterWrongException(const std::string& parameter,
                                                               const GalyxBase::Any& value,
                                                               const std::string& message)
    : GalyxBase::InitializationFailedException(
          message, "Control parameter '" + parameter + "' = " + value.toString() + ": " + message),
      parameter_(parameter),
      value_(value.toString()) {}

ControlParameterWrongException::~ControlParameterWrongException() = default;

ConverterException::ConverterException(const std::string& message, const std::string& detail)
    : GalyxBase::FailedException(message), detail_(detail) {}

ConverterException::~ConverterException() = default;

PropertyNotAvailableException::~PropertyNotAvailableException() = default;

}  // namespace Vorel
