// The one way files are written: into a temporary file in the target folder,
// every write checked, then renamed over the target. A failure leaves the
// previous file as it was and no temporary file behind.
// Threading: any thread; callers writing one path serialise themselves.
#pragma once

#include <cstddef>
#include <string>

// True when the whole content is in place at path.
bool writeFileReplacing(const std::string& path, const void* data, std::size_t size);
inline bool writeFileReplacing(const std::string& path, const std::string& text) {
    return writeFileReplacing(path, text.data(), text.size());
}
// writeFileReplacing; on failure queues the "File Access Error" alert for path.
bool writeFileWithAlert(const std::string& path, const void* data, std::size_t size);
// The alert openFileWithAlert queues, for a write (true) or a read of path.
void queueFileAccessAlert(const std::string& path, bool writing);
