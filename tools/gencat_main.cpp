// gencat: writes a synthetic catalogue of any size for tests and benchmarks.
//   gencat OUTDIR N [--seed S] [--no-memos]
// TOBRIX.DBF/.DBT with every catalogue field and DBTYPES.DBF, in OUTDIR
// (made when missing). The same seed gives the same files.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/lang/error.h"
#include "runtime/lang/value.h"
#include "runtime/table/formats/dbf_writer.h"
#include "runtime/table/formats/memo_file.h"

namespace {

using namespace tobrix;
using namespace tobrix::table;

// A small fixed generator, so files are the same on every platform.
class Random {
 public:
  // A xorshift state of zero would stay zero for good; the added 1 keeps seed 0 from it by giving
  // state 1. The odd multiplier spreads neighbouring seeds far apart.
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  // A xorshift64* step: the three shifts advance the state, and the closing multiplication
  // scrambles only the value handed out. Unsigned arithmetic wraps by definition, so the numbers
  // do not depend on the compiler.
  std::uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
  }
  // Gives 0 to n - 1; n must not be zero, as it is the divisor.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
  // Takes the array by reference so that its length N is deduced; entries can be added to a list
  // without changing a count. Costs one draw.
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(N)];
  }

 private:
  std::uint64_t state_;
};

// The longest part has 6 letters and the longest suffix 7; with a version such as " 9.9" a name
// reaches 17 characters, well within NAME's 30.
const char* kNameParts[] = {
    "Disk",  "File",  "Text",   "Word",   "Data",  "Image", "Sound", "Menu",  "Print", "Zip",
    "Note",  "Calc",  "Game",   "Star",   "Quick", "Easy",  "Power", "Smart", "Magic", "Super",
    "Mega",  "Turbo", "Astro",  "Chess",  "Card",  "Font",  "Label", "Mail",  "Time",  "Back",
    "Key",   "Link",  "Edit",   "View",   "Scan",  "Draw",  "Paint", "Music", "Home",  "Budget",
    "Stock", "Tax",   "Recipe", "Garden", "Bible", "Quiz"};
const char* kNameSuffixes[] = {"Master",  "Pro",    "Plus",   "Tool",   "Manager",
                               "Maker",   "Wizard", "Base",   "Pak",    "Kit",
                               "Utility", "Deluxe", "Lite",   "Works",  "Station",
                               "Finder",  "Keeper", "Writer", "Reader", "Player"};
// Some first names hold a space; the web address made from a vendor uses only the first word.
const char* kVendorFirst[] = {
    "Acme",    "Blue Ridge", "Cedar",   "Delta",    "Eagle", "Falcon",   "Granite", "Harbor",
    "Iron",    "Juniper",    "Kestrel", "Lakeside", "Maple", "Northern", "Orchard", "Pioneer",
    "Quantum", "Redwood",    "Silver",  "Timber",   "Union", "Valley",   "Western", "Yellowstone"};
const char* kVendorLast[] = {"Software",  "Systems",    "Computing",    "Data Works",
                             "Labs",      "Associates", "Enterprises",  "Micro Products",
                             "Shareware", "Solutions",  "Technologies", "Publishing"};
const char* kPeople[] = {"John Smith",   "Mary Jones",  "Robert Brown",   "Linda Miller",
                         "James Wilson", "Karen Moore", "Michael Taylor", "Susan Clark",
                         "David Lewis",  "Nancy Hall",  "Paul Young",     "Helen King"};
const char* kStreets[] = {"Main Street",  "Oak Avenue",      "Park Road",   "Elm Drive",
                          "High Street",  "Lake Shore Blvd", "Mill Lane",   "Church Street",
                          "Station Road", "River Road",      "Hill Street", "Sunset Way"};
const char* kCities[] = {"Springfield, IL 62701", "Portland, OR 97201", "Austin, TX 78701",
                         "Boulder, CO 80301",     "Madison, WI 53703",  "Raleigh, NC 27601",
                         "Toronto, ON M5V 2T6",   "Leeds LS1 4DY",      "Helsinki 00100",
                         "Melbourne VIC 3000",    "Auckland 1010",      "Tampere 33100"};
// USA stands three times among eleven entries, so it is drawn about three times in eleven.
const char* kCountries[] = {"USA",        "USA",       "USA",         "Canada",  "United Kingdom",
                            "Finland",    "Australia", "New Zealand", "Germany", "Sweden",
                            "Netherlands"};
// Serves both tables: products draw their TYPE from it and DBTYPES.DBF gets one row for each
// entry, so a product's type has its definition there.
const char* kTypes[] = {"BUSINESS",        "COMMUNICATIONS", "DATABASE",    "EDUCATION",
                        "GAMES",           "GRAPHICS",       "HOME",        "LANGUAGES",
                        "MUSIC",           "PRINTER",        "SPREADSHEET", "UTILITIES",
                        "WORD PROCESSING", "DESKTOP",        "ENGINEERING", "HEALTH",
                        "RELIGION",        "SCIENCE",        "WINDOWS",     "PROGRAMMING"};
const char* kPrices[] = {"$10", "$15", "$20",  "$25",      "$29.95", "$35",
                         "$49", "$5",  "Free", "$12 reg.", "DM 40",  "GBP 15"};
const char* kWords[] = {
    "program",    "lets",    "you",     "keep",    "track",     "of",       "your",    "files",
    "and",        "records", "with",    "fast",    "searching", "printing", "reports", "in",
    "many",       "formats", "easy",    "menus",   "full",      "screen",   "editing", "context",
    "help",       "mouse",   "support", "colour",  "display",   "data",     "entry",   "forms",
    "labels",     "sorting", "by",      "any",     "field",     "import",   "export",  "ASCII",
    "text",       "the",     "for",     "a",       "is",        "to",       "on",      "from",
    "registered", "users",   "receive", "printed", "manual",    "free",     "updates", "includes",
    "sample",     "utility", "network", "version", "available", "requires", "DOS",     "memory",
    "hard",       "disk",    "EGA",     "VGA",     "printer",   "graphics", "sound",   "card",
    "optional"};

// Adds whole sentences until the text, counting its trailing space, reaches minLength; it can run
// well past that or, once the space is dropped, end one short. minLength must be at least 1, since
// with 0 the loop would not run and pop_back would meet an empty string.
std::string sentence(Random& rng, std::size_t minLength) {
  std::string text;
  while (text.size() < minLength) {
    std::string s = rng.pick(kWords);
    // Words such as "ASCII" start with a capital already and are left as they are.
    s[0] = static_cast<char>(s[0] >= 'a' && s[0] <= 'z' ? s[0] - 32 : s[0]);
    // 6 to 15 words follow the first, so a sentence has 7 to 16.
    std::size_t words = 6 + rng.below(10);
    for (std::size_t w = 0; w < words; ++w) {
      s += ' ';
      s += rng.pick(kWords);
    }
    s += ". ";
    text += s;
  }
  text.pop_back();
  return text;
}

// Gives YYYYMMDD, the eight characters of a DBF date field, from 1985 to 1999. Days stop at 28 so
// that the date exists in every month, February included.
std::string dateText(Random& rng) {
  int year = 1985 + static_cast<int>(rng.below(15));
  int month = 1 + static_cast<int>(rng.below(12));
  int day = 1 + static_cast<int>(rng.below(28));
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", year, month, day);
  return buffer;
}

FieldDescriptor field(const char* name, char type, int length, int decimals = 0) {
  return makeField(name, type, length, decimals);
}

// All values come from one random sequence, so adding, removing or moving a draw changes what
// follows it. This holds for memos too: without them their sentences are not drawn, and the same
// seed gives other values from the first record's DISKNUM on. A count of 0 still writes both
// tables.
void writeCatalogue(const std::string& dir, std::uint64_t count, std::uint64_t seed, bool memos) {
  FieldList fields = {
      field("NAME", 'C', 30),       field("CATNAME", 'C', 8),   field("RELDATE", 'D', 8),
      field("VENDOR", 'C', 35),     field("ADDDATE", 'D', 8),   field("ADDRESS1", 'C', 35),
      field("ADDRESS2", 'C', 35),   field("ADDRESS3", 'C', 35), field("GOODADDRES", 'C', 1),
      field("COUNTRY", 'C', 20),    field("PHONES", 'C', 40),   field("WEB", 'C', 40),
      field("TYPE", 'C', 20),       field("PRICE", 'C', 15),    field("FILESIZE", 'N', 8),
      field("DESCRIPTIO", 'M', 10), field("ADVERT", 'M', 10),   field("DISKNUM", 'N', 3)};
  // Positions in the field list above, used as the index for each set call; the two must keep the
  // same order.
  enum {
    kName,
    kCatname,
    kReldate,
    kVendor,
    kAdddate,
    kAddress1,
    kAddress2,
    kAddress3,
    kGood,
    kCountry,
    kPhones,
    kWeb,
    kType,
    kPrice,
    kFilesize,
    kDescription,
    kAdvert,
    kDisknum
  };
  DbfWriter table(dir + "/TOBRIX.DBF", fields);
  // Created even when memos are off, as the table has its two memo fields either way.
  auto memo = MemoFile::create(dir + "/TOBRIX.DBT");
  Random rng(seed);
  for (std::uint64_t i = 0; i < count; ++i) {
    std::string name = std::string(rng.pick(kNameParts)) + rng.pick(kNameSuffixes);
    if (rng.below(3) == 0)
      name += " " + std::to_string(1 + rng.below(9)) + "." + std::to_string(rng.below(10));
    table.set(kName, name);
    // Without a version there is no space, find_first_of gives npos and the minimum is 5.
    // "DiskMaster 3.1" gives "DiskM", then "DISKM".
    std::string cat = name.substr(0, std::min<std::size_t>(5, name.find_first_of(" ")));
    for (char& c : cat) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    char number[8];
    // The remainder keeps the number to three digits, so five letters and number fill CATNAME's 8:
    // record 7 gives "DISKM007". Record 1007 gets 007 again, so these names need not be unique.
    std::snprintf(number, sizeof number, "%03u", static_cast<unsigned>(i % 1000));
    // About one product in twenty has no catalogue name; the dates below are blank about once in
    // fifty.
    table.set(kCatname, rng.below(20) == 0 ? std::string() : cat.substr(0, 5) + number);
    table.set(kReldate, rng.below(50) == 0 ? std::string() : dateText(rng));
    std::string vendor = std::string(rng.pick(kVendorFirst)) + " " + rng.pick(kVendorLast);
    table.set(kVendor, vendor);
    table.set(kAdddate, rng.below(50) == 0 ? std::string() : dateText(rng));
    table.set(kAddress1, rng.pick(kPeople));
    table.set(kAddress2, std::to_string(1 + rng.below(9999)) + " " + rng.pick(kStreets));
    table.set(kAddress3, rng.pick(kCities));
    // Six of the nine letters are Y, which makes it the common case; below(9) stops short of the
    // literal's closing null.
    table.set(kGood, std::string(1, "YYYYYYNMU"[rng.below(9)]));
    table.set(kCountry, rng.pick(kCountries));
    table.set(kPhones, "(" + std::to_string(200 + rng.below(800)) + ") " +
                           std::to_string(200 + rng.below(800)) + "-" +
                           std::to_string(1000 + rng.below(9000)));
    std::string site = vendor.substr(0, vendor.find(' '));
    for (char& c : site) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    table.set(kWeb, "www." + site + std::to_string(i % 97) + ".com");
    table.set(kType, rng.pick(kTypes));
    table.set(kPrice, rng.pick(kPrices));
    // About one in ten sizes is 0; the others run from 10000 to 909999 and fit the field's 8
    // digits.
    table.setNumber(kFilesize,
                    rng.below(10) == 0 ? 0.0 : static_cast<double>(10000 + rng.below(900000)));
    if (memos) {
      // The text goes into the memo file and the record keeps only the block that append returns.
      // Descriptions ask for 270 to 329 characters; about half the products also get an advert of
      // 180 to 219.
      table.setMemoBlock(kDescription, memo->append(sentence(rng, 270 + rng.below(60))));
      if (rng.below(2) == 0) {
        table.setMemoBlock(kAdvert, memo->append(sentence(rng, 180 + rng.below(40))));
      }
    }
    // Zero about once in eight, else 1 to 999, the most that three digits hold.
    table.setNumber(kDisknum, rng.below(8) == 0 ? 0.0 : static_cast<double>(1 + rng.below(999)));
    // About one record in 200 is marked deleted but still added, so the table holds count records
    // in all.
    table.setDeleted(rng.below(200) == 0);
    table.add();
  }
  // The memo file is put out before the table is finished, since the records refer to its blocks.
  memo->flush();
  memo->sync();
  table.finish();

  DbfWriter types(dir + "/DBTYPES.DBF", {field("TYPE", 'C', 20), field("DEFINITION", 'C', 200)});
  for (const char* type : kTypes) {
    types.set(0, type);
    std::string definition = "Programs for " + std::string(type);
    // Lowers all but the first letter, told apart by its address: "Programs for WORD PROCESSING"
    // becomes "Programs for word processing".
    for (char& c : definition)
      c = static_cast<char>(c >= 'A' && c <= 'Z' && &c != &definition[0] ? c + 32 : c);
    types.set(1, definition + ": " + sentence(rng, 80));
    types.add();
  }
  types.finish();
}

constexpr const char* kUsage = "usage: gencat OUTDIR N [--seed S] [--no-memos]\n";
constexpr const char* kHelp =
    "Writes a synthetic catalogue of N products into OUTDIR (made when missing):\n"
    "TOBRIX.DBF and TOBRIX.DBT with every catalogue field, and DBTYPES.DBF. The\n"
    "same seed (S, default 1) gives the same files; --no-memos leaves the\n"
    "descriptions and the additional information empty.\n";

// A count or a seed: digits only, as many as 64 bits hold.
std::optional<std::uint64_t> number(const std::string& text) {
  // strtoull alone would take an empty text as 0 and accept blanks and signs, turning "-1" into
  // the largest 64-bit value.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  // strtoull sets errno on overflow but does not clear it on success, so an older ERANGE would
  // reject a good number. 18446744073709551616, one past the largest, is refused here.
  errno = 0;
  const std::uint64_t n = std::strtoull(text.c_str(), nullptr, 10);
  if (errno == ERANGE) return std::nullopt;
  return n;
}

// Returns the exit status 2 so that main can report and leave in one statement; failures while
// writing give 1.
int usageError(const std::string& message) {
  std::cerr << "gencat: " << message << " (gencat --help shows the usage)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::uint64_t seed = 1;
  bool memos = true;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::cout << kUsage << kHelp;
      return 0;
    } else if (args[i] == "--seed") {
      // The bound is tested before ++i steps onto the value, so a closing "--seed" gives the same
      // message as a bad number. The next argument is taken whatever it is: "--seed --no-memos" is
      // refused.
      std::optional<std::uint64_t> s = i + 1 < args.size() ? number(args[++i]) : std::nullopt;
      if (!s) return usageError("--seed takes a number");
      seed = *s;
    } else if (args[i] == "--no-memos") {
      memos = false;
    } else if (args[i].starts_with("-")) {
      return usageError("unknown option " + args[i]);
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 2) {
    std::cerr << kUsage;
    return 2;
  }
  // Checked before the folder is made, so a mistyped count leaves nothing behind.
  const std::optional<std::uint64_t> count = number(positional[1]);
  if (!count) return usageError("not a number of products: " + positional[1]);
  std::error_code made;
  std::filesystem::create_directories(positional[0], made);
  // The error code is tested, not the return value, which is also false when the folder already
  // exists.
  if (made) {
    std::cerr << "gencat: cannot make the folder " << positional[0] << ": " << made.message()
              << "\n";
    return 1;
  }
  // Set before any file is written. Nobody is there to answer, so both prompts print the error and
  // return false.
  tobrix::ErrorPrompts prompts;
  prompts.retry = [](const tobrix::RuntimeError& e) {
    std::cerr << "gencat: " << e.description() << "\n";
    return false;
  };
  prompts.diskFullGoOn = prompts.retry;
  tobrix::setErrorPrompts(prompts);
  try {
    writeCatalogue(positional[0], *count, seed, memos);
  } catch (const tobrix::RuntimeError& e) {
    std::cerr << "gencat: " << e.description() << "\n";
    return 1;
  } catch (const tobrix::ProgramEnd&) {
    return 1;
  }
  return 0;
}
