#include "runtime/lang/settings.h"

#include <cstdlib>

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
  dos::setPrintCodePage(page);
}
CodePage codePage() { return current; }

std::string codePageSettingTrouble() {
  const char* value = codePageSetting();
  if (value == nullptr || parseCodePage(value)) return {};
  return std::string("TOBRIX_CODEPAGE=") + value +
         " is not a code page of ours (437, 850, 852, 866)";
}

CodePage useCodePageFor(std::uint8_t languageDriver) {
  const char* value = codePageSetting();
  std::optional<CodePage> page = value ? parseCodePage(value) : std::nullopt;
  if (!page) page = codePageOfLanguageDriver(languageDriver);
  setCodePage(page.value_or(CodePage::Cp437));
  return codePage();
}

}  // namespace tobrix
