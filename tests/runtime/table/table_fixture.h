#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "dos/host/dos_file_system.h"
#include "runtime/lang/error.h"
#include "runtime/table/dbf_writer.h"
#include "runtime/table/memo_file.h"
#include "runtime/table/workspace.h"

namespace tobrix::table::testing {

// A fresh directory per test, removed afterwards; open errors are answered
// with N so that nothing waits for a key.
class TableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tobrix-table-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    ErrorPrompts prompts;
    prompts.retry = [this](const RuntimeError& e) {
      prompted_ = e.description();
      return false;
    };
    prompts.diskFullGoOn = [](const RuntimeError&) { return false; };
    setErrorPrompts(prompts);
    setTableSharing(dos::Sharing::Exclusive);
    Workspace::instance().closeAll();
    Workspace::instance().setSoftSeek(false);
  }
  void TearDown() override {
    Workspace::instance().closeAll();
    if (!left_.empty()) {
      std::filesystem::current_path(left_);
      dos::DosFileSystem::instance().reload();
    }
    std::filesystem::remove_all(dir_);
  }

  // Makes the test's directory the current one, as the catalogue folder is
  // for the program; TearDown goes back.
  void enterDirectory() {
    left_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    dos::DosFileSystem::instance().reload();
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  static FieldDescriptor field(const char* name, char type, int length, int decimals = 0) {
    return makeField(name, type, length, decimals);
  }

  // Writes a table: each row gives the stored text of every field, memo
  // fields their text (written to the .DBT); a row starting with "*" as its
  // first element is marked deleted (the "*" is not a field).
  void makeTable(const std::string& name, const FieldList& fields,
                 const std::vector<std::vector<std::string>>& rows) {
    bool memo = false;
    for (const auto& f : fields) memo = memo || f.type == 'M';
    DbfWriter writer(path(name + ".DBF"), fields);
    std::unique_ptr<MemoFile> memoFile;
    if (memo) memoFile = MemoFile::create(path(name + ".DBT"));
    for (const auto& row : rows) {
      std::size_t first = 0;
      if (!row.empty() && row[0] == "*") {
        writer.setDeleted(true);
        first = 1;
      }
      for (std::size_t i = 0; i < fields.size() && first + i < row.size(); ++i) {
        const std::string& v = row[first + i];
        if (fields[i].type == 'M') {
          writer.setMemoBlock(static_cast<int>(i), v.empty() ? 0 : memoFile->append(v));
        } else if (fields[i].type == 'N') {
          writer.set(static_cast<int>(i),
                     std::string(std::max<std::size_t>(0, fields[i].length - v.size()), ' ') + v);
        } else {
          writer.set(static_cast<int>(i), v);
        }
      }
      writer.add();
    }
    if (memoFile) memoFile->flush();
    writer.finish();
  }

  WorkArea& use(const std::string& name, const std::string& alias = {}) {
    return Workspace::instance().use(path(name), alias);
  }

  static std::string readFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void writeFile(const std::string& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
  }

  std::string dir_;
  std::string prompted_;        // the last error offered for retry
  std::filesystem::path left_;  // the current directory before enterDirectory
};

}  // namespace tobrix::table::testing
