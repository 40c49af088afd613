/*
 * Holds the exact-comparison flag and the current code page for the whole process, and reads two
 * environment variables. A table's code page goes through useCodePageFor to setCodePage, which
 * hands it to the spooler too, so printing follows the page in use. The two trouble functions only
 * check the environment text and change no setting.
 */
#include "runtime/lang/settings.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/spooler.h"

namespace tobrix {

namespace {
bool exact = false;
CodePage current = CodePage::Cp437;

const char* codePageSetting() {
  const char* value = std::getenv("TOBRIX_CODEPAGE");
  return value != nullptr && *value != '\0' ? value : nullptr;
}
}  // namespace

void setExact(bool on) { exact = on; }
bool exactOn() { return exact; }

void setCodePage(CodePage page) {
  current = page;
  // What is printed is turned into UTF-8 from the catalogue's own code page.
  host::setPrintCodePage(page);
}
CodePage codePage() { return current; }

std::string codePageSettingTrouble() {
  const char* value = codePageSetting();
  if (value == nullptr || parseCodePage(value)) return {};
  return std::string("TOBRIX_CODEPAGE=") + value +
         " is not a code page of ours (437, 850, 852, 866)";
}

std::string unpackLimitSettingTrouble() {
  const char* value = std::getenv("TOBRIX_UNPACK_LIMIT");
  if (value == nullptr || *value == '\0') return {};
  const std::string_view text = value;
  std::size_t digits = 0;
  std::uint64_t bytes = 0;
  bool fits = true;
  for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
    const unsigned digit = static_cast<unsigned>(text[digits] - '0');
    // Tested before multiplying, since the unsigned product would wrap unnoticed. The scan still
    // runs on, so a bad suffix is reported as not a size rather than as too large.
    if (bytes > (UINT64_MAX - digit) / 10) fits = false;
    bytes = bytes * 10 + digit;
  }
  int shift = -1;
  if (digits > 0 && digits == text.size()) {
    shift = 0;
  } else if (digits > 0 && digits + 1 == text.size()) {
    const std::string_view units = "KkMmGg";
    const std::size_t unit = units.find(text.back());
    // Both cases of a unit share a pair: m is at 3, 3 / 2 is 1, so the shift is 20.
    if (unit != std::string_view::npos) shift = 10 * static_cast<int>(1 + unit / 2);
  }
  if (shift < 0)
    return std::string("TOBRIX_UNPACK_LIMIT=") + value +
           " is not a size (a number of bytes, or one with K, M or G after it)";
  if (!fits || (shift > 0 && bytes > (UINT64_MAX >> shift)))
    return std::string("TOBRIX_UNPACK_LIMIT=") + value + " is too large";
  return {};
}

CodePage useCodePageFor(std::uint8_t languageDriver) {
  const char* value = codePageSetting();
  // A setting that does not parse counts as unset here, and the table's byte decides.
  std::optional<CodePage> page = value ? parseCodePage(value) : std::nullopt;
  if (!page) page = codePageOfLanguageDriver(languageDriver);
  setCodePage(page.value_or(CodePage::Cp437));
  return codePage();
}

}  // namespace tobrix
