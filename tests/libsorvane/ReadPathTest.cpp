// The MIDI client's read path (per note and per audio block) asks the system
// nothing: it runs under strict seccomp, where any system call but read, write,
// exit and sigreturn kills the process, with the master in another process.
#include "midi-client/engine/LibraryClient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/libsorvane/support/SorvaneTestSupport.h"

using namespace midiclient;

namespace {

// Nineteen equal steps to the octave, with key 69 at 440 Hz: key 70 gives about 456.35 Hz and key
// 88 gives 880 Hz.
double edo19(int k) {
    return 440.0 * std::exp2((k - 69) / 19.0);
}

// What the reader child found, sent to the parent as raw bytes through a pipe. It has to stay free
// of pointers and owning members, since only the bytes of the struct itself cross over.
struct Seen {
    char skipped = 0;
    char hasMaster = 0;
    char filtered = 0;
    char notFiltered = 0;
    double hz70 = 0;
    double channelHz70 = 0;
    char name[32] = {};
    uint8_t mapSize = 0;
    int32_t dumpKey = 0;
    int32_t retuneKey = 0;
};

// Makes one write call and does not retry. The messages here are far smaller than a pipe's buffer,
// and a short result shows up in the parent's size check.
void writeAll(int fd, const void* p, size_t n) {
    [[maybe_unused]] ssize_t w = write(fd, p, n);
}

TEST(ClientReadPath, MakesNoSystemCallWithTheMasterInAnotherProcess) {
    usePrivateSegment("readpath");
    RawLibrary raw(SORVANE_LIBRARY_FILE);
    ASSERT_TRUE(raw.ok());
    LibraryBinding binding;
    binding.loadFile(SORVANE_LIBRARY_FILE);
    ASSERT_TRUE(SORVANE_RAW(raw, Sorvane_HasIPC)());
    SORVANE_RAW(raw, Sorvane_Reinitialize)();

    int ready[2], result[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(result), 0);
    pid_t master = fork();
    ASSERT_GE(master, 0);
    if (master == 0) {
        double hz[128];
        for (int k = 0; k < 128; ++k) hz[k] = edo19(k);
        SORVANE_RAW(raw, Sorvane_RegisterMaster)(nullptr);
        SORVANE_RAW(raw, Sorvane_SetScaleName)("19-EDO");
        SORVANE_RAW(raw, Sorvane_SetMapSize)(19);
        SORVANE_RAW(raw, Sorvane_SetNoteTunings)(hz);
        // Channel 3 gets a table of its own, a factor of 1.5 above the common one, so a read that
        // ignored the channel would return 456.35 Hz for key 70 instead of about 684.5 Hz.
        for (int k = 0; k < 128; ++k) hz[k] *= 1.5;
        SORVANE_RAW(raw, Sorvane_SetMultiChannelNoteTunings)(3, hz);
        SORVANE_RAW(raw, Sorvane_SetMultiChannel)(3, true);
        SORVANE_RAW(raw, Sorvane_FilterNote)(61, 0, true);
        SORVANE_RAW(raw, Sorvane_SendDump)();
        // Sent only once everything is published: the parent blocks on this byte before it forks
        // the reader.
        writeAll(ready[1], "r", 1);
        pause();
        _exit(0);
    }
    char r = 0;
    ASSERT_EQ(read(ready[0], &r, 1), 1);

    // Registered before the fork: registration may ask the system, and the reader
    // child must be single-threaded for its thread's exit to end it.
    LibraryClient* c = makeLibraryClient(binding);
    pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        Seen seen;
        if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_STRICT) != 0) {
            seen.skipped = 1;
            writeAll(result[1], &seen, sizeof seen);
            _exit(0);
        }
        // Long enough for any time-based check in the read path to come due.
        for (int i = 0; i < 400000; ++i) {
            // The low seven bits give the key and the next four the channel, so every pair recurs
            // each 2048 passes: i = 70 is key 70 on channel 0, i = 454 is key 70 on channel 3.
            uint8_t key = uint8_t(i & 127), ch = uint8_t((i >> 7) & 15);
            bool drop = clientShouldFilterNote(c, key, ch);
            double hz = clientNoteToFrequency(c, key, ch);
            double semis = clientRetuningInSemitones(c, key, ch);
            if (key == 61 && ch == 0) seen.filtered = drop;
            if (key == 62 && ch == 0) seen.notFiltered = !drop;
            if (key == 70 && ch == 0) seen.hz70 = hz;
            if (key == 70 && ch == 3) seen.channelHz70 = hz;
            seen.dumpKey = clientGetNotifyKeyForDump(c);
            seen.retuneKey = clientGetNotifyKeyForRetuning(c);
            seen.hasMaster = clientHasMaster(c) && !clientMasterIsBypassed(c) && std::isfinite(semis);
            seen.mapSize = clientGetMapSize(c);
            if (clientGetPeriodRatio(c) != 2.0 || clientGetMapStartKey(c) > 127) seen.hasMaster = 0;
            if (clientGetTimeInfo(c, 0)->tempo != 120.0) seen.hasMaster = 0;
            // Copies at most 31 bytes; the last one stays zero from the initialiser, so the name
            // is always terminated.
            std::strncpy(seen.name, clientGetScaleName(c), sizeof seen.name - 1);
        }
        writeAll(result[1], &seen, sizeof seen);
        syscall(SYS_exit, 0);  // exit_group is not allowed in strict mode
    }
    // The parent's own write ends must go, or the read of the result could never see end of file
    // after a reader that died without writing.
    close(ready[1]);
    close(result[1]);
    int status = 0;
    waitpid(reader, &status, 0);
    freeLibraryClient(c);
    // The master inherited the result pipe's write end as well, so it is killed and reaped before
    // that read.
    kill(master, SIGKILL);
    waitpid(master, nullptr, 0);
    Seen seen;
    const bool gotResult = read(result[0], &seen, sizeof seen) == static_cast<ssize_t>(sizeof seen);
    close(ready[0]);
    close(result[0]);

    if (gotResult && seen.skipped) GTEST_SKIP() << "seccomp strict mode is not available here";
    // Strict seccomp ends the process with SIGKILL on a forbidden call, which tells that case from
    // any other failure caught by the next check.
    ASSERT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "a read made a system call";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(gotResult);
    EXPECT_TRUE(seen.hasMaster);
    EXPECT_TRUE(seen.filtered);
    EXPECT_TRUE(seen.notFiltered);
    EXPECT_DOUBLE_EQ(seen.hz70, edo19(70));
    EXPECT_DOUBLE_EQ(seen.channelHz70, edo19(70) * 1.5);
    EXPECT_STREQ(seen.name, "19-EDO");
    EXPECT_EQ(seen.mapSize, 19);
    EXPECT_NE(seen.dumpKey, 0);
    EXPECT_NE(seen.retuneKey, 0);
}

}  // namespace
