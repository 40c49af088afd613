#pragma once

#include <string>

namespace tobrix {

// ECNPARSE: writes a description through line output so that it fills the
// rest of a listing line from column 32 and goes on in lines indented by 14
// blanks, broken after a blank , ; : / or -, six lines at the most. The
// caller has already written the line's first 31 characters. STRING is
// shortened as it is written; its value afterwards means nothing.
void ECNPARSE(std::string& string);

}  // namespace tobrix
