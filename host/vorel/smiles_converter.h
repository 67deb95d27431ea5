// The framework's entry for reading SMILES: a plug-in installs the function
// that does the work.
#pragma once

#include <memory>
#include <string>

#include "vorel/compound.h"
#include "vorel/export.h"

namespace Vorel {

class VOREL_API SmilesConverter {
 public:
  /// Reads a SMILES text (with hydrogens made explicit when the flag is set)
  /// into a new compound that the caller owns; throws ConverterException when
  /// the text cannot be read.
  using ConversionFunction = Compound* (*)(const std::string& smiles, bool explicitHydrogens);

  /// Installs the conversion function (null removes it); the last one wins.
  static void setConversionFunction(ConversionFunction function);
  static ConversionFunction conversionFunction();

  /// Converts through the installed function. ConverterException when none is
  /// installed or when it returns no compound; the function's own exceptions
  /// pass through.
  static std::unique_ptr<Compound> convert(const std::string& smiles,
                                           bool explicitHydrogens = false);
};

}  // namespace Vorel
