#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "host/dos_file_system.h"
#include "runtime/lang/error.h"
#include "runtime/table/area/workspace.h"
#include "runtime/table/formats/dbf_reader.h"
#include "runtime/table/formats/dbf_writer.h"
#include "runtime/table/formats/memo_file.h"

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
    setTableSharing(host::Sharing::Exclusive);
    Workspace::instance().closeAll();
    Workspace::instance().setSoftSeek(false);
  }
  void TearDown() override {
    Workspace::instance().closeAll();
    if (!left_.empty()) {
      std::filesystem::current_path(left_);
      host::DosFileSystem::instance().reload();
    }
    std::filesystem::remove_all(dir_);
  }

  // Makes the test's directory the current one, as the catalogue folder is
  // for the program; TearDown goes back.
  void enterDirectory() {
    left_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    host::DosFileSystem::instance().reload();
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

  // Puts `bytes` into field `fieldName` of record `recno` of the closed
  // table `name`, right-aligned as a memo pointer stands: damage a disc
  // might bring.
  void setFieldBytes(const std::string& name, std::uint32_t recno, const std::string& fieldName,
                     const std::string& bytes) {
    const std::string file = path(name + ".DBF");
    std::string dbf = readFile(file);
    auto table = DbfTable::open(file);
    const FieldDescriptor& f =
        table->fields()[static_cast<std::size_t>(table->fieldIndex(fieldName))];
    const std::size_t at = table->headerLength() + (recno - 1) * table->recordLength() + 1 +
                           static_cast<std::size_t>(f.offset);
    const std::size_t width = static_cast<std::size_t>(f.length);
    dbf.replace(at, width, std::string(width - bytes.size(), ' ') + bytes);
    table.reset();
    writeFile(file, dbf);
  }

  // Rewrites the closed table `name` and its memo file as later dBASE
  // versions lay them out: version byte 8Bh, and each memo at a 512-byte
  // block behind its head FF FF 08 00 and a length that counts the head.
  void rewriteAsDBase4(const std::string& name) {
    auto le32 = [](std::uint32_t v) {
      std::string out;
      for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
      return out;
    };
    const std::string file = path(name + ".DBF");
    std::string dbf = readFile(file);
    std::string dbt(512, '\0');
    {
      auto table = DbfTable::open(file);
      auto memo = MemoFile::open(path(name + ".DBT"));
      for (std::uint32_t r = 1; r <= table->recordCount(); ++r) {
        table->read(r);
        for (std::size_t i = 0; i < table->fields().size(); ++i) {
          const FieldDescriptor& f = table->fields()[i];
          const std::uint32_t block = memoBlockNumber(table->fieldBytes(static_cast<int>(i)));
          if (f.type != 'M' || block == 0) continue;
          const std::string text = memo->text(block);
          const std::string number = std::to_string(dbt.size() / 512);
          dbt += std::string("\xff\xff\x08\x00", 4) +
                 le32(static_cast<std::uint32_t>(text.size() + 8)) + text;
          dbt.resize((dbt.size() + 511) / 512 * 512, '\0');
          dbf.replace(table->headerLength() + (r - 1) * table->recordLength() + 1 +
                          static_cast<std::size_t>(f.offset),
                      10, std::string(10 - number.size(), ' ') + number);
        }
      }
    }
    dbt.replace(0, 4, le32(static_cast<std::uint32_t>(dbt.size() / 512)));
    dbt.replace(20, 2, std::string("\x00\x02", 2));
    dbf[0] = static_cast<char>(0x8B);
    writeFile(file, dbf);
    writeFile(path(name + ".DBT"), dbt);
  }

  std::string dir_;
  std::string prompted_;        // the last error offered for retry
  std::filesystem::path left_;  // the current directory before enterDirectory
};

// Files larger than `bytes` cannot be written while it lives (0: no limit).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved_;
    if (bytes > 0) small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

}  // namespace tobrix::table::testing
