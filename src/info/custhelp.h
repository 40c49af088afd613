#pragma once

namespace tobrix {

// The about page: the publisher, how to reach them, the distributors, and
// the update service. One key returns.
void CUSTHELP();

}  // namespace tobrix
