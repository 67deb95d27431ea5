// Out-of-line destructors anchor the vtables and type information of the
// exception classes in this library.
#include "galyxbase/exceptions.h"

#include <utility>

namespace GalyxBase {

// message_ is declared before text_, so it is initialized first and copies message before text_
// moves from it.
ExceptionBase::ExceptionBase(std::string message) : message_(message), text_(std::move(message)) {}
ExceptionBase::ExceptionBase(std::string message, std::string text)
    : message_(std::move(message)), text_(std::move(text)) {}
ExceptionBase::~ExceptionBase() = default;
RuntimeException::~RuntimeException() = default;
FailedException::~FailedException() = default;
OperationFailedException::~OperationFailedException() = default;
InitializationFailedException::~InitializationFailedException() = default;
OutOfBoundException::~OutOfBoundException() = default;

// The base is built first and gets the composed text as both its message and what(). For example,
// ("Int", "Double") gives "Wrong type: Int given, Double expected".
WrongTypeException::WrongTypeException(std::string givenType, std::string expectedType)
    : RuntimeException("Wrong type: " + givenType + " given, " + expectedType + " expected"),
      given_(std::move(givenType)),
      expected_(std::move(expectedType)) {}
WrongTypeException::~WrongTypeException() = default;

}  // namespace GalyxBase
