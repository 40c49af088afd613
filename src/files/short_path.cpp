#include "files/short_path.h"

#include <vector>

namespace tobrix {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string shortPath(std::string_view path, std::size_t width) {
  if (path.size() <= width) return std::string(path);
  constexpr std::string_view kGap = "...";
  if (width <= kGap.size()) return std::string(path.substr(0, width));
  auto componentEnd = [&](std::size_t from) {
    while (from < path.size() && !isSeparator(path[from])) ++from;
    return from;
  };
  // The start kept: the drive (or root) and the first folder, else the drive
  // alone, else nothing; then the longest end that starts at a separator.
  const std::size_t first = componentEnd(0);
  std::vector<std::size_t> heads;
  if (first < path.size() && (first == 0 || path[first - 1] == ':')) {
    const std::size_t second = componentEnd(first + 1);
    if (second < path.size()) heads.push_back(second);
  }
  if (first < path.size()) heads.push_back(first);
  for (std::size_t headEnd : heads) {
    const std::string head = std::string(path.substr(0, headEnd + 1)) + std::string(kGap);
    for (std::size_t at = headEnd + 1; at < path.size(); ++at)
      if (isSeparator(path[at]) && head.size() + path.size() - at <= width)
        return head + std::string(path.substr(at));
  }
  std::size_t last = path.size();
  while (last > 0 && !isSeparator(path[last - 1])) --last;
  if (last > 0 && kGap.size() + path.size() - last + 1 <= width)
    return std::string(kGap) + std::string(path.substr(last - 1));
  // Even the last name is too long: cut it in the middle.
  const std::size_t front = (width - kGap.size()) / 2;
  const std::size_t back = width - kGap.size() - front;
  return std::string(path.substr(0, front)) + std::string(kGap) +
         std::string(path.substr(path.size() - back));
}

}  // namespace tobrix
