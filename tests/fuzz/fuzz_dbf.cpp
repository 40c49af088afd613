// Reads arbitrary bytes as a table: the header, every field of every record
// (memo pointers too). A damaged table must raise an error, nothing else.
#include <cstddef>
#include <cstdint>

#include "fuzz_input_file.h"
#include "runtime/table/dbf_reader.h"
#include "runtime/table/field_value.h"

using namespace tobrix;
using namespace tobrix::table;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    DbfTable table(fuzz::inputFile(data, size));
    std::string storage;
    for (std::uint32_t r = 1; r <= table.recordCount() && r <= 2000; ++r) {
      table.read(r);
      for (std::size_t i = 0; i < table.fields().size(); ++i) {
        const FieldDescriptor& f = table.fields()[i];
        std::string_view bytes = table.fieldBytes(static_cast<int>(i));
        Value v = fieldValue(f, bytes, nullptr);
        storageForm(f, bytes, storage);
        memoBlockNumber(bytes);
        (void)v;
      }
    }
  } catch (const RuntimeError&) {
  }
  return 0;
}
