// The resource store file, loaded as the program loads it. A store that
// loads is written as a save writes it and reads back to the same text, so
// that a save never loses what a load took in.
#include <cstdint>
#include <string>

#include "harness.h"
#include "im/resource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::ScratchFile("store.json", fuzz::Text(data, size));
  im::ResourceStore store;
  if (!store.Load(path)) fuzz::RequireJsonRoundTrip(store.Snapshot(), "a loaded store reads back to itself");
  return 0;
}
