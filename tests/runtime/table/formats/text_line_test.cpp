#include "runtime/table/formats/text_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/table/formats/field_value.h"

namespace tobrix::table {
namespace {

// The line as the exports wrote it before any bytes were copied: every
// field read and formatted into its storage form, then laid out.
std::string formattedLine(const FieldList& fields, const std::string& record, TextFormat format) {
  std::string line, storage;
  bool first = true;
  for (const FieldDescriptor& f : fields) {
    if (f.type == 'M') continue;
    storageForm(f, std::string_view(record).substr(1 + f.offset, f.length), storage);
    if (format == TextFormat::Sdf) {
      line += storage;
      continue;
    }
    if (!first) line += ',';
    first = false;
    const std::size_t start = storage.find_first_not_of(' ');
    switch (f.type) {
      case 'C': line += '"' + storage.substr(0, storage.find_last_not_of(' ') + 1) + '"'; break;
      case 'N':
        if (start != std::string::npos) line += storage.substr(start);
        break;
      case 'D':
        if (start != std::string::npos) line += storage.substr(0, 8);
        break;
      default: line += storage.substr(0, 1);
    }
  }
  return line + "\r\n";
}

std::string lineOf(TextLineBuilder& builder, const std::string& record) {
  std::string out(builder.maxLineBytes(), '\0');
  out.resize(static_cast<std::size_t>(builder.write(record.data(), out.data()) - out.data()));
  return out;
}

FieldList laidOut(FieldList fields) {
  int offset = 0;
  for (FieldDescriptor& f : fields) {
    f.offset = offset;
    offset += f.length;
  }
  return fields;
}

// One stored value of a field, and whether it is already its storage form
// (the bytes are copied) or has to be read and formatted.
struct StoredCase {
  FieldDescriptor field;
  std::string bytes;
  bool storedForm;
};

TEST(TextLineTest, CopiedBytesEqualTheFormattedLine) {
  const FieldDescriptor n72 = makeField("A", 'N', 7, 2), n50 = makeField("B", 'N', 5, 0),
                        n160 = makeField("C", 'N', 16, 0), d = makeField("D", 'D', 8),
                        l = makeField("E", 'L', 1), c = makeField("F", 'C', 6);
  const std::vector<StoredCase> cases = {
      {n72, "  12.50", true},
      {n72, "   0.50", true},
      {n72, "  -0.50", true},
      {n72, "-999.99", true},
      {n72, "  -0.00", false},  // written without the sign
      {n72, "    .50", false},  // written with its leading zero
      {n72, "0012.50", false},
      {n72, "  12.5 ", false},  // partly blank
      {n72, "   1 2.", false},
      {n72, "  12,50", false},
      {n72, "       ", false},  // reads as 0.00
      {n72, std::string("  1\0.50", 7), false},
      {n50, "   12", true},
      {n50, "   -0", false},
      {n50, "  +12", false},
      {n50, " 1 2 ", false},
      {n50, "  1.5", false},
      {n160, "   9999999999999", true},
      {n160, "  99999999999999", false},  // beyond the digits copied
      {n160, " 600000000000001", false},  // rounded on the way, as before
      {d, "19990102", true},
      {d, "        ", true},
      {d, "00010101", true},
      {d, "99991231", true},
      {d, "20240229", true},
      {d, "20230229", false},  // no such day: blanks
      {d, "00000101", false},
      {d, "2000 101", false},
      {d, "1999-1-2", false},
      {l, "T", true},
      {l, "F", true},
      {l, "y", false},
      {l, "?", false},
      {l, " ", false},
      {c, " a\"b, ", true},
      {c, "      ", true},
  };
  for (const StoredCase& k : cases) {
    SCOPED_TRACE(std::string(1, k.field.type) + " [" + k.bytes + "]");
    if (k.field.type == 'N') {
      EXPECT_EQ(numberIsStoredForm(k.bytes, k.field.decimals), k.storedForm);
    }
    if (k.field.type == 'D') {
      EXPECT_EQ(dateIsStoredForm(k.bytes), k.storedForm);
    }
    // The field alone, and between others so that runs are split.
    const FieldList alone = laidOut({k.field});
    const FieldList among =
        laidOut({c, makeField("M1", 'M', 10), k.field, n50, d, makeField("M2", 'M', 10), l});
    for (const FieldList& fields : {alone, among}) {
      std::string record = "*";
      for (const FieldDescriptor& f : fields) {
        record += f.name == k.field.name ? k.bytes
                  : f.type == 'M'        ? std::string("        12")
                  : f.type == 'N'        ? std::string("   -7")
                  : f.type == 'D'        ? std::string("20011231")
                  : f.type == 'L'        ? std::string("F")
                                         : std::string(" x    ");
      }
      for (TextFormat format : {TextFormat::Sdf, TextFormat::Delimited}) {
        TextLineBuilder builder(fields, format);
        const std::string line = lineOf(builder, record);
        EXPECT_EQ(line, formattedLine(fields, record, format));
        EXPECT_LE(line.size(), builder.maxLineBytes());
      }
    }
  }
}

}  // namespace
}  // namespace tobrix::table
