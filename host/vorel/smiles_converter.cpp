// SMILES entry of the framework.
#include "vorel/smiles_converter.h"

#include "vorel/exceptions.h"

namespace Vorel {

namespace {
// Function-local static: one installed function per process, null until setConversionFunction is
// called, read by both conversionFunction and convert.
SmilesConverter::ConversionFunction& installed() {
  static SmilesConverter::ConversionFunction function = nullptr;
  return function;
}
}  // namespace

void SmilesConverter::setConversionFunction(ConversionFunction function) {
  installed() = function;
}

SmilesConverter::ConversionFunction SmilesConverter::conversionFunction() {
  return installed();
}

std::unique_ptr<Compound> SmilesConverter::convert(const std::string& smiles,
                                                   bool explicitHydrogens) {
  // Read once, so the null check and the call below use the same function.
  ConversionFunction function = installed();
  if (function == nullptr) {
    throw ConverterException("No SMILES converter installed", smiles);
  }
  // Ownership of the new compound passes to the returned unique_ptr; a null result becomes a
  // ConverterException carrying the SMILES text.
  std::unique_ptr<Compound> compound(function(smiles, explicitHydrogens));
  if (!compound) throw ConverterException("The SMILES converter returned no compound", smiles);
  return compound;
}

}  // namespace Vorel
