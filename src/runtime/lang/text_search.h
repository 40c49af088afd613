#pragma once

#include <string_view>

namespace tobrix {

// Whether `needle` occurs in `haystack`: the $ operator. The empty needle
// occurs nowhere. Built for the free-text filter, which looks for a short
// word in about a kilobyte of text per record.
bool containsText(std::string_view haystack, std::string_view needle);

}  // namespace tobrix
