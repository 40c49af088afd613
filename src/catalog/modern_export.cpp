#include "catalog/modern_export.h"

#if TOBRIX_WITH_SQLITE
#include <sqlite3.h>
#endif

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "runtime/lang/error.h"
#include "runtime/lang/settings.h"
#include "runtime/table/formats/text_line.h"
#include "runtime/table/io/dos_names.h"
#include "runtime/table/io/file.h"
#include "runtime/table/io/output_file.h"
#include "runtime/table/io/read_buffer.h"
#include "runtime/table/io/text_output.h"
#include "runtime/table/threads/helper_thread.h"
#include "text/code_page.h"

namespace tobrix {

namespace {

using table::FieldDescriptor;
using table::FieldList;
using table::WorkArea;

// Output is gathered into pieces of this size before it is written.
constexpr std::size_t kPieceBytes = 1024 * 1024;

// What every byte of the code page becomes in the UTF-8 handed to other
// programs: ASCII text, tab, CR and LF as they are, the letters from 80h up
// as the code page has them, and the control bytes U+FFFD.
class Utf8Bytes {
 public:
  explicit Utf8Bytes(CodePage page) {
    for (int b = 0; b < 256; ++b) {
      std::string s;
      const char c = static_cast<char>(b);
      if (b >= 0x80) {
        appendUtf8FromData(page, std::string_view(&c, 1), s);
      } else if (b == '\t' || b == '\r' || b == '\n' || (b >= 0x20 && b < 0x7F)) {
        s.assign(1, c);
      } else {
        s = "\xEF\xBF\xBD";
      }
      std::memcpy(utf8_[b], s.data(), s.size());
      length_[b] = static_cast<unsigned char>(s.size());
      asText_[b] = s.size() == 1 && s[0] == c;
      asIs_[b] = asText_[b] && c != ',' && c != '"' && c != '\r' && c != '\n';
    }
  }

  void append(std::string_view bytes, std::string& out) const {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
      const char* run = p;
      p = skipText<false>(p, end);
      out.append(run, static_cast<std::size_t>(p - run));
      if (p == end) break;
      const auto b = static_cast<unsigned char>(*p++);
      out.append(utf8_[b], length_[b]);
    }
  }

  // A CSV field: in double quotes, its own doubled, when it holds a comma,
  // a double quote, CR or LF.
  void appendCsv(std::string_view bytes, std::string& out) const {
    const std::size_t start = out.size();
    out.push_back('"');
    bool quoted = false;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
      const char* run = p;
      p = skipText<true>(p, end);
      out.append(run, static_cast<std::size_t>(p - run));
      if (p == end) break;
      const auto b = static_cast<unsigned char>(*p++);
      if (b == '"') {
        out += "\"\"";
        quoted = true;
      } else {
        quoted = quoted || b == ',' || b == '\r' || b == '\n';
        out.append(utf8_[b], length_[b]);
      }
    }
    if (quoted) {
      out.push_back('"');
    } else {
      out.erase(start, 1);
    }
  }

 private:
  // The end of the run of bytes from `p` that are copied as they are (for
  // CSV: that need no quotes either), eight at a time while they are
  // printable ASCII: most of a catalogue's text is.
  template <bool csv>
  const char* skipText(const char* p, const char* end) const {
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
    auto anyZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    while (end - p >= 8) {
      std::uint64_t x;
      std::memcpy(&x, p, sizeof x);
      // A byte below 20h, or from 7Fh up.
      std::uint64_t other = (((x - 0x20 * kOnes) & ~x) | ((x + kOnes) | x)) & kHigh;
      if constexpr (csv) other |= anyZero(x ^ (',' * kOnes)) | anyZero(x ^ ('"' * kOnes));
      if (other != 0) break;
      p += 8;
    }
    const bool* same = csv ? asIs_ : asText_;
    while (p < end && same[static_cast<unsigned char>(*p)]) ++p;
    return p;
  }

  char utf8_[256][4];
  unsigned char length_[256];
  bool asText_[256];  // written as they are
  bool asIs_[256];    // the same, and needing no quotes in CSV
};

// A character field without the padding at its end.
std::string_view unpadded(std::string_view bytes) {
  std::size_t n = bytes.size();
  // Eight at a time while all are blanks or zero bytes: most of a field
  // is, in a catalogue.
  constexpr std::uint64_t kNotBlank = ~0x2020202020202020u;
  while (n >= 8) {
    std::uint64_t x;
    std::memcpy(&x, bytes.data() + n - 8, sizeof x);
    if ((x & kNotBlank) != 0) break;
    n -= 8;
  }
  while (n > 0 && (static_cast<unsigned char>(bytes[n - 1]) & 0xDF) == 0) --n;
  return bytes.substr(0, n);
}

// Padding: blanks, and the zero bytes some tools pad with.
constexpr char kPadding[] = {' ', '\0'};
constexpr std::string_view kPad(kPadding, sizeof kPadding);

// The number a numeric field holds, as it holds it, without the padding
// around it: a sign, digits and a decimal point, with a digit somewhere.
// Empty for a blank field; `odd` set for one that holds something else
// ("12a", "***", "1e5").
std::string_view numberText(std::string_view bytes, bool& odd) {
  odd = false;
  const std::size_t first = bytes.find_first_not_of(kPad);
  if (first == std::string_view::npos) return {};
  const std::size_t last = bytes.find_last_not_of(kPad);
  std::string_view text = bytes.substr(first, last - first + 1);
  std::size_t i = 0;
  if (text[0] == '-' || text[0] == '+') ++i;
  bool digits = false, point = false;
  for (; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      digits = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digits || i != text.size()) {
    odd = true;
    return {};
  }
  return text;
}

// A date field as YYYY-MM-DD in `out`; false for a blank date (padding or
// zeros) and, `odd` set, for one that is no real date.
bool isoDate(std::string_view bytes, char (&out)[10], bool& odd) {
  odd = false;
  constexpr char kNoDate[] = {' ', '\0', '0'};
  if (bytes.find_first_not_of(std::string_view(kNoDate, sizeof kNoDate)) ==
      std::string_view::npos) {
    return false;
  }
  if (!table::dateIsStoredForm(bytes)) {
    odd = true;
    return false;
  }
  std::memcpy(out, bytes.data(), 4);
  out[4] = '-';
  std::memcpy(out + 5, bytes.data() + 4, 2);
  out[7] = '-';
  std::memcpy(out + 8, bytes.data() + 6, 2);
  return true;
}

// A logical field: 1 true, 0 false, -1 unset ("?", blank, anything else).
int logicalOf(std::string_view bytes) {
  const char c = bytes.empty() ? ' ' : bytes[0];
  if (c == 'T' || c == 't' || c == 'Y' || c == 'y') return 1;
  if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return 0;
  return -1;
}

// The values written empty because their field held no date or number,
// told once at the end.
class OddValues {
 public:
  void saw(std::uint32_t recno, const FieldDescriptor& field) {
    if (count_++ == 0) {
      firstRecno_ = recno;
      firstField_ = field.name;
    }
  }
  // Those of records after these.
  void add(const OddValues& later) {
    if (count_ == 0) {
      firstRecno_ = later.firstRecno_;
      firstField_ = later.firstField_;
    }
    count_ += later.count_;
  }
  void tell(const std::string& output, const char* writtenAs, const ExportNote& note) const {
    if (count_ == 0) return;
    note(output + ": " + std::to_string(count_) +
         (count_ == 1 ? " value that is" : " values that are") + " no date or number written " +
         writtenAs + ", the first in record " + std::to_string(firstRecno_) + ", " + firstField_);
  }

 private:
  std::uint64_t count_ = 0;
  std::uint32_t firstRecno_ = 0;
  std::string firstField_;
};

// The text of memo field `field` of record `recno` in `text`; one that
// cannot be read is empty, and `note` says why.
void readMemo(table::MemoFile* memo, const FieldDescriptor& field, std::string_view bytes,
              std::uint32_t recno, std::string& text, const ExportNote& note) {
  text.clear();
  if (memo == nullptr || memo->readField(bytes, text)) return;
  note(memo->name() + ": record " + std::to_string(recno) + ", " + field.name + ": " +
       memo->problem());
}

// Column names for the fields, in UTF-8: each field's name, or FIELDn for
// one without; a name that an earlier column or one of `reserved` has
// (ignoring case) gets the first suffix _2, _3, ... that neither another
// column nor another field has.
std::vector<std::string> columnNames(const FieldList& fields, const Utf8Bytes& utf8,
                                     const std::vector<std::string>& reserved) {
  auto folded = [](std::string s) {
    for (char& c : s) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
  };
  std::vector<std::string> bases;
  std::set<std::string> used, own;
  for (const std::string& r : reserved) used.insert(folded(r));
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::string base;
    utf8.append(fields[i].name, base);
    if (base.empty()) base = "FIELD" + std::to_string(i + 1);
    own.insert(folded(base));
    bases.push_back(std::move(base));
  }
  std::vector<std::string> names;
  for (const std::string& base : bases) {
    auto taken = [&](const std::string& n) { return used.count(folded(n)) != 0; };
    std::string name = base;
    if (taken(name)) {
      int n = 2;
      while (taken(name = base + "_" + std::to_string(n)) || own.count(folded(name)) != 0) ++n;
    }
    used.insert(folded(name));
    names.push_back(std::move(name));
  }
  return names;
}

// What making some CSV lines needs for itself, and what it found to tell:
// one for the main thread, one for each helper.
struct CsvWork {
  table::MemoFile* memo = nullptr;
  std::string memoText;
  std::vector<std::string> notes;  // in record order
  OddValues odd;
};

// The CSV lines of a table's records: the header, and the line of each
// record from its bytes.
class CsvLines {
 public:
  CsvLines(const FieldList& fields, CodePage page, bool deleted)
      : fields_(fields), utf8_(page), deleted_(deleted) {}

  void appendHeader(std::string& out) const {
    std::vector<std::string> names =
        columnNames(fields_, utf8_,
                    deleted_ ? std::vector<std::string>{"_deleted"} : std::vector<std::string>{});
    if (deleted_) names.push_back("_deleted");
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) out.push_back(',');
      utf8_.appendCsv(names[i], out);
    }
    out += "\r\n";
  }

  // Whether the export has a line for a record with this flag byte.
  bool takes(const char* record) const { return deleted_ || record[0] != table::dbf::kDeleted; }

  // The line of `record` (the flag byte, then the fields), number `recno`.
  void append(const char* record, std::uint32_t recno, CsvWork& work, std::string& out) const {
    const std::size_t lineStart = out.size();
    const auto note = [&work](const std::string& message) { work.notes.push_back(message); };
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      const FieldDescriptor& f = fields_[i];
      const std::string_view bytes(record + 1 + f.offset, static_cast<std::size_t>(f.length));
      if (i > 0) out.push_back(',');
      bool strange = false;
      switch (f.type) {
        case 'N': out.append(numberText(bytes, strange)); break;
        case 'D': {
          char iso[10];
          if (isoDate(bytes, iso, strange)) out.append(iso, sizeof iso);
          break;
        }
        case 'L': {
          const int v = logicalOf(bytes);
          if (v >= 0) out += v ? "true" : "false";
          break;
        }
        case 'M':
          readMemo(work.memo, f, bytes, recno, work.memoText, note);
          utf8_.appendCsv(work.memoText, out);
          break;
        default: utf8_.appendCsv(unpadded(bytes), out);
      }
      if (strange) work.odd.saw(recno, f);
    }
    if (deleted_) {
      if (!fields_.empty()) out.push_back(',');
      out += record[0] == table::dbf::kDeleted ? "true" : "false";
    }
    // A line with nothing on it would read as no record at all.
    if (out.size() == lineStart) out += "\"\"";
    out += "\r\n";
  }

 private:
  const FieldList& fields_;
  Utf8Bytes utf8_;
  bool deleted_;
};

// The CSV lines of a whole table in record order, made on helper threads
// batch by batch, each helper with readers of the table and the memo file
// of its own, a few batches ahead of the caller, which takes them in order
// and writes them. A batch that a helper could not read comes back failed:
// the caller makes its lines itself from there on, and meets the error.
class CsvAhead {
 public:
  struct Batch {
    std::uint32_t first = 0;  // its records: first, first + 1, ...
    std::uint32_t count = 0;
    bool done = false;
    bool failed = false;
    std::uint64_t lines = 0;
    std::string text;
    CsvWork found;  // its notes and odd values
  };

  static constexpr std::uint32_t kBatch = 512;
  static constexpr std::size_t kBatchesAhead = 2;  // for each helper

  CsvAhead(table::DbfTable& table, table::MemoFile* memo, const CsvLines& lines, unsigned helpers)
      : table_(table.file().duplicate()),
        headerLength_(table.headerLength()),
        recordLength_(table.recordLength()),
        last_(table.recordCount()),
        lines_(lines) {
    if (!table_.isOpen()) return;
    for (unsigned h = 0; h < helpers; ++h) {
      Worker& worker = workers_.emplace_back();
      if (memo) {
        worker.memo = memo->reader(kMemoWindow);
        if (!worker.memo) {
          workers_.pop_back();
          break;
        }
        worker.work.memo = worker.memo.get();
      }
    }
    inHand_ = kBatchesAhead * workers_.size();
    std::size_t started = 0;
    try {
      for (; started < workers_.size(); ++started) {
        Worker& worker = workers_[started];
        worker.thread = table::startHelperThread([this, &worker] { run(worker); });
      }
    } catch (const std::system_error&) {
      // Fewer threads to be had: those started do the work.
    }
    workers_.resize(started);
  }
  ~CsvAhead() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (Worker& worker : workers_) worker.thread.join();
  }
  CsvAhead(const CsvAhead&) = delete;
  CsvAhead& operator=(const CsvAhead&) = delete;

  bool started() const { return !workers_.empty(); }

  // The next batch, waiting for it to be made; false when all are passed.
  bool next(Batch& batch) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return batches_.empty() ? next_ > last_ : batches_.front().done; });
    if (batches_.empty()) return false;
    batch = std::move(batches_.front());
    batches_.pop_front();
    changed_.notify_all();
    return true;
  }

 private:
  // Bytes of records read at a time, and of the memo file's window, for
  // each helper.
  static constexpr std::size_t kReadBytes = 256 * 1024;
  static constexpr std::size_t kMemoWindow = 256 * 1024;

  struct Worker {
    std::unique_ptr<table::MemoFile> memo;
    CsvWork work;
    table::ReadBuffer records;
    std::thread thread;
  };

  void run(Worker& worker) {
    std::unique_lock lock(mutex_);
    while (!stop_ && next_ <= last_) {
      if (batches_.size() >= inHand_) {
        changed_.wait(lock);
        continue;
      }
      Batch& batch = batches_.emplace_back();  // a deque's elements stay where they are
      batch.first = next_;
      batch.count = std::min(kBatch, last_ - next_ + 1);
      next_ += batch.count;
      lock.unlock();
      bool failed = true;
      std::string text;
      CsvWork& work = worker.work;
      work.notes.clear();
      work.odd = OddValues();
      std::uint64_t lines = 0;
      try {
        failed = !make(worker, batch.first, batch.count, text, lines);
      } catch (...) {
      }
      lock.lock();
      batch.text.swap(text);
      batch.found.notes.swap(work.notes);
      batch.found.odd = work.odd;
      batch.lines = lines;
      batch.failed = failed;
      batch.done = true;
      changed_.notify_all();
      if (failed) break;
    }
  }

  // False when the table is cut short.
  bool make(Worker& worker, std::uint32_t first, std::uint32_t count, std::string& text,
            std::uint64_t& lines) {
    const std::uint32_t perRead =
        std::max<std::uint32_t>(1, static_cast<std::uint32_t>(kReadBytes / recordLength_));
    for (std::uint32_t done = 0; done < count;) {
      const std::uint32_t n = std::min(perRead, count - done);
      const std::uint64_t offset =
          headerLength_ + static_cast<std::uint64_t>(first + done - 1) * recordLength_;
      const std::size_t bytes = static_cast<std::size_t>(n) * recordLength_;
      if (table_.readInto(offset, bytes, worker.records) != bytes) return false;
      const char* record = worker.records.data() + table::leadOf(offset);
      for (std::uint32_t i = 0; i < n; ++i, record += recordLength_) {
        if (!lines_.takes(record)) continue;
        lines_.append(record, first + done + i, worker.work, text);
        ++lines;
      }
      done += n;
    }
    return true;
  }

  table::File table_;
  std::uint64_t headerLength_;
  std::uint32_t recordLength_;
  std::uint32_t last_;  // the table's last record
  const CsvLines& lines_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t inHand_ = 0;     // batches taken and not passed, at most
  std::deque<Batch> batches_;  // taken, in record order
  std::uint32_t next_ = 1;     // first record of the next batch to take
  bool stop_ = false;
  std::deque<Worker> workers_;
};

// Helpers that make CSV lines ahead, for a table read whole in record
// order: the main thread then only hands their lines on.
unsigned csvHelpers(WorkArea& area) {
  if (!area.filterText().empty() || area.indexed()) return 0;
  if (area.table().recordCount() < 2 * CsvAhead::kBatch) return 0;
  const unsigned processors = table::processorsAvailable();
  return processors < 2 ? 0 : std::min(4u, std::max(1u, processors - 2));
}

std::uint64_t writeCsv(WorkArea& area, std::string_view name, const ModernExportOptions& options,
                       const ExportNote& note) {
  const CsvLines lines(area.table().fields(), codePage(), options.deleted);
  table::TextOutput out(name);
  std::string piece;
  piece.reserve(kPieceBytes + 4096);
  lines.appendHeader(piece);
  OddValues odd;
  std::uint64_t records = 0;
  auto tell = [&](CsvWork& found) {
    for (const std::string& message : found.notes) note(message);
    found.notes.clear();
  };

  // Where the main thread takes over: the first record, or the first one
  // that the helpers could not read.
  std::uint32_t resume = 1;
  if (const unsigned helpers = csvHelpers(area)) {
    CsvAhead ahead(area.table(), area.memo(), lines, helpers);
    CsvAhead::Batch batch;
    while (ahead.started() && ahead.next(batch)) {
      if (batch.failed) {
        resume = batch.first;
        break;
      }
      out.write(piece);
      piece.clear();
      out.write(batch.text);
      tell(batch.found);
      odd.add(batch.found.odd);
      records += batch.lines;
      resume = batch.first + batch.count;
    }
  }

  CsvWork work;
  work.memo = area.memo();
  if (resume == 1) {
    area.goTop();
  } else {
    area.goTo(resume);
  }
  for (; !area.eof(); area.skip(1)) {
    const char* record = area.table().record();
    if (!lines.takes(record)) continue;
    lines.append(record, area.recno(), work, piece);
    tell(work);
    ++records;
    if (piece.size() >= kPieceBytes) {
      out.write(piece);
      piece.clear();
    }
  }
  out.write(piece);
  out.finish();
  odd.add(work.odd);
  odd.tell(std::string(name), "empty", note);
  return records;
}

// What each byte becomes inside a JSON string.
class JsonBytes {
 public:
  explicit JsonBytes(CodePage page) {
    static const char* hex = "0123456789abcdef";
    for (int b = 0; b < 256; ++b) {
      std::string s;
      const char c = static_cast<char>(b);
      if (b == '"' || b == '\\') {
        s = {'\\', c};
      } else if (b == '\n') {
        s = "\\n";
      } else if (b == '\r') {
        s = "\\r";
      } else if (b == '\t') {
        s = "\\t";
      } else if (b < 0x20 || b == 0x7F) {
        s = std::string("\\u00") + hex[b >> 4] + hex[b & 15];
      } else if (b < 0x80) {
        s.assign(1, c);
      } else {
        appendUtf8FromData(page, std::string_view(&c, 1), s);
      }
      std::memcpy(text_[b], s.data(), s.size());
      length_[b] = static_cast<unsigned char>(s.size());
      asIs_[b] = s.size() == 1;
    }
  }
  void appendString(std::string_view bytes, std::string& out) const {
    out.push_back('"');
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
      const char* run = p;
      while (p < end && asIs_[static_cast<unsigned char>(*p)]) ++p;
      out.append(run, static_cast<std::size_t>(p - run));
      if (p == end) break;
      const auto b = static_cast<unsigned char>(*p++);
      out.append(text_[b], length_[b]);
    }
    out.push_back('"');
  }

 private:
  char text_[256][6];
  unsigned char length_[256];
  bool asIs_[256];
};

const JsonBytes& jsonBytes() {
  // Made again only when the code page changes (a tool works in one).
  static CodePage page = codePage();
  static auto bytes = std::make_unique<JsonBytes>(page);
  if (page != codePage()) {
    page = codePage();
    bytes = std::make_unique<JsonBytes>(page);
  }
  return *bytes;
}

void appendJsonNumber(const FieldDescriptor& f, std::string_view bytes, std::string& out) {
  bool odd = false;
  const std::string_view text = numberText(bytes, odd);
  if (text.empty()) {
    out += "null";
    return;
  }
  // A field is at most 255 bytes wide, with at most 255 decimals.
  char buffer[256];
  const std::size_t n = std::min(text.size(), sizeof buffer - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  char formatted[1024];
  std::snprintf(formatted, sizeof formatted, "%.*f", f.decimals, std::strtod(buffer, nullptr));
  out += formatted;
}

std::uint64_t writeJsonLines(WorkArea& area, std::string_view name,
                             const ModernExportOptions& options, const ExportNote& note) {
  table::TextOutput out(name);
  std::string piece;
  piece.reserve(kPieceBytes + 4096);
  std::uint64_t records = 0;
  for (area.goTop(); !area.eof(); area.skip(1)) {
    if (area.table().deleted() && !options.deleted) continue;
    appendJsonRecord(area.table(), area.recno(), area.memo(), piece, note);
    piece.push_back('\n');
    ++records;
    if (piece.size() >= kPieceBytes) {
      out.write(piece);
      piece.clear();
    }
  }
  out.write(piece);
  out.finish();
  return records;
}

#if TOBRIX_WITH_SQLITE

std::string quotedIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  return out + "\"";
}

std::string quotedLiteral(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out.push_back('\'');
    out.push_back(c);
  }
  return out + "'";
}

// How a field is kept in SQLite.
enum class Column { Text, Integer, Real, NumberText, Date, Logical, Memo };

Column columnOf(const FieldDescriptor& f) {
  switch (f.type) {
    case 'N':
      // Whole numbers that fit 64 bits; others as doubles while their
      // digits fit one, and as their text beyond, so that no digit is lost.
      if (f.decimals == 0 && f.length <= 18) return Column::Integer;
      if (f.length - (f.decimals > 0 ? 1 : 0) <= 15) return Column::Real;
      return Column::NumberText;
    case 'D': return Column::Date;
    case 'L': return Column::Logical;
    case 'M': return Column::Memo;
    default: return Column::Text;
  }
}

const char* sqlType(Column c) {
  switch (c) {
    case Column::Integer:
    case Column::Logical: return "INTEGER";
    case Column::Real: return "REAL";
    default: return "TEXT";
  }
}

// One database being written: failures are raised as the runtime's write
// errors (a full disk among them) or with SQLite's own words.
class Database {
 public:
  Database(const std::string& path, std::string name) : name_(std::move(name)) {
    const int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) failed(rc);
  }
  ~Database() {
    for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void exec(const std::string& sql) {
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) failed(rc);
  }
  sqlite3_stmt* prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    if (rc != SQLITE_OK) failed(rc);
    statements_.push_back(s);
    return s;
  }
  void step(sqlite3_stmt* s) {
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE) failed(rc);
    sqlite3_reset(s);
  }
  void close() {
    for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
    statements_.clear();
    const int rc = sqlite3_close(db_);
    if (rc != SQLITE_OK) failed(rc);
    db_ = nullptr;
  }

 private:
  [[noreturn]] void failed(int rc) {
    const int primary = rc & 0xFF;
    if (primary == SQLITE_FULL) throw table::writeFailure(name_, ENOSPC);
    if (primary == SQLITE_IOERR && db_ != nullptr) {
      // The system's reason as the write met it: what it says later may
      // be that of another call.
      int error = 0;
      sqlite3_file_control(db_, "main", SQLITE_FCNTL_LAST_ERRNO, &error);
      if (error == 0) error = sqlite3_system_errno(db_);
      if (error != 0) throw table::writeFailure(name_, error);
    }
    throw std::runtime_error(name_ +
                             ": SQLite: " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)));
  }

  sqlite3* db_ = nullptr;
  std::string name_;
  std::vector<sqlite3_stmt*> statements_;
};

std::uint64_t writeSqlite(WorkArea& area, std::string_view name, const ModernExportOptions& options,
                          const ExportNote& note) {
  const FieldList& fields = area.table().fields();
  const Utf8Bytes utf8(codePage());
  std::vector<std::string> taken{"recno"};
  if (options.deleted) taken.push_back("_deleted");
  const std::vector<std::string> names = columnNames(fields, utf8, taken);
  std::vector<Column> columns;
  std::vector<std::size_t> searched;  // the fields in the full-text index
  for (std::size_t i = 0; i < fields.size(); ++i) {
    columns.push_back(columnOf(fields[i]));
    if (columns.back() == Column::Text || columns.back() == Column::Memo) searched.push_back(i);
  }
  if (options.fts && searched.empty()) {
    throw std::runtime_error(area.fileName() + " has no character or memo field to index");
  }
  std::string tableName;
  utf8.append(sqliteTableName(area.fileName()), tableName);
  const std::string table = quotedIdentifier(tableName);

  // Written in the room of the output file, which puts it in place whole:
  // no journal is needed, since a failure abandons the file. A file, never
  // a device; like the other exports it takes its place without waiting
  // for the disk, as it can be made again at any time.
  table::OutputFile file = table::OutputFile::create(name, table::OutputFile::Kind::Scratch);
  Database db(file.temporaryPath(), std::string(name));
  // Pages larger than the default put a catalogue's memos on fewer
  // overflow pages: a quarter less time.
  db.exec(
      "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE; "
      "PRAGMA page_size=16384;");
  db.exec("BEGIN");
  std::string create = "CREATE TABLE " + table + " (\"recno\" INTEGER PRIMARY KEY";
  std::string insert = "INSERT INTO " + table + " VALUES (?";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    create += ", " + quotedIdentifier(names[i]) + " " + sqlType(columns[i]);
    insert += ",?";
  }
  if (options.deleted) {
    create += ", \"_deleted\" INTEGER";
    insert += ",?";
  }
  db.exec(create + ")");
  sqlite3_stmt* add = db.prepare(insert + ")");
  sqlite3_stmt* addText = nullptr;
  if (options.fts) {
    const std::string fts = quotedIdentifier(tableName + "_fts");
    std::string columnsList, marks;
    for (std::size_t i : searched) {
      columnsList += quotedIdentifier(names[i]) + ", ";
      marks += ",?";
    }
    db.exec("CREATE VIRTUAL TABLE " + fts + " USING fts5(" + columnsList +
            "content=" + quotedLiteral(tableName) + ", content_rowid='recno')");
    std::string list = columnsList.substr(0, columnsList.size() - 2);
    addText = db.prepare("INSERT INTO " + fts + " (rowid, " + list + ") VALUES (?" + marks + ")");
  }

  OddValues odd;
  std::vector<std::string> texts(fields.size());
  std::string memo;
  std::uint64_t records = 0;
  for (area.goTop(); !area.eof(); area.skip(1)) {
    const table::DbfTable& t = area.table();
    if (t.deleted() && !options.deleted) continue;
    sqlite3_bind_int64(add, 1, area.recno());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const FieldDescriptor& f = fields[i];
      const std::string_view bytes = t.fieldBytes(static_cast<int>(i));
      const int at = static_cast<int>(i) + 2;
      std::string& text = texts[i];
      bool strange = false;
      switch (columns[i]) {
        case Column::Integer:
        case Column::Real:
        case Column::NumberText: {
          const std::string_view number = numberText(bytes, strange);
          if (number.empty()) {
            sqlite3_bind_null(add, at);
            break;
          }
          text.assign(number);
          if (columns[i] == Column::NumberText) {
            sqlite3_bind_text(add, at, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
          } else if (columns[i] == Column::Integer && text.find('.') == std::string::npos &&
                     text.size() <= 18) {
            sqlite3_bind_int64(add, at, std::strtoll(text.c_str(), nullptr, 10));
          } else {
            sqlite3_bind_double(add, at, std::strtod(text.c_str(), nullptr));
          }
          break;
        }
        case Column::Date: {
          char iso[10];
          if (isoDate(bytes, iso, strange)) {
            text.assign(iso, sizeof iso);
            sqlite3_bind_text(add, at, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
          } else {
            sqlite3_bind_null(add, at);
          }
          break;
        }
        case Column::Logical: {
          const int v = logicalOf(bytes);
          if (v >= 0) {
            sqlite3_bind_int(add, at, v);
          } else {
            sqlite3_bind_null(add, at);
          }
          break;
        }
        case Column::Memo:
          readMemo(area.memo(), f, bytes, area.recno(), memo, note);
          text.clear();
          utf8.append(memo, text);
          sqlite3_bind_text(add, at, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
          break;
        case Column::Text:
          text.clear();
          utf8.append(unpadded(bytes), text);
          sqlite3_bind_text(add, at, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
          break;
      }
      if (strange) odd.saw(area.recno(), f);
    }
    if (options.deleted) {
      sqlite3_bind_int(add, static_cast<int>(fields.size()) + 2, t.deleted() ? 1 : 0);
    }
    db.step(add);
    if (addText) {
      sqlite3_bind_int64(addText, 1, area.recno());
      for (std::size_t k = 0; k < searched.size(); ++k) {
        const std::string& text = texts[searched[k]];
        sqlite3_bind_text(addText, static_cast<int>(k) + 2, text.data(),
                          static_cast<int>(text.size()), SQLITE_STATIC);
      }
      db.step(addText);
    }
    ++records;
  }
  db.exec("COMMIT");
  db.close();
  file.commit();
  odd.tell(std::string(name), "as NULL", note);
  return records;
}
#else
std::uint64_t writeSqlite(WorkArea&, std::string_view, const ModernExportOptions&,
                          const ExportNote&) {
  throw std::runtime_error("this tobrix-db was built without SQLite (libsqlite3-dev)");
}
#endif

}  // namespace

std::string sqliteTableName(std::string_view tableFile) {
  std::string name = table::baseNameUpper(tableFile);
  if (name.empty()) name = "TABLE";
  // Names that begin so are SQLite's own.
  if (name.size() >= 7 && name.compare(0, 7, "SQLITE_") == 0) name = "T_" + name;
  return name;
}

void appendJsonRecord(const table::DbfTable& table, std::uint32_t recno, table::MemoFile* memo,
                      std::string& out, const ExportNote& note) {
  const JsonBytes& json = jsonBytes();
  out += "{\"_recno\":";
  out += std::to_string(recno);
  out += ",\"_deleted\":";
  out += table.deleted() ? "true" : "false";
  std::string text;
  for (std::size_t i = 0; i < table.fields().size(); ++i) {
    const FieldDescriptor& f = table.fields()[i];
    const std::string_view bytes = table.fieldBytes(static_cast<int>(i));
    out.push_back(',');
    json.appendString(f.name, out);
    out.push_back(':');
    switch (f.type) {
      case 'N': appendJsonNumber(f, bytes, out); break;
      case 'D':
        json.appendString(bytes.find_first_not_of(' ') == std::string_view::npos ? "" : bytes, out);
        break;
      case 'L': {
        const int v = logicalOf(bytes);
        out += v > 0 ? "true" : v == 0 ? "false" : "null";
        break;
      }
      case 'M':
        text.clear();
        // A memo that cannot be read is empty, as the browser shows it.
        if (memo && !memo->readField(bytes, text)) {
          note(memo->name() + ": record " + std::to_string(recno) + ", " + f.name + ": " +
               memo->problem());
        }
        json.appendString(text, out);
        break;
      default: json.appendString(bytes, out);
    }
  }
  out.push_back('}');
}

std::uint64_t exportModern(WorkArea& area, std::string_view name, ModernFormat format,
                           const ModernExportOptions& options, const ExportNote& note) {
  switch (format) {
    case ModernFormat::Csv: return writeCsv(area, name, options, note);
    case ModernFormat::Sqlite: return writeSqlite(area, name, options, note);
    case ModernFormat::JsonLines: return writeJsonLines(area, name, options, note);
  }
  return 0;
}

}  // namespace tobrix
