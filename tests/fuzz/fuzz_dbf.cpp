// Reads arbitrary bytes as a table: the header, every field of every record,
// then the same file as a work area with a memo file beside it: memo texts,
// an index built over it, movement and both exports. A damaged table must
// raise an error, nothing else.
#include <cstddef>
#include <cstdint>

#include "fuzz_input_file.h"
#include "runtime/table/area/table_copy.h"
#include "runtime/table/area/workspace.h"
#include "runtime/table/formats/dbf_reader.h"
#include "runtime/table/formats/field_value.h"
#include "runtime/table/formats/memo_file.h"

using namespace tobrix;
using namespace tobrix::table;

namespace {

void readDirectly(const std::uint8_t* data, std::size_t size) {
  DbfTable table(fuzz::inputFile(data, size));
  std::string storage;
  for (std::uint32_t r = 1; r <= table.recordCount() && r <= 2000; ++r) {
    table.read(r);
    for (std::size_t i = 0; i < table.fields().size(); ++i) {
      const FieldDescriptor& f = table.fields()[i];
      std::string_view bytes = table.fieldBytes(static_cast<int>(i));
      Value v = fieldValue(f, bytes, nullptr);
      storageForm(f, bytes, storage);
      (void)v;
    }
  }
}

// The table as the browser uses it, with a small memo file of a few blocks.
void useAsWorkArea(const std::uint8_t* data, std::size_t size) {
  static const std::string base = [] {
    std::string name = fuzz::scratchPath("table");
    auto memo = MemoFile::create(name + ".DBT");
    memo->append("first memo");
    memo->append(std::string(700, 'm'));
    memo->flush();
    return name;
  }();
  fuzz::writeFile(base + ".DBF", std::string(reinterpret_cast<const char*>(data), size));
  WorkArea& area = Workspace::instance().current();
  area.open(base + ".DBF");
  if (area.recordCount() > 2000) return;
  std::string text;
  for (area.goTop(); !area.eof(); area.skip()) {
    for (std::size_t i = 0; i < area.table().fields().size(); ++i) {
      text.clear();
      area.appendFieldText(static_cast<int>(i), text);
      area.field(static_cast<int>(i));
    }
  }
  const FieldDescriptor& first = area.table().fields().front();
  area.indexOn(first.name, base + ".NTX");
  area.skip(-1);
  area.seek(Value::character("A"));
  area.goBottom();
  copyToText(area, "/dev/null", TextFormat::Sdf);
  copyToText(area, "/dev/null", TextFormat::Delimited);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::answerNoToPrompts();
  try {
    readDirectly(data, size);
  } catch (const RuntimeError&) {
  }
  try {
    useAsWorkArea(data, size);
  } catch (const RuntimeError&) {
  } catch (const ProgramEnd&) {
  }
  Workspace::instance().closeAll();
  return 0;
}
