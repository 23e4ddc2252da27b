#pragma once

namespace dm::win32 {

// "--version" on the command line: the program's answer goes to its standard
// output when that is a file or a pipe, else to the console of the program
// that started it, else (started from Explorer) into a message box; and the
// program ends without a window. False when the command line does not ask.
[[nodiscard]] bool answerVersionIfAsked();

}  // namespace dm::win32
