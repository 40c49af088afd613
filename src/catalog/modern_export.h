#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/table/area/work_area.h"
#include "runtime/table/formats/dbf_reader.h"
#include "runtime/table/formats/memo_file.h"

namespace tobrix {

// tobrix-db's exports for the programs of today: CSV, an SQLite database and
// JSON lines, all in UTF-8 from the table's code page (the current one).
//
// Values, the same in CSV and SQLite (JSON lines carry dump's objects):
// - character fields lose the blanks and zero bytes that pad them; memos
//   come whole;
// - bytes that are no text in the code page (00h-1Fh other than tab, CR and
//   LF, and 7Fh) become U+FFFD;
// - dates are YYYY-MM-DD; a blank date, and one that is no real date, is
//   empty (NULL);
// - numbers as the field holds them, blanks trimmed; a blank field, and one
//   that holds no decimal number, is empty (NULL);
// - logicals true/false (1/0), an unset one ("?", blank) empty (NULL).
enum class ModernFormat { Csv, Sqlite, JsonLines };

struct ModernExportOptions {
  bool deleted = false;  // records marked deleted too, with a column saying so
  bool fts = false;      // SQLite: a full-text index over the text columns
};

// Where the export says what the user should know and the data could not
// say: a memo it could not read (written empty), values it wrote empty.
using ExportNote = std::function<void(const std::string& message)>;

// Writes the records of `area` that its filter lets through, in its order,
// to the file `name`, which is replaced whole: a reader never meets half a
// file and a failure leaves the old one. Records marked deleted are left
// out unless `options.deleted`. Streams: memory stays the same at any size.
// Leaves the area at end of file; returns the number of records written.
// REQUIRES: options.fts only with ModernFormat::Sqlite.
std::uint64_t exportModern(table::WorkArea& area, std::string_view name, ModernFormat format,
                           const ModernExportOptions& options, const ExportNote& note);

// The SQLite table's name for a table file: its base name, upper case.
std::string sqliteTableName(std::string_view tableFile);

// Appends the JSON object of the record in `table`'s buffer (record number
// `recno`) as tobrix-db dump prints it, without the line break: _recno,
// _deleted, then every field by name; character fields as stored, memos
// read from `memo` (one that cannot be read is empty and `note` says why),
// dates "YYYYMMDD" or "", numbers with the field's decimals or null,
// logicals true, false or null.
void appendJsonRecord(const table::DbfTable& table, std::uint32_t recno, table::MemoFile* memo,
                      std::string& out, const ExportNote& note);

}  // namespace tobrix
