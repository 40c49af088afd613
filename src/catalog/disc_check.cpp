/*
 * Compares a dBASE catalogue with a folder of ZIP archives and tests the archives by unpacking
 * their members. The catalogue's records become a list of archive names and sizes, which is merged
 * with the folder's listing into one sorted work list. Several threads take entries from that list
 * by a shared counter, and each writes only to its entry's own slot, so joining the slots gives
 * name order. The command prints the result and turns it into an exit status.
 */
#include "catalog/disc_check.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "runtime/table/formats/dbf_reader.h"
#include "runtime/table/threads/helper_thread.h"
#include "text/ascii.h"
#include "unzip/zip_archive.h"

namespace tobrix::catalog {

namespace {

bool isArchiveName(const std::string& name) {
  return name.size() > 4 && upperAscii(std::string_view(name).substr(name.size() - 4)) == ".ZIP";
}

// One archive's lines.
std::vector<std::string> checkArchive(const unzip::ArchiveFolder& folder, const std::string& name,
                                      std::uint64_t catalogueSize) {
  std::vector<std::string> lines;
  std::string problem;
  const bool opened = folder.read(
      name,
      [&](const unzip::ByteSource& source) {
        // A size of 0 means the catalogue gave none, so nothing is compared. A mismatch is only
        // noted, and the members are still read.
        if (catalogueSize != 0 && source.size() != catalogueSize)
          lines.push_back(name + ": " + std::to_string(source.size()) +
                          " bytes, the catalogue gives " + std::to_string(catalogueSize));
        auto dir = unzip::readZipDirectory(source, problem);
        if (!dir) {
          lines.push_back(name + ": " + problem);
          return;
        }
        // The unpacked bytes are thrown away, since only the outcome of reading them matters here.
        struct Nothing : unzip::Sink {
          bool write(const std::uint8_t*, std::size_t) override { return true; }
        } nothing;
        for (const unzip::ZipMember& m : dir->members) {
          // An encrypted member cannot be checked without its password, and
          // is no fault of the disc.
          if (m.folder() || m.encrypted()) continue;
          const unzip::MemberOutcome outcome = unzip::readMember(source, m, nothing);
          if (outcome != unzip::MemberOutcome::Read && outcome != unzip::MemberOutcome::Encrypted)
            lines.push_back(name + ": " + m.name + ": " + unzip::reasonText(outcome, m));
        }
      },
      problem);
  if (!opened) lines.push_back(name + ": " + problem);
  return lines;
}

}  // namespace

std::vector<NamedArchive> archivesNamedBy(const std::string& catalogue) {
  auto table = table::DbfTable::open(catalogue);
  const int catname = table->fieldIndex("CATNAME");
  const int filesize = table->fieldIndex("FILESIZE");
  if (catname < 0) throw std::runtime_error(catalogue + " has no CATNAME field");
  std::vector<NamedArchive> named;
  for (std::uint32_t r = 1; r <= table->recordCount(); ++r) {
    table->read(r);
    const std::string_view base = trimLeft(trimRight(table->fieldBytes(catname)));
    if (base.empty()) continue;
    // Upper case, because checkDisc matches these names against upper-cased folder names: "abc "
    // becomes "ABC.ZIP".
    NamedArchive archive{upperAscii(base) + ".ZIP"};
    if (filesize >= 0) {
      const std::string text(trimLeft(trimRight(table->fieldBytes(filesize))));
      // A blank field gives 0, and parsing stops at the first character that is no digit, so
      // "1234.00" gives 1234.
      archive.size = std::strtoull(text.c_str(), nullptr, 10);
      archive.inLibrary = archive.size != 0;
    }
    named.push_back(std::move(archive));
  }
  return named;
}

std::vector<std::string> checkDisc(const std::vector<NamedArchive>& named,
                                   const unzip::ArchiveFolder& folder,
                                   const CheckProgress& progress) {
  // The folder's archives by their names in upper case, as DOS finds them.
  std::map<std::string, std::string> present;
  for (const std::string& name : folder.names())
    if (isArchiveName(name)) present.emplace(upperAscii(name), name);
  struct Work {
    std::string shown;       // the name in the report
    std::string file;        // the folder's name for it; empty when missing
    std::uint64_t size = 0;  // the catalogue's; 0 for none
    bool inCatalogue = false;
    bool looked = false;  // some record has the product in the library
  };
  std::map<std::string, Work> work;
  for (const NamedArchive& a : named) {
    // Records naming the same archive share one entry, and the first size that is not 0 wins: 0,
    // 500, 700 gives 500.
    Work& w = work[a.name];
    w.shown = a.name;
    w.inCatalogue = true;
    w.looked = w.looked || a.inLibrary;
    if (w.size == 0) w.size = a.size;
  }
  for (const auto& [upper, name] : present) {
    Work& w = work[upper];
    w.file = name;
    if (!w.inCatalogue) w.shown = name;
  }
  // These pointers stay good because the map no longer changes from here on.
  std::vector<Work*> order;
  for (auto& [upper, w] : work) order.push_back(&w);
  // Sized before the threads start and never resized, so each can fill the slot it claimed without
  // a lock.
  std::vector<std::vector<std::string>> lines(order.size());

  std::atomic<std::size_t> next{0}, done{0};
  std::mutex progressMutex;
  const auto drain = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < order.size();) {
      const Work& w = *order[i];
      if (w.file.empty()) {
        // An archive that is absent is passed over in silence when no record marks it as in the
        // library.
        if (w.looked) lines[i].push_back(w.shown + ": missing");
      } else {
        if (!w.inCatalogue) lines[i].push_back(w.shown + ": not in the catalogue");
        std::vector<std::string> found = checkArchive(folder, w.file, w.size);
        lines[i].insert(lines[i].end(), found.begin(), found.end());
      }
      // The count is taken before the lock, so calls to progress never overlap but may arrive out
      // of order.
      const std::size_t now = done.fetch_add(1) + 1;
      if (progress) {
        std::lock_guard<std::mutex> lock(progressMutex);
        progress(now, order.size());
      }
    }
  };
  std::vector<std::thread> helpers;
  const unsigned processors = std::max(1u, table::processorsAvailable());
  // Counting starts at 1 because the calling thread works too: 8 processors and 3 archives make 2
  // helpers.
  for (unsigned i = 1; i < processors && i < order.size(); ++i) {
    try {
      helpers.push_back(table::startHelperThread(drain));
    } catch (const std::system_error&) {
      break;  // the rest is done by those there are
    }
  }
  drain();
  // The helpers use this function's locals by reference, so they must end before the slots are
  // read.
  for (std::thread& t : helpers) t.join();

  std::vector<std::string> report;
  for (auto& l : lines) report.insert(report.end(), l.begin(), l.end());
  return report;
}

int runDiscCheck(const std::string& catalogue, const std::string& archives) {
  const std::unique_ptr<unzip::ArchiveFolder> folder = unzip::hostFolder(archives);
  if (!folder) {
    std::fprintf(stderr, "tobrix-db: no folder %s\n", archives.c_str());
    return 1;
  }
  const std::vector<NamedArchive> named = archivesNamedBy(catalogue);
  const bool terminal = ::isatty(STDERR_FILENO) == 1;
  CheckProgress progress;
  if (terminal)
    progress = [](std::size_t done, std::size_t of) {
      std::fprintf(stderr, "\rchecked %zu of %zu archives", done, of);
      if (done == of) std::fprintf(stderr, "\r\033[K");
      std::fflush(stderr);
    };
  const std::vector<std::string> report = checkDisc(named, *folder, progress);
  for (const std::string& line : report) {
    std::string shown = line;
    // Names may hold control bytes, which would act on a terminal or split a line of the report.
    for (char& c : shown)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    std::printf("%s\n", shown.c_str());
  }
  // Output is buffered, so a write error may show only at the flush.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "tobrix-db: cannot write the report: %s\n", std::strerror(errno));
    return 1;
  }
  // Findings and failures to run both give 1.
  return report.empty() ? 0 : 1;
}

}  // namespace tobrix::catalog
