// Reads arbitrary bytes as a memory file, restores what it holds, and checks
// that writing the variables out again reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/lang/mem_file.h"
#include "runtime/lang/memvars.h"

using namespace tobrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<SavedVariable> first = decodeMemoryFile(bytes);
  memvars().clear();
  for (const SavedVariable& v : first) memvars().assignOrCreateInMain(v.name, v.value);

  std::vector<SavedVariable> second = decodeMemoryFile(encodeMemoryFile(first));
  if (second.size() != first.size()) std::abort();
  for (std::size_t i = 0; i < first.size(); ++i) {
    const Value& a = first[i].value;
    const Value& b = second[i].value;
    if (first[i].name != second[i].name || a.type() != b.type()) std::abort();
    if (a.isCharacter() && a.text() != b.text()) std::abort();
    if (a.isNumeric() && (a.number() != b.number() || a.decimals() != b.decimals())) std::abort();
    if (a.isDate() && a.julian() != b.julian()) std::abort();
    if (a.isLogical() && a.flag() != b.flag()) std::abort();
  }
  return 0;
}
