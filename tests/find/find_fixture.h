#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/dos_file_system.h"
#include "runtime/lang/call_stack.h"
#include "runtime/lang/memvars.h"
#include "runtime/lang/settings.h"
#include "runtime/screen/get_read.h"
#include "runtime/screen/keyboard.h"
#include "runtime/screen/runtime_state.h"
#include "runtime/screen/screen.h"
#include "runtime/table/area/workspace.h"
#include "runtime/table/table_fixture.h"
#include "runtime/terminals/headless_terminal.h"
#include "support/screen_variables.h"
#include "text/code_page.h"

namespace tobrix::testing {

// One catalogue record; what a test leaves out is a plain, valid value.
struct Product {
  std::string name = "PRODUCT";
  std::string catname = "PRODUCT";
  std::string reldate = "19950101";
  std::string vendor = "Vendor";
  std::string adddate = "19960101";
  std::string address1 = "1 Main Street";
  std::string address2 = "Springfield";
  std::string address3 = "";
  std::string goodaddres = "Y";
  std::string country = "USA";
  std::string phones = "555-0100";
  std::string web = "www.example.com";
  std::string type = "UTILITIES";
  std::string price = "$10";
  std::string filesize = "1000";
  std::string descriptio = "A product.";
  std::string advert = "";
};

// A headless terminal that keeps the screen as it stood at every key wait,
// and every screen presented.
class RecordingTerminal : public HeadlessTerminal {
 public:
  std::vector<ScreenImage> shots;
  std::vector<ScreenImage> presented;
  std::optional<KeyEvent> readKey(int timeoutMs) override {
    shots.push_back(lastShown);
    return HeadlessTerminal::readKey(timeoutMs);
  }
  void present(const Screen& s) override {
    HeadlessTerminal::present(s);
    lastShown = s.save();
    presented.push_back(lastShown);
  }
  ScreenImage lastShown;
};

// A catalogue folder of its own with the program's colour and title
// variables, run from inside a main procedure frame as the menu runs its
// choices; keys come from a script.
class FindTest : public table::testing::TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    enterDirectory();
    auto owned = std::make_unique<RecordingTerminal>();
    term = owned.get();
    setTerminal(std::move(owned));
    resetRuntimeState();
    setScoreboard(false);
    main_ = std::make_unique<ProcedureFrame>("KORVENTA");
    testing::declareScreenVariables();
    for (const char* name : {"CHOICE", "FINDNAME", "ITEM", "TEXT", "M"})
      memvars().declarePrivate(name);
    screen().setColour("w/b");
  }
  void TearDown() override {
    main_.reset();
    resetRuntimeState();
    TableTest::TearDown();
  }

  static table::FieldList catalogueFields() {
    return {field("NAME", 'C', 30),       field("CATNAME", 'C', 8),   field("RELDATE", 'D', 8),
            field("VENDOR", 'C', 35),     field("ADDDATE", 'D', 8),   field("ADDRESS1", 'C', 35),
            field("ADDRESS2", 'C', 35),   field("ADDRESS3", 'C', 35), field("GOODADDRES", 'C', 1),
            field("COUNTRY", 'C', 20),    field("PHONES", 'C', 40),   field("WEB", 'C', 40),
            field("TYPE", 'C', 18),       field("PRICE", 'C', 15),    field("FILESIZE", 'N', 8),
            field("DESCRIPTIO", 'M', 10), field("ADVERT", 'M', 10)};
  }

  // Writes TOBRIX and DBTYPES (a type "CODE|text" has the definition text), opens them as the
  // program does, builds their index files and leaves the catalogue current in record order.
  void makeCatalogue(const std::vector<Product>& products,
                     const std::vector<std::string>& types = {"UTILITIES"}) {
    std::vector<std::vector<std::string>> rows;
    for (const Product& p : products) {
      rows.push_back({p.name, p.catname, p.reldate, p.vendor, p.adddate, p.address1, p.address2,
                      p.address3, p.goodaddres, p.country, p.phones, p.web, p.type, p.price,
                      p.filesize, p.descriptio, p.advert});
    }
    makeTable("TOBRIX", catalogueFields(), rows);
    std::vector<std::vector<std::string>> typeRows;
    for (const std::string& t : types) {
      // "CODE|definition" gives a definition of its own.
      const std::size_t bar = t.find('|');
      typeRows.push_back(bar == std::string::npos
                             ? std::vector<std::string>{t, "Programs of type " + t}
                             : std::vector<std::string>{t.substr(0, bar), t.substr(bar + 1)});
    }
    makeTable("DBTYPES", {field("TYPE", 'C', 18), field("DEFINITION", 'C', 250)}, typeRows);

    table::Workspace& ws = table::Workspace::instance();
    ws.select(2);
    ws.use("DBTYPES").indexOn("uppe(type)", "DBTYPES");
    ws.select(1);
    table::WorkArea& korven = ws.use("TOBRIX", "KORVEN");
    const char* keys[][2] = {{"uppe(type)", "TYPE"},     {"uppe(name)", "NAME"},
                             {"uppe(vendor)", "VENDOR"}, {"catname", "LIBNAME"},
                             {"reldate", "RELDATE"},     {"adddate", "ADDDATE"}};
    for (auto& k : keys) korven.indexOn(k[0], k[1]);
    korven.closeIndexes();
    korven.goTop();
  }

  table::WorkArea& korven() { return *table::Workspace::instance().find("KORVEN"); }

  // Row r of a screen image as UTF-8, or a part of it.
  static std::string row(const ScreenImage& image, int r) { return imageLine(image, r); }
  static std::string text(const ScreenImage& image, int r, int c, int length) {
    std::string bytes;
    for (int i = c; i < c + length; ++i) bytes += static_cast<char>(image.cells[r * 80 + i].ch);
    return utf8FromScreenBytes(codePage(), bytes);
  }
  static std::uint8_t attr(const ScreenImage& image, int r, int c) {
    return image.cells[r * 80 + c].attribute;
  }
  // The product name the detail screen shows (row 2, from column 8).
  static std::string shownName(const ScreenImage& image) {
    std::string name = text(image, 2, 8, 30);
    return name.substr(0, name.find_last_not_of(' ') + 1);
  }

  // The products the detail screen showed at its key waits, in order.
  std::vector<std::string> shownNames() const {
    std::vector<std::string> names;
    for (const ScreenImage& shot : term->shots)
      if (text(shot, 2, 3, 4) == "Name") names.push_back(shownName(shot));
    return names;
  }

  static std::string pad(std::string s, std::size_t width) {
    s.resize(width, ' ');
    return s;
  }
  static std::string repeated(std::string_view piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
  }

  RecordingTerminal* term = nullptr;

 private:
  std::unique_ptr<ProcedureFrame> main_;
};

}  // namespace tobrix::testing
