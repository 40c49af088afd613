#include "reports/disklist.h"

#include <string>
#include <string_view>

#include "look/edition.h"
#include "reports/ecnparse.h"
#include "reports/report_screen.h"
#include "runtime/lang/call_stack.h"
#include "runtime/lang/functions.h"
#include "runtime/lang/memvars.h"
#include "runtime/screen/line_output.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/terminal.h"
#include "runtime/table/area/workspace.h"
#include "runtime/table/formats/ntx_format.h"
#include "runtime/table/formats/text_line.h"
#include "text/ascii.h"

namespace tobrix {

namespace {

table::WorkArea& mainTable() { return table::Workspace::instance().current(); }

// The values as the listings write them; a field of another type is the
// type mismatch the runtime reports for the function concerned.
std::string textOf(const Value& value, const char* function) {
  return textArg(std::span<const Value>(&value, 1), 0, function);
}
// A text field straight from the record, without a copy.
std::string_view textOf(const table::OrderedRecords& record, std::string_view name,
                        const char* function) {
  const char type = record.fieldType(name);
  if (type != 'C' && type != 'M') textOf(record.field(name), function);
  return record.bytes(name);
}
std::string diskNumberOf(const Value& value) {
  return formatNumber(numberArg(std::span<const Value>(&value, 1), 0, "STR"), 3, 0);
}

// STR(DISKNUM, 3) and DTOC(RELDATE) of a carried record. A field already
// in the form written is copied, as the exports do; the others go through
// their values (and a field of another type is the error those give).
void appendDiskNumber(std::string& line, const table::OrderedRecords& record) {
  const std::string_view stored = record.bytes("DISKNUM");
  if (record.fieldType("DISKNUM") == 'N' && stored.size() == 3 &&
      table::numberIsStoredForm(stored, 0)) {
    line.append(stored);
  } else {
    line.append(diskNumberOf(record.field("DISKNUM")));
  }
}
void appendDate(std::string& line, const table::OrderedRecords& record) {
  const std::string_view stored = record.bytes("RELDATE");
  if (record.fieldType("RELDATE") == 'D' && table::dateIsStoredForm(stored)) {
    if (stored[0] == ' ') {
      line.append("  /  /  ");
    } else {
      line.append(stored.substr(4, 2)).append("/").append(stored.substr(6, 2));
      line.append("/").append(stored.substr(2, 2));
    }
    return;
  }
  const Value value = record.field("RELDATE");
  line.append(dtoc(dateArg(std::span<const Value>(&value, 1), 0, "DTOC")));
}

// `?`: the line break goes in front of the line.
void newLine(std::string_view text) {
  lineOutput().write("\r\n");
  lineOutput().write(text);
}
// The same, for a line that already starts with its break.
void newLineWithBreak(std::string_view breakAndText) { lineOutput().write(breakAndText); }

void echoToFileOnly() {
  lineOutput().setConsole(false);
  lineOutput().setAlternate(true);
}

// The only sign of progress: a dot on the screen after the message, one
// per type group.
void progressDot() {
  lineOutput().setConsole(true);
  lineOutput().setAlternate(false);
  lineOutput().write(".");
  echoToFileOnly();
  terminal().present(screen());
}

void writeHead() {
  const std::string title = textOf(memvars().get("TITLE"), "+");
  lineOutput().write(std::string(10, ' ') + "PD/Shareware File Listings for " + title + ".");
  newLine(std::string(18, ' ') + kPublisherNotice);
  newLine(std::string(15, ' ') + kContactLine);
}

// 25 stars, the type, and stars up to 78 characters (none when the type is
// too long to leave room for them).
std::string banner(std::string_view type) {
  std::string line = std::string(25, '*') + "  " + std::string(type) + " Files  ";
  if (type.size() < 43) line.append(43 - type.size(), '*');
  return line;
}

void writeGroupHead(std::string_view type) {
  newLine("");
  newLine("");
  newLine(banner(type));
  newLine("File Name     Date     Disk#   Description");
  newLine(std::string(78, '-'));
}

// The width of the text field `name` of the area's table, 0 when it has
// no such text field.
std::size_t textFieldWidth(table::WorkArea& area, std::string_view name) {
  const int index = area.table().fieldIndex(name);
  if (index < 0) return 0;
  const table::FieldDescriptor& f = area.table().fields()[static_cast<std::size_t>(index)];
  return f.type == 'C' ? static_cast<std::size_t>(f.length) : 0;
}

// Columns 1 to 31: archive name (from the library name without trailing
// blanks), release date, disk number; after the line break.
void entryStart(std::string& line, std::string_view name, const table::OrderedRecords& record) {
  line.assign("\r\n").append(name).append(".ZIP");
  line.resize(2 + 14, ' ');
  appendDate(line, record);
  line.append("  ");
  appendDiskNumber(line, record);
  line.append("    ");
}

}  // namespace

void DISKLIST() {
  ProcedureFrame frame("DISKLIST");
  // The cursor stays after the message: the progress dots follow it.
  showReportMessage("Writing report to file \"Typelist.txt\"");
  lineOutput().setConsole(false);

  table::Workspace::instance().select("KORVEN");
  table::WorkArea& area = mainTable();
  area.closeIndexes();
  // When both are text fields that fit in a key, the key is TYPE and
  // CATNAME as stored, one after the other: they are read from it instead
  // of being carried too.
  const std::size_t typeWidth = textFieldWidth(area, "TYPE");
  const std::size_t nameWidth = textFieldWidth(area, "CATNAME");
  const bool fromKey =
      typeWidth > 0 && nameWidth > 0 && typeWidth + nameWidth <= table::ntx::kMaxKeySize;
  table::OrderedRecords records =
      fromKey ? area.indexOn("type+catname", "TEMP", {"RELDATE", "DISKNUM", "DESCRIPTIO"})
              : area.indexOn("type+catname", "TEMP",
                             {"TYPE", "CATNAME", "RELDATE", "DISKNUM", "DESCRIPTIO"});

  lineOutput().setAlternateFile("TYPELIST");
  lineOutput().setAlternate(true);
  writeHead();

  // The groups change when a type does not begin with the one before, the
  // comparison of texts with EXACT off.
  std::string lastType = "ZZZZZZZ";
  std::string line;
  while (records.next()) {
    const std::string_view catname = trimRight(fromKey ? records.key().substr(typeWidth, nameWidth)
                                                       : textOf(records, "CATNAME", "TRIM"));
    if (catname.empty()) continue;
    const std::string_view type =
        fromKey ? records.key().substr(0, typeWidth) : textOf(records, "TYPE", "TRIM");
    if (!type.starts_with(lastType)) {
      lastType = type;
      progressDot();
      writeGroupHead(trimRight(type));
    }
    entryStart(line, catname, records);
    newLineWithBreak(line);
    ECNPARSE(trimRight(textOf(records, "DESCRIPTIO", "TRIM")));
  }

  lineOutput().setAlternate(false);
  lineOutput().closeAlternateFile();
  lineOutput().setConsole(true);
}

void listByDiskNumber() {
  showReportMessage("Creating report by disk number to file \"DISKLIST.TXT\"");
  table::WorkArea& area = mainTable();
  table::OrderedRecords records =
      area.indexOn("disknum", "TEMP", {"DISKNUM", "CATNAME", {"DESCRIPTIO", 65}});
  // SOFTSEEK is off: without a product on disk 1 the listing stays empty.
  area.seek(Value::numeric(1));
  records.startAtCurrent();

  lineOutput().setAlternateFile("DISKLIST.TXT");
  echoToFileOnly();
  while (records.next()) {
    const std::string_view description = textOf(records, "DESCRIPTIO", "SUBSTR");
    std::string line = diskNumberOf(records.field("DISKNUM"));
    line.append(" ").append(textOf(records, "CATNAME", "+")).append(" ");
    line.append(description.substr(0, 65));
    newLine(line);
  }

  area.closeIndexes();
  lineOutput().setAlternate(false);
  lineOutput().closeAlternateFile();
  lineOutput().setConsole(true);
}

}  // namespace tobrix
