#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/code_page.h"

namespace tobrix {

// Whether `needle` occurs in `haystack`: the $ operator. The empty needle
// occurs nowhere. Built for the free-text filter, which looks for a short
// word in about a kilobyte of text per record.
bool containsText(std::string_view haystack, std::string_view needle);

// Whether a needle occurs in UPPER(haystack), UPPER of a code page, answered
// without making the upper-cased copy: each needle byte stands for the bytes
// that UPPER turns into it, taken from UPPER itself (text/code_page.h).
// Prepared once for a needle and run on many haystacks, as the free-text
// filter does on every record.
class UpperCasedSearch {
 public:
  UpperCasedSearch() = default;
  explicit UpperCasedSearch(std::string_view needle, CodePage page = CodePage::Cp437);

  const std::string& needle() const { return needle_; }
  CodePage page() const { return page_; }
  // The same answer as containsText(UPPER(haystack), needle()).
  bool foundIn(std::string_view haystack) const;

 private:
  // A needle byte matches a haystack byte h when (h | set) == want.
  struct ByteClass {
    unsigned char set = 0;
    unsigned char want = 0;
  };
  // Needle bytes [from, to) against the haystack bytes at `at` + from.
  bool matchesAt(const unsigned char* at, std::size_t from, std::size_t to) const;
  // Whether the needle matches at one of the candidates `at` + b, for each
  // bit b set in `mask` (where its first and last bytes matched already).
  bool matchesAmong(const unsigned char* at, unsigned mask) const;
  // The search 32 positions at a time from position `i`, which it moves on
  // to the first position it did not look at.
  bool foundWide(const unsigned char* haystack, std::size_t size, std::size_t& i) const;

  std::string needle_;
  CodePage page_ = CodePage::Cp437;
  std::vector<ByteClass> classes_;  // one per needle byte
  bool never_ = true;               // empty, or holds a byte UPPER never gives
  // Some byte's originals are not one class: upper-case a copy after all.
  bool copyFirst_ = false;
};

}  // namespace tobrix
