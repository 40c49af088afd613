#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tobrix {

// A path shortened in the middle to fit `width` columns of a message: its
// start (the drive and first folder) and as much of its end as fits
// ("C:\TMP\...\ARCHIVES\TAPESAFE.ZIP"). For showing only; the variables and
// the command lines keep the whole path.
std::string shortPath(std::string_view path, std::size_t width);

}  // namespace tobrix
