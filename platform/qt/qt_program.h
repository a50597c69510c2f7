// The real program's start on Qt: the application object, the backend in place as the
// platform, the program's entry run on the user-interface thread.
#pragma once

#include <functional>
#include <string>

namespace vm {

// Makes the QApplication, which takes its own options (-platform, -style, ...) out of argc
// and argv, and hands what is left to `arguments`. A non-zero answer of `arguments` is
// returned at once, before anything is shown. Otherwise a QtUi is put in place as the
// platform, `entry` runs on this thread (the user-interface thread), and the process ends
// with its status: threads that end only with the process may still reach for the platform,
// so the backend stays in place and nothing is unwound. `startFile`, read once `arguments`
// has answered, is the file a second start hands to the window already running.
int RunQtProgram(int argc, char** argv, const std::function<int(int argc, char** argv)>& arguments,
                 const std::function<int()>& entry, const std::string& startFile);

}  // namespace vm
