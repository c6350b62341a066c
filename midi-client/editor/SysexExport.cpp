/*
 * Collects the tuning and settings from the processing object, turns them into dump bytes and
 * writes these to a file picked in the save dialog. exportSysex() runs the steps in order and
 * reads the input before the dialog opens, so the file holds the tuning of that moment, not of the
 * moment the dialog closes. writeSysexFile() renames a temporary file over the target, so an
 * existing file stays as it was until all the new bytes are written.
 */
#include "midi-client/editor/SysexExport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>

#include "Libraries/Editor/FileDialogs.h"
#include "Libraries/Utils/Alerts.h"
#include "Libraries/Utils/FileUtils.h"
#include "midi-client/engine/ClientParameters.h"
#include "midi-client/engine/DumpMessages.h"
#include "midi-client/engine/LibraryClient.h"
#include "midi-client/engine/TuningValues.h"
#include "midi-client/plug/Plug.h"
#include "platform/gui/DragTempFolder.h"

namespace midiclient {

namespace {

constexpr const char* kCaption = "Sorvane MIDI Client";
constexpr std::size_t kMaxDefaultPathBytes = 4095;

SysexWriteHook& writeHook() {
    static SysexWriteHook h;
    return h;
}

ssize_t writeSome(int fd, const void* data, size_t size) {
    return writeHook() ? writeHook()(fd, data, size) : ::write(fd, data, size);
}

// A write may take fewer bytes than asked, so the loop goes on from done. An interrupted call is
// repeated, and a return of 0 counts as a failure, which keeps the loop from spinning.
bool writeAll(int fd, const std::vector<uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = writeSome(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // Keeps the trailing slash, as callers append a file name directly: "/a/b.syx" gives "/a/".
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

int plainOf(Plug& plug, int32_t tag) { return int(std::lround(plug.getParameterPlain(tag))); }

} // namespace

std::vector<uint8_t> sysexExportBytes(const TuningMessageInput& in) {
    return concatenateMessages(buildMtsDumpMessages(in));
}

void readSysexExportInput(Plug& plug, SysexExportInput& out) {
    // A copy that kept meeting a publication holds a mix: asked again.
    for (int attempt = 0; attempt < 4; ++attempt)
        if (clientCopyTuning(plug.getLibraryClient(), out.hz, out.name, sizeof out.name)) break;
    // Reciprocals, so hz[k] * inv12Tet[k] is the key's ratio to equal temperament, 1.0 for an
    // unaltered key.
    for (int k = 0; k < 128; ++k) out.inv12Tet[k] = 1.0 / twelveTetHz(k);
    SysexSettings s;
    s.deviceId1 = plainOf(plug, kSysexDeviceID1);
    s.bankNum = plainOf(plug, kTuningBankNum);
    s.progNum = plainOf(plug, kTuningProgNum);
    s.realTime = plainOf(plug, kSysexRealTime) != 0;
    s.twoByteScaleOct = plainOf(plug, kScaleOctByteFormat) != 0;
    s.singleLimit = plainOf(plug, kSingleLimit);
    s.fixedChecksum = plainOf(plug, kSysexChecksum) != 0;
    s.chanLo = plainOf(plug, kChanLo);
    s.chanHi = plainOf(plug, kChanHi);
    s.waldorfModel = plainOf(plug, kWaldorfModel);
    s.sysexMode = plainOf(plug, kSysexMode);
    // The input refers to the tables and the name held in out, so out has to stay alive and in
    // place while the input is used.
    out.input = TuningMessageInput{out.hz, out.inv12Tet, out.name, s.clamped()};
}

std::string& sysexExportFolder() {
    static std::string folder;
    if (folder.empty()) folder = getDocumentsFolder();
    return folder;
}

std::string defaultSysexPath(const std::string& folder, const std::string& scaleName) {
    // The scale name may hold '/': one file name, never a sub-folder.
    const std::string name = VSTGUI::DragTempFolder::safeFileName(scaleName.empty() ? "Untitled" : scaleName);
    std::string path = folder + name + ".syx";
    if (path.size() > kMaxDefaultPathBytes) path.resize(kMaxDefaultPathBytes);
    return path;
}

void setSysexWriteHook(SysexWriteHook hook) { writeHook() = std::move(hook); }

SysexExportResult writeSysexFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return SysexExportResult::kNoBytes;
    std::string temp = folderOf(path) + ".syx-export-XXXXXX";
    // The temporary file lies in the target's folder because rename() can't cross file systems.
    // mkstemp() fills in the X's inside temp itself, so temp afterwards holds the real name for
    // the rename and the unlink. A path that is too long is reported like a failed open.
    const int fd = temp.size() <= kMaxPathBytes && path.size() <= kMaxPathBytes ? ::mkstemp(temp.data()) : -1;
    if (fd < 0) {
        Alerts::instance().add(kCaption, "Couldn't open output file");
        return SysexExportResult::kOpenFailed;
    }
    ::fchmod(fd, 0644); // mkstemp makes it private; a dump is an ordinary file
    bool ok = writeAll(fd, bytes);
    // The close comes first in the expression so that it runs even after a failed write; its own
    // result counts because some file systems report write errors only then.
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        Alerts::instance().add(kCaption, "Error writing file");
        return SysexExportResult::kWriteFailed;
    }
    return SysexExportResult::kWritten;
}

SysexExportResult exportSysex(Plug& plug, VSTGUI::CFrame* frame) {
    auto input = std::make_unique<SysexExportInput>();
    readSysexExportInput(plug, *input);
    std::string& folder = sysexExportFolder();
    const std::string initial = defaultSysexPath(folder, clientGetScaleName(plug.getLibraryClient()));
    VstFileType type = makeFileType("MIDI SysEx", "syx");
    char chosen[kMaxPathBytes + 1] = {};
    if (!askSaveFile(frame, "Choose destination filename", initial.c_str(), chosen, sizeof chosen, &type))
        return SysexExportResult::kCancelled;
    // Remembered before the write, so the next dialog starts in this folder even when the write
    // fails.
    folder = folderOf(chosen);
    return writeSysexFile(chosen, sysexExportBytes(input->input));
}

} // namespace midiclient
