// "Export SysEx...": the whole tuning dump the client would send for the
// current sysex mode, saved as a .syx file chosen in the save dialog. The
// bytes go to a temporary file in the chosen folder that is renamed into
// place, so a failed export leaves no file, cut or temporary. UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "midi-client/engine/TuningMessageInput.h"

namespace VSTGUI {
class CFrame;
}

namespace midiclient {

class Plug;

enum class SysexExportResult { kCancelled, kNoBytes, kWritten, kOpenFailed, kWriteFailed };

// The dump bytes for the input's sysex mode: single-note messages until all
// 128 keys are covered, "Bulk+Single" the bulk form, others their one message.
std::vector<uint8_t> sysexExportBytes(const TuningMessageInput& in);

// The current tuning (the master's, else the client's own) and settings of
// the processing object; the tables and the name live in the holder.
struct SysexExportInput {
    double hz[128];
    double inv12Tet[128];
    char name[256];
    TuningMessageInput input;
};
void readSysexExportInput(Plug& plug, SysexExportInput& out);

// The process-wide export folder: the Documents folder until a file is chosen.
std::string& sysexExportFolder();
// "<folder><file-safe scale name>.syx"; an empty name gives "Untitled".
std::string defaultSysexPath(const std::string& folder, const std::string& scaleName);

// Writes the bytes as the file at path (nothing for no bytes); queues the
// alert of a failure.
SysexExportResult writeSysexFile(const std::string& path, const std::vector<uint8_t>& bytes);
// Tests put their own write to make it fail; null restores write(2).
using SysexWriteHook = std::function<ssize_t(int fd, const void* data, size_t size)>;
void setSysexWriteHook(SysexWriteHook hook);

// The whole export: dialog, folder remembered, bytes, file.
SysexExportResult exportSysex(Plug& plug, VSTGUI::CFrame* frame);

} // namespace midiclient
