#pragma once

#include <cstdint>
#include <string>

#include "text/code_page.h"

namespace tobrix {

// SET EXACT: off (the default) makes a = b hold when a begins with b; on,
// both sides are compared without their trailing blanks.
void setExact(bool on);
bool exactOn();

// The catalogue's code page: the characters its bytes show as and typed
// characters become, the letters UPPER and LOWER change, and what printed
// text is turned into UTF-8 from. 437 until set.
void setCodePage(CodePage page);
CodePage codePage();

// TOBRIX_CODEPAGE, when it is set, names the code page whatever a table
// says. An error text when it is set to anything but 437, 850, 852 or 866;
// empty when it is unset or good.
std::string codePageSettingTrouble();

// TOBRIX_UNPACK_LIMIT, when set, is the most one archive may unpack: a
// number of bytes, or one with K, M or G after it (the unzip adapter reads
// it). An error text when it is set to anything else (12Q, 1e99, -5, more
// than 64 bits hold); empty when it is unset, empty or good.
std::string unpackLimitSettingTrouble();

// Sets the code page for a table with the language driver byte given:
// TOBRIX_CODEPAGE when set, else the byte's code page, else 437.
CodePage useCodePageFor(std::uint8_t languageDriver);

}  // namespace tobrix
