// tobrix-db: the catalogue's tables and index files from the command line,
// on the same engine as the browser.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalogue_indexes.h"
#include "catalog/disc_check.h"
#include "catalog/modern_export.h"
#include "host/command_processor.h"
#include "host/data_file.h"
#include "host/dos_file_system.h"
#include "host/file_copy.h"
#include "host/folder_hold.h"
#include "host/iso_image.h"
#include "host/signal_cleanup.h"
#include "runtime/lang/error.h"
#include "runtime/lang/settings.h"
#include "runtime/lang/value.h"
#include "runtime/table/area/table_copy.h"
#include "runtime/table/area/workspace.h"
#include "runtime/table/formats/dbf_reader.h"
#include "runtime/table/formats/field_value.h"
#include "runtime/table/formats/memo_file.h"
#include "runtime/table/formats/ntx_index.h"
#include "runtime/table/io/dos_names.h"
#include "runtime/table/io/file_damaged.h"
#include "text/code_page.h"

namespace {

using namespace tobrix;
using namespace tobrix::table;

constexpr const char* kUsage =
    "usage: tobrix-db dump TABLE\n"
    "       tobrix-db index TABLE EXPR NTXFILE\n"
    "       tobrix-db reindex TABLE\n"
    "       tobrix-db keys TABLE NTXFILE\n"
    "       tobrix-db seek TABLE NTXFILE VALUE [--soft]\n"
    "       tobrix-db export TABLE sdf|delimited|csv|jsonl|sqlite OUTFILE\n"
    "                        [--filter EXPR] [--index NTXFILE] [--deleted] [--fts]\n"
    "       tobrix-db check CATALOGUE ARCHIVES\n"
    "       tobrix-db --help | --version\n";

constexpr const char* kHelp =
    "\n"
    "Reads and writes the tables (with their memo files) and the NTX index files\n"
    "of a tobrix catalogue, on the browser's engine. dump prints one JSON object\n"
    "a record; index builds an index file on a key expression; reindex builds the\n"
    "catalogue's seven index files beside it; keys lists an index's keys in order;\n"
    "seek prints the record an index finds for VALUE (EOF for none); export writes\n"
    "the table as fixed columns (sdf), comma-delimited text, CSV, JSON lines or an\n"
    "SQLite database (with a full-text index for --fts); check reads every archive\n"
    "the catalogue names and every archive in the folder ARCHIVES and reports what\n"
    "is missing, extra, damaged or not the catalogue's size. TOBRIX_CODEPAGE\n"
    "(437, 850, 852, 866) overrides the tables' code page. See tobrix-db(1).\n";

// Ends the tool with the message and the status.
struct UsageError {
  std::string message;
  int status = 1;
};

// Output goes through one buffer: dumps of large tables are long. A write
// that fails (a full disc, a closed pipe) ends the tool with status 1:
// output cut short must not pass for a result.
class Out {
 public:
  // When an exception unwinds past a half-finished result, the lines gathered so far still go out.
  // The outcome of the write is ignored here, because throwing from a destructor during unwinding
  // would end the process. After finish() the buffer is empty and nothing happens.
  ~Out() {
    if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
  }
  std::string& text() { return buffer_; }
  // Called between records or keys, so the buffer may run past the limit by one entry before it is
  // emptied: 65,535 bytes stay, 65,536 go out.
  void maybeFlush() {
    if (buffer_.size() >= 1 << 16) flush();
  }
  void flush() {
    const std::size_t wanted = buffer_.size();
    const std::size_t n = std::fwrite(buffer_.data(), 1, wanted, stdout);
    // Cleared before the check: failed() throws, and the destructor would otherwise write the same
    // bytes a second time.
    buffer_.clear();
    if (n != wanted || std::ferror(stdout)) failed();
  }
  // Puts everything on the standard output; call once the result is whole.
  void finish() {
    flush();
    // fwrite may only have copied the bytes into stdio's own buffer, so a full disc can first show
    // up in this fflush.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) failed();
  }

 private:
  // Takes its reason from errno, so nothing that could change errno may come between the failing
  // call and this one.
  [[noreturn]] static void failed() {
    throw UsageError{std::string("cannot write the output: ") + std::strerror(errno)};
  }
  std::string buffer_;
};

// A message on the standard error. Names and details come from the command
// line and from the files, so their control characters are shown, never
// sent to the terminal.
void say(const std::string& message) {
  std::cerr << "tobrix-db: " << host::visibleName(message) << "\n";
}

// The host file a name stands for, when it exists.
std::optional<std::string> hostFile(const std::string& name) {
  return host::DosFileSystem::instance().findExisting(name);
}

// The files a command reads: its output must be none of them, whatever
// spelling, case or link names it.
std::vector<std::string> inputsOf(const std::string& tableFile, bool memo) {
  std::vector<std::string> inputs{tableFile};
  // Memo text lives in a second file with the table's name and the extension .DBT, which counts as
  // an input too.
  if (memo) inputs.push_back(withExtension(tableFile, ".DBT"));
  return inputs;
}
std::vector<std::string> inputsOf(WorkArea& area) {
  return inputsOf(area.fileName(), area.table().hasMemoFields());
}

void refuseOverwriting(const std::string& output, const std::vector<std::string>& inputs) {
  auto target = host::DosFileSystem::instance().pathForCreate(output);
  if (!target) return;
  for (const std::string& input : inputs) {
    auto source = hostFile(input);
    if (source && host::sameFile(*target, *source))
      throw UsageError{"not writing " + output + ": it is " + input + ", which this command reads"};
  }
}

void refuseStdoutOnto(const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    auto source = hostFile(input);
    if (source && host::sameFile(STDOUT_FILENO, *source))
      throw UsageError{"the output is " + input + ", which this command reads"};
  }
}

int dump(const std::string& tableName) {
  const std::string tableFile = withDefaultExtension(tableName, ".DBF");
  auto table = DbfTable::open(tableFile);
  useCodePageFor(table->languageDriver());
  std::unique_ptr<MemoFile> memo;
  if (table->hasMemoFields()) {
    memo = MemoFile::open(withExtension(tableFile, ".DBT"), false, table->memoFormat());
  }
  refuseStdoutOnto(inputsOf(tableFile, table->hasMemoFields()));
  Out out;
  for (std::uint32_t r = 1; r <= table->recordCount(); ++r) {
    table->read(r);
    appendJsonRecord(*table, r, memo.get(), out.text(), say);
    out.text() += '\n';
    out.maybeFlush();
  }
  out.finish();
  return 0;
}

int keys(const std::string& tableName, const std::string& indexName) {
  const std::string tableFile = withDefaultExtension(tableName, ".DBF");
  const std::string indexFile = withDefaultExtension(indexName, ".NTX");
  auto table = DbfTable::open(tableFile);
  useCodePageFor(table->languageDriver());
  auto index = NtxIndex::open(indexFile);
  std::vector<std::string> inputs = inputsOf(tableFile, table->hasMemoFields());
  inputs.push_back(indexFile);
  refuseStdoutOnto(inputs);
  NtxCursor cursor(*index);
  Out out;
  for (bool on = cursor.first(); on; on = cursor.next()) {
    if (cursor.recno() < 1 || cursor.recno() > table->recordCount()) index->corrupted();
    out.text() += std::to_string(cursor.recno());
    out.text() += '\t';
    appendUtf8FromData(codePage(), cursor.key(), out.text());
    out.text() += '\n';
    out.maybeFlush();
  }
  out.finish();
  return 0;
}

// Typed text in the table's code page.
std::string toCatalogueBytes(const std::string& utf8) {
  auto text = bytesFromUtf8Exact(codePage(), utf8);
  if (!text) {
    throw UsageError{"the value has characters outside code page " +
                     std::to_string(static_cast<int>(codePage())) + ": " + utf8};
  }
  return *text;
}

int seek(const std::string& tableName, const std::string& indexName, const std::string& value,
         bool soft) {
  Workspace& ws = Workspace::instance();
  WorkArea& area = ws.use(tableName);
  useCodePageFor(area.table().languageDriver());
  area.setIndex(indexName);
  ws.setSoftSeek(soft);
  // The value takes the type of the index's key.
  const KeyShape& shape = area.keyShape();
  Value sought;
  if (shape.type == 'D') {
    std::int32_t day = tobrix::stod(value);
    if (day == 0 && value.find_first_not_of(' ') != std::string::npos) {
      throw UsageError{"not a date (YYYYMMDD): " + value};
    }
    sought = Value::date(day);
  } else if (shape.type == 'N') {
    char* end = nullptr;
    double v = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0') throw UsageError{"not a number: " + value};
    sought = Value::numeric(v, shape.size, shape.decimals);
  } else if (shape.type == 'L') {
    sought = Value::logical(!value.empty() && std::strchr("TtYy", value[0]));
  } else {
    sought = Value::character(toCatalogueBytes(value));
  }
  area.seek(sought);
  std::vector<std::string> inputs = inputsOf(area);
  inputs.push_back(withDefaultExtension(indexName, ".NTX"));
  refuseStdoutOnto(inputs);
  Out out;
  out.text() = (area.eof() ? std::string("EOF") : std::to_string(area.recno())) + "\n";
  out.finish();
  return 0;
}

// The folder index files are written into, held while they are, as the
// browser holds its program's directory for its whole run: index files of
// a program that runs there are never replaced under it.
void holdFolderFor(const std::string& output, host::FolderHold& hold) {
  auto target = host::DosFileSystem::instance().pathForCreate(output);
  // A name that leads nowhere is the build's to report.
  if (!target) return;
  const std::size_t cut = target->find_last_of('/');
  const std::string folder = cut == std::string::npos || cut == 0 ? "/" : target->substr(0, cut);
  std::optional<host::FolderUser> holder;
  if (hold.take(folder, host::FolderUser::IndexTool, holder) == host::kSharingViolation) {
    throw UsageError{"not writing " + output + ": the folder " + folder +
                     " is in use by another program" +
                     (holder ? ": " + host::folderUserName(*holder) : std::string())};
  }
}

int index(const std::string& tableName, const std::string& expression,
          const std::string& indexName) {
  host::FolderHold hold;
  holdFolderFor(indexFileName(indexName), hold);
  WorkArea& area = Workspace::instance().use(tableName);
  useCodePageFor(area.table().languageDriver());
  refuseOverwriting(indexFileName(indexName), inputsOf(area));
  area.indexOn(toCatalogueBytes(expression), indexName);
  return 0;
}

// The catalogue's seven index files, beside TABLE (the catalogue) and the
// type table DBTYPES.DBF there, as the browser's reindexing builds them.
int reindex(const std::string& tableName) {
  const std::string tableFile = withDefaultExtension(tableName, ".DBF");
  const std::size_t slash = tableFile.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "" : tableFile.substr(0, slash + 1);
  host::FolderHold hold;
  holdFolderFor(folder + "NAME.NTX", hold);
  Workspace& ws = Workspace::instance();
  ws.select(1);
  ws.use(tableFile, "KORVEN");
  ws.select(2);
  ws.use(folder + "DBTYPES.DBF", "DBTYPES");
  // An index file that is one of the tables is refused by the output file.
  buildCatalogueIndexes(ws, folder, [](const char*) {});
  return 0;
}

int exportTable(const std::vector<std::string>& args) {
  if (args.size() < 3) throw UsageError{kUsage};
  const std::string& format = args[1];
  std::optional<TextFormat> text;
  std::optional<ModernFormat> modern;
  if (format == "sdf") {
    text = TextFormat::Sdf;
  } else if (format == "delimited") {
    text = TextFormat::Delimited;
  } else if (format == "csv") {
    modern = ModernFormat::Csv;
  } else if (format == "jsonl") {
    modern = ModernFormat::JsonLines;
  } else if (format == "sqlite") {
    modern = ModernFormat::Sqlite;
  } else {
    throw UsageError{"unknown export format " + format + " (sdf, delimited, csv, jsonl or sqlite)"};
  }
  std::string filter, indexName;
  ModernExportOptions options;
  for (std::size_t i = 3; i < args.size(); ++i) {
    if (args[i] == "--filter" && i + 1 < args.size()) {
      filter = args[++i];
    } else if (args[i] == "--index" && i + 1 < args.size()) {
      indexName = args[++i];
    } else if (args[i] == "--deleted" && modern) {
      options.deleted = true;
    } else if (args[i] == "--fts" && modern == ModernFormat::Sqlite) {
      options.fts = true;
    } else if (args[i] == "--deleted" || args[i] == "--fts") {
      throw UsageError{args[i] + " is not for the " + format + " export"};
    } else {
      throw UsageError{"unknown option " + args[i] + "\n" + kUsage};
    }
  }
  WorkArea& area = Workspace::instance().use(args[0]);
  useCodePageFor(area.table().languageDriver());
  std::vector<std::string> inputs = inputsOf(area);
  if (!indexName.empty()) {
    area.setIndex(indexName);
    inputs.push_back(withDefaultExtension(indexName, ".NTX"));
  }
  refuseOverwriting(args[2], inputs);
  area.setFilter(toCatalogueBytes(filter));
  if (text) {
    copyToText(area, args[2], *text);
  } else {
    exportModern(area, args[2], *modern, options, say);
  }
  return 0;
}

// An image given where a table, an index or a folder belongs would be read
// as one and called damaged: what is in it is named through a drive.
std::string discImageGivenAsFile(const std::string& word) {
  struct stat st;
  if (word.starts_with("-") || ::stat(word.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  int error = 0;
  if (!host::IsoImage::open(word, error)) return {};
  std::string full = word;
  if (char* real = ::realpath(word.c_str(), nullptr)) {
    full = real;
    std::free(real);
  }
  return word + " is a disc image: name what is in it through a drive, as in TOBRIX_DRIVES='D=" +
         full + "' tobrix-db dump 'D:\\TOBRIX.DBF'";
}

int run(const std::vector<std::string>& args) {
  if (args.empty()) throw UsageError{kUsage};
  const std::string& command = args[0];
  if (command == "--help" || command == "-h") {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (command == "--version") {
    std::puts("tobrix-db 0.1.0");
    return 0;
  }
  if (command.starts_with("-"))
    throw UsageError{
        "unknown option " + host::visibleName(command) + " (tobrix-db --help lists the commands)",
        2};
  for (const std::string& trouble : {codePageSettingTrouble(), host::drivesSettingTrouble()})
    if (!trouble.empty()) throw UsageError{host::visibleName(trouble), 2};
  std::vector<std::string> rest(args.begin() + 1, args.end());
  for (const std::string& word : rest)
    if (std::string trouble = discImageGivenAsFile(word); !trouble.empty())
      throw UsageError{host::visibleName(trouble)};
  if (command == "dump" && rest.size() == 1) return dump(rest[0]);
  if (command == "index" && rest.size() == 3) return index(rest[0], rest[1], rest[2]);
  if (command == "reindex" && rest.size() == 1) return reindex(rest[0]);
  if (command == "keys" && rest.size() == 2) return keys(rest[0], rest[1]);
  if (command == "seek" && (rest.size() == 3 || (rest.size() == 4 && rest[3] == "--soft"))) {
    return seek(rest[0], rest[1], rest[2], rest.size() == 4);
  }
  if (command == "export") return exportTable(rest);
  if (command == "check" && rest.size() == 2)
    return catalog::runDiscCheck(withDefaultExtension(rest[0], ".DBF"), rest[1]);
  throw UsageError{kUsage};
}

void report(const RuntimeError& e) {
  if (const auto* damaged = dynamic_cast<const FileDamaged*>(&e)) {
    say(damaged->detail() + (e.kind() == ErrorKind::OpenError ? " (" + e.name() + ")" : ""));
    return;
  }
  if (e.kind() == ErrorKind::OpenError && e.osError() == host::kSharingViolation) {
    say(e.name() + " is in use by another program");
    return;
  }
  std::string message = e.description();
  if (e.kind() == ErrorKind::DiskFull) message += " writing " + e.name();
  if ((e.kind() == ErrorKind::OpenError || e.kind() == ErrorKind::DiskFull ||
       e.kind() == ErrorKind::WriteError) &&
      e.osError() != 0) {
    message += std::string(": ") + std::strerror(e.osError());
  }
  say(message);
}

}  // namespace

namespace {

// A signal that ends a run takes the temporaries of the files being written
// with it; the files they were to replace stay as they were.
void onEndingSignal(int sig) {
  tobrix::host::cleanUpForEndingSignal();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

int main(int argc, char** argv) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(sig, onEndingSignal);
  // No one to answer a retry prompt: report the error and stop.
  tobrix::ErrorPrompts prompts;
  prompts.retry = [](const tobrix::RuntimeError& e) {
    report(e);
    return false;
  };
  prompts.diskFullGoOn = [](const tobrix::RuntimeError& e) {
    report(e);
    return false;
  };
  tobrix::setErrorPrompts(prompts);
  // Every command only reads the tables: they are taken shared, so that
  // several runs can read one catalogue, but none can while a program holds
  // it (the browser does for its whole run, merge and index builds included).
  tobrix::table::setTableSharing(tobrix::host::Sharing::Shared);
  try {
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& e) {
    std::cerr << (e.message == kUsage ? "" : "tobrix-db: ") << e.message
              << (e.message.ends_with('\n') ? "" : "\n");
    std::fflush(stdout);
    return e.status;
  } catch (const tobrix::OutputIncomplete& e) {
    // A full disk was reported when it was met; the old file stays.
    if (e.kind() != tobrix::ErrorKind::DiskFull) report(e);
  } catch (const tobrix::RuntimeError& e) {
    report(e);
  } catch (const tobrix::ProgramEnd&) {
    // Reported by the prompt.
  } catch (const std::exception& e) {
    std::cerr << "tobrix-db: " << e.what() << "\n";
  }
  std::fflush(stdout);
  return 1;
}
