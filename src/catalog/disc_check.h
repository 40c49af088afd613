#pragma once

// tobrix-db check CATALOGUE ARCHIVES: reads every archive the catalogue
// names and every archive in the folder, and reports, one line each, what
// someone looking after a disc must know: an archive missing, one present
// that the catalogue does not name, a member that fails its CRC or size, a
// method not read, an archive whose size differs from the catalogue's
// FILESIZE. The archives are read on every processor at once; the report
// comes out in the order of the archives' names, whatever order they were
// read in.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "unzip/archive_folder.h"

namespace tobrix::catalog {

// An archive the catalogue names: CATNAME + ".ZIP" and its FILESIZE (0 when
// none is given).
struct NamedArchive {
  std::string name;
  std::uint64_t size = 0;
};

// The archives the catalogue table names, in record order; records without
// a CATNAME name none. Raises the table's errors, and std::runtime_error for a
// table without a CATNAME field.
std::vector<NamedArchive> archivesNamedBy(const std::string& catalogue);

// Progress as archives are done: (done, of).
using CheckProgress = std::function<void(std::size_t, std::size_t)>;

// The report's lines, sorted by archive name; empty when all is well.
std::vector<std::string> checkDisc(const std::vector<NamedArchive>& named,
                                   const unzip::ArchiveFolder& folder,
                                   const CheckProgress& progress);

// The command: the report on the standard output, progress on the standard
// error when it is a terminal. Exit status 0 when nothing is reported.
int runDiscCheck(const std::string& catalogue, const std::string& archives);

}  // namespace tobrix::catalog
