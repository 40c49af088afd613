#include "files/isdir.h"

#include <string>

#include "dos/file_services.h"
#include "runtime/lang/call_stack.h"
#include "runtime/lang/text_case.h"

namespace tobrix {

namespace {

// STRTRAN(text, "\\", "\"): every pair of backslashes becomes one, left to right.
std::string singleBackslashes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') ++i;
  }
  return out;
}

}  // namespace

bool ISDIR(std::string_view pathname) {
  ProcedureFrame frame("ISDIR");
  const std::string file(
      trimRight(trimLeft(singleBackslashes(std::string(pathname) + "\\deleteme.!!!"))));
  // A fresh file that cannot be a link to anything: the work folder may come
  // from the disc, and a probe written through a link would truncate its
  // target.
  const int handle = dos::createFreshFile(file);
  const int error = dos::lastFileError();
  if (handle != -1) dos::closeFile(handle);
  if (dos::fileExists(file)) dos::deleteFile(file);
  return error == 0;
}

}  // namespace tobrix
