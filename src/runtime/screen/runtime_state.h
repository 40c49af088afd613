#pragma once

namespace tobrix {

// Puts the runtime's state back as a program starts with it, for tests that
// run one procedure after another in one process: no memory variables, every
// work area closed and area 1 selected, soft seek and exact comparison off,
// no pending fields, nothing typed ahead, the scoreboard on, the screen blank
// in the default colours with the cursor shown, console on and alternate off
// with its file closed. The terminal, the error prompts and the drives are
// left as they are installed.
void resetRuntimeState();

}  // namespace tobrix
