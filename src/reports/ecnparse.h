#pragma once

#include <string_view>

namespace tobrix {

// ECNPARSE: writes a description through line output so that it fills the
// rest of a listing line from column 32 and goes on in lines indented by 14
// blanks, broken after a blank , ; : / or -, six lines at the most. The
// caller has already written the line's first 31 characters. The text is
// only read: what the caller's STRING holds afterwards means nothing, so it
// is left as it was.
void ECNPARSE(std::string_view string);

}  // namespace tobrix
