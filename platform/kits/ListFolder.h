// Lists a folder's items by name, optionally descending into sub-folders.
// Threading: none of its own; call from any thread.
#pragma once

#include <string>
#include <vector>

namespace sorvane::kits {

// Appends folder + name for every item whose name does not begin with '.',
// names sorted bytewise. With withFolders, a sub-folder's entry is followed by
// its own items (listed from entry + "/"), depth first; a folder already on
// the path being listed (same device and inode) is listed but not entered
// again. Folders are left out without withFolders. A folder that cannot be
// read adds nothing. The folder should end with '/': entries are the folder
// text and the name run together.
void listFolder(const char* folder, std::vector<std::string>& list, bool withFolders);

} // namespace sorvane::kits
