//===- fuzz/DocumentFuzzer.cpp - Raw bytes as a whole document -------------===//
//
// Each input is the whole file, shown and round-tripped as `kelvora show`
// would take it. The seed corpus is fuzz/corpus/documents.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto document = fuzz::ScratchDirectory() / "input.kvd";
  fuzz::WriteBytes(document, std::string(reinterpret_cast<const char*>(data), size));
  fuzz::ShowAndRoundTrip(document);
  return 0;
}
