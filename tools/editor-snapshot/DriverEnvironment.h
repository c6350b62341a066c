// The private run of the zirade driver: its own HOME, XDG folders and shared
// segment, so that a driven Plug reads and writes nothing of the user's.
#pragma once

namespace zdriver {

// In the parent: runs this program again with the same arguments in a child
// with the environment set, removes the folder and segment, and exits with
// the child's status. In the child: answers true. False when the private
// folder cannot be made.
bool runPrivately(int argc, char** argv);

} // namespace zdriver
