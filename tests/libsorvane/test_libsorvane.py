#!/usr/bin/env python3
"""Checks libsorvane.so through ctypes, from its C contract alone.

Usage: test_libsorvane.py LIBRARY            runs every case
       test_libsorvane.py LIBRARY --role R   one role, in its own process
Each case runs its roles in fresh processes with a private segment name.
"""
import ctypes
import math
import os
import signal
import struct
import subprocess
import sys
import time
import unittest

LIB_PATH = None


class VstTimeInfo(ctypes.Structure):
    _fields_ = [(n, ctypes.c_double) for n in (
        "samplePos", "sampleRate", "nanoSeconds", "ppqPos", "tempo",
        "barStartPos", "cycleStartPos", "cycleEndPos")] + [
        (n, ctypes.c_int32) for n in (
            "timeSigNumerator", "timeSigDenominator", "smpteOffset",
            "smpteFrameRate", "samplesToNextClock", "flags")]


assert ctypes.sizeof(VstTimeInfo) == 88

D128 = ctypes.c_double * 128
U64 = ctypes.c_uint32 * 64
U4 = ctypes.c_uint32 * 4
PD = ctypes.POINTER(ctypes.c_double)
PU = ctypes.POINTER(ctypes.c_uint32)
u8, b, i32, vd = ctypes.c_uint8, ctypes.c_bool, ctypes.c_int32, None

SIGNATURES = {
    "Sorvane_RegisterMaster": (b, [ctypes.c_void_p]),
    "Sorvane_DeregisterMaster": (vd, []),
    "Sorvane_Reinitialize": (vd, []),
    "Sorvane_HasMaster": (b, []),
    "Sorvane_HasIPC": (b, []),
    "Sorvane_GetNumClients": (ctypes.c_int, []),
    "Sorvane_GetNumSvxClients": (ctypes.c_int, []),
    "Sorvane_GetNumMidiClients": (ctypes.c_int, []),
    "Sorvane_SetNoteTunings": (vd, [PD]),
    "Sorvane_SetNoteTuning": (vd, [u8, ctypes.c_double]),
    "Sorvane_GetTuningTable": (PD, []),
    "Sorvane_SetScaleName": (vd, [ctypes.c_char_p]),
    "Sorvane_SetPeriodRatio": (vd, [ctypes.c_double]),
    "Sorvane_SetMapSize": (vd, [u8]),
    "Sorvane_SetMapStartKey": (vd, [u8]),
    "Sorvane_SetRefKey": (vd, [u8]),
    "Sorvane_SetMasterBypassed": (vd, [b]),
    "Sorvane_SendDump": (vd, []),
    "Sorvane_FilterNote": (vd, [u8, u8, b]),
    "Sorvane_ClearNoteFilter": (vd, []),
    "Sorvane_SetNoteFilter": (vd, [PU]),
    "Sorvane_SetMultiChannel": (vd, [u8, b]),
    "Sorvane_SetMultiChannelNoteTunings": (vd, [u8, PD]),
    "Sorvane_SetMultiChannelNoteTuning": (vd, [u8, u8, ctypes.c_double]),
    "Sorvane_GetMultiChannelTuningTable": (PD, [u8]),
    "Sorvane_FilterNoteMultiChannel": (vd, [u8, u8, b]),
    "Sorvane_ClearNoteFilterMultiChannel": (vd, [u8]),
    "Sorvane_SetNoteFilterMultiChannel": (vd, [u8, PU]),
    "Sorvane_SupplyTimeInfo": (vd, [ctypes.c_void_p, ctypes.c_int]),
    "Sorvane_RegisterMidiClient": (vd, []),
    "Sorvane_DeregisterMidiClient": (vd, []),
    "Sorvane_ShouldFilterNote": (b, [u8, u8]),
    "Sorvane_ShouldFilterNoteMultiChannel": (b, [u8, u8]),
    "Sorvane_UseMultiChannelTuning": (b, [u8]),
    "Sorvane_GetScaleName": (ctypes.c_char_p, []),
    "Sorvane_GetPeriodRatio": (ctypes.c_double, []),
    "Sorvane_GetMapSize": (u8, []),
    "Sorvane_GetMapStartKey": (u8, []),
    "Sorvane_GetRefKey": (u8, []),
    "Sorvane_MasterIsBypassed": (b, []),
    "Sorvane_GetTimeInfo": (ctypes.POINTER(VstTimeInfo), [i32]),
    "Sorvane_GetNotifyKeyForRetuning": (i32, []),
    "Sorvane_GetNotifyKeyForDump": (i32, []),
}


class Lib:
    def __init__(self, path):
        self.dll = ctypes.CDLL(path)
        for name, (res, args) in SIGNATURES.items():
            f = getattr(self.dll, name)
            f.restype, f.argtypes = res, args
            setattr(self, name[len("Sorvane_"):], f)


def tet12(k):
    return 440.0 * 2.0 ** ((k - 69) / 12.0)


def edo19(k):
    return 440.0 * 2.0 ** ((k - 69) / 19.0)


def check(cond, what):
    if not cond:
        raise AssertionError(what)


def filter_words(pairs):
    words = U64()
    for ch, key in pairs:
        words[4 * ch + key // 32] |= 1 << (key % 32)
    return words


def time_record(**fields):
    t = VstTimeInfo()
    for k, v in fields.items():
        setattr(t, k, v)
    return t


PUBLISHED_NAME = "19-EDO Üb€r".encode()
PUBLISHED_TIME = dict(samplePos=48000.0, sampleRate=48000.0, ppqPos=12.25, tempo=97.5,
                      timeSigNumerator=7, timeSigDenominator=8, flags=(1 << 10) | (1 << 13))


def publish_19edo(lib):
    lib.SetScaleName(PUBLISHED_NAME)
    lib.SetPeriodRatio(2.0)
    lib.SetMapSize(19)
    lib.SetMapStartKey(62)
    lib.SetRefKey(69)
    lib.SetNoteFilter(filter_words([(0, 61), (3, 100)]))
    lib.SetNoteTunings(D128(*[edo19(k) for k in range(128)]))
    t = time_record(**PUBLISHED_TIME)
    lib.SupplyTimeInfo(ctypes.byref(t), 88)


def check_published(lib, table):
    check(all(table[k] == edo19(k) for k in range(128)), "19-EDO table read back")
    check(lib.GetScaleName() == PUBLISHED_NAME, "scale name read back")
    check(lib.GetPeriodRatio() == 2.0 and lib.GetMapSize() == 19, "period and map size")
    check(lib.GetMapStartKey() == 62 and lib.GetRefKey() == 69, "map start and reference key")
    for key, ch, want in [(61, 0, True), (61, 1, False), (100, 3, True), (100, 0, False),
                          (61, 16, True), (61, 255, True), (100, 19, False)]:
        check(lib.ShouldFilterNote(key, ch) == want, f"filter key {key} channel {ch}")
    t = lib.GetTimeInfo(0).contents
    for k, v in PUBLISHED_TIME.items():
        check(getattr(t, k) == v, f"time info {k}")


# Roles: each runs in its own process and exits non-zero on failure.

def role_same_process(lib):
    # Pointers fetched before any master exists.
    table = lib.GetTuningTable()
    table3 = lib.GetMultiChannelTuningTable(3)
    check(bool(table) and bool(table3), "tables exist before a master")
    check(not lib.HasMaster(), "no master at start")
    check(all(abs(table[k] - tet12(k)) < 1e-9 for k in range(128)), "12-TET before publication")
    check(lib.GetScaleName() == b"12-TET", "initial name")
    check((lib.GetPeriodRatio(), lib.GetMapSize(), lib.GetMapStartKey(), lib.GetRefKey()) == (2.0, 12, 60, 60),
          "initial period and mapping")
    check(not lib.MasterIsBypassed(), "not bypassed at start")
    t = lib.GetTimeInfo(0).contents
    check((t.tempo, t.timeSigNumerator, t.timeSigDenominator) == (120.0, 4, 4), "initial tempo and metre")
    check((t.samplePos, t.sampleRate, t.ppqPos, t.flags) == (0.0, 0.0, 0.0, 0), "initial time fields zero")

    def changes(action, retune, dump=False):
        r0, d0 = lib.GetNotifyKeyForRetuning(), lib.GetNotifyKeyForDump()
        action()
        check((lib.GetNotifyKeyForRetuning() != r0) == retune, f"retune key on {action.__name__}")
        check((lib.GetNotifyKeyForDump() != d0) == dump, f"dump key on {action.__name__}")

    def register():
        lib.RegisterMaster(None)
    changes(register, True)
    check(lib.HasMaster(), "master registered")
    changes(lambda: publish_19edo(lib), True)
    check(ctypes.addressof(lib.GetTuningTable().contents) == ctypes.addressof(table.contents),
          "table address unchanged")
    check_published(lib, table)

    def single_note():
        lib.SetNoteTuning(60, 300.0)
    changes(single_note, True)
    check(table[60] == 300.0, "single key published")

    def send_dump():
        lib.SendDump()
    changes(send_dump, False, dump=True)

    def bypass_on():
        lib.SetMasterBypassed(True)
    changes(bypass_on, True)
    check(lib.MasterIsBypassed(), "bypassed")
    check(not lib.ShouldFilterNote(61, 0), "no filtering while bypassed")
    lib.SetMasterBypassed(False)
    check(lib.ShouldFilterNote(61, 0), "filter back after bypass")

    lib.FilterNote(5, 2, True)
    check(lib.ShouldFilterNote(5, 2) and not lib.ShouldFilterNote(5, 1), "single note filter set")
    lib.FilterNote(5, 2, False)
    check(not lib.ShouldFilterNote(5, 2), "single note filter cleared")
    lib.ClearNoteFilter()
    check(not lib.ShouldFilterNote(61, 0), "filter cleared")

    def multi_on():
        lib.SetMultiChannel(3, True)

    def multi_table():
        lib.SetMultiChannelNoteTunings(3, D128(*[edo19(k) * 1.5 for k in range(128)]))

    def multi_key():
        lib.SetMultiChannelNoteTuning(3, 10, 123.0)
    for action in (multi_on, multi_table, multi_key):
        changes(action, True)
    check(lib.UseMultiChannelTuning(3) and not lib.UseMultiChannelTuning(4), "multi-channel switch")
    check(table3[69] == 660.0 and table3[10] == 123.0, "channel table through early pointer")
    check(table[69] == 440.0, "main table untouched by channel table")
    quarter = U4()
    quarter[1] = 1 << 8  # key 40
    lib.SetNoteFilterMultiChannel(3, quarter)
    check(lib.ShouldFilterNoteMultiChannel(40, 3) and not lib.ShouldFilterNoteMultiChannel(40, 4),
          "multi-channel filter")
    lib.FilterNoteMultiChannel(41, 3, True)
    check(lib.ShouldFilterNoteMultiChannel(41, 3), "multi-channel single filter")
    lib.ClearNoteFilterMultiChannel(3)
    check(not lib.ShouldFilterNoteMultiChannel(40, 3), "multi-channel filter cleared")

    # A short time record replaces only its first bytes.
    lib.SupplyTimeInfo(ctypes.byref(time_record(samplePos=1.0, sampleRate=44100.0, tempo=60.0)), 40)
    t = lib.GetTimeInfo(0).contents
    check((t.samplePos, t.sampleRate, t.tempo, t.timeSigNumerator) == (1.0, 44100.0, 60.0, 7),
          "short time record")

    # The library copies: the caller's buffers may change afterwards.
    name = ctypes.create_string_buffer(b"Mine", 16)
    lib.SetScaleName(name)
    name.value = b"Changed"
    check(lib.GetScaleName() == b"Mine", "name copied")
    long_name = "é" * 300
    lib.SetScaleName(long_name.encode())
    got = lib.GetScaleName()
    check(0 < len(got) <= 255 and long_name.encode().startswith(got), "long name truncated")
    got.decode("utf-8")  # whole characters only
    # The cut at 255 bytes drops a 3- or 4-byte character across it whole and
    # keeps one that ends at it.
    for text, kept in [("a" * 253 + "€b", "a" * 253), ("a" * 252 + "😀b", "a" * 252),
                       ("a" * 252 + "€bbb", "a" * 252 + "€"), ("a" * 251 + "😀bb", "a" * 251 + "😀")]:
        lib.SetScaleName(text.encode())
        check(lib.GetScaleName() == kept.encode(), f"name cut at 255 bytes before {len(kept.encode())}")
    lib.SetScaleName(b"x" * 1000)
    check(set(lib.GetScaleName()) == {ord("x")}, "long ASCII name terminated")

    # Arguments out of range or missing change nothing.
    lib.SetScaleName(b"Kept")
    key = lib.GetNotifyKeyForRetuning()
    before = [table[k] for k in range(128)]
    lib.SetScaleName(None)
    lib.SetNoteTunings(None)
    lib.SetNoteFilter(None)
    lib.SetNoteTuning(128, 1.0)
    lib.SetMultiChannel(16, True)
    lib.SetMultiChannelNoteTunings(16, D128(*[1.0] * 128))
    lib.SetMultiChannelNoteTuning(200, 1, 1.0)
    lib.FilterNote(5, 16, True)
    lib.FilterNote(200, 0, True)
    lib.FilterNoteMultiChannel(5, 16, True)
    lib.SupplyTimeInfo(None, 88)
    lib.SupplyTimeInfo(ctypes.byref(time_record(tempo=1.0)), -4)
    check(lib.GetScaleName() == b"Kept" and [table[k] for k in range(128)] == before, "nothing changed")
    check(lib.GetNotifyKeyForRetuning() == key, "no retuning announced")
    check(lib.GetTimeInfo(0).contents.tempo == 60.0, "time record kept")
    check(not lib.UseMultiChannelTuning(16) and not lib.GetMultiChannelTuningTable(16), "no channel 16")
    check(not any(lib.ShouldFilterNote(5, c) for c in range(16)) and not lib.ShouldFilterNote(200, 0),
          "no filter set by bad arguments")

    check(lib.GetNumSvxClients() == 0, "no svx clients")
    for _ in range(2):
        lib.RegisterMidiClient()
    check(lib.GetNumMidiClients() == 2 and lib.GetNumClients() == 2, "two clients")
    for _ in range(3):
        lib.DeregisterMidiClient()
    check(lib.GetNumMidiClients() == 0, "client count never below zero")

    def deregister():
        lib.DeregisterMaster()
    changes(deregister, True)
    check(not lib.HasMaster(), "master gone")
    lib.RegisterMaster(None)

    def reinitialize():
        lib.Reinitialize()
    changes(reinitialize, True)
    check(not lib.HasMaster(), "reinitialize forgets the master")
    check(ctypes.addressof(lib.GetTuningTable().contents) == ctypes.addressof(table.contents),
          "reinitialize keeps the table address")
    check(lib.HasIPC(), "state shared through the segment")


def role_master(lib):
    check(lib.HasIPC(), "master shares its state")
    check(not lib.HasMaster(), "no master before this one")
    lib.RegisterMaster(None)
    publish_19edo(lib)
    lib.SendDump()
    print("ready", flush=True)
    sys.stdin.readline()  # killed while waiting


def role_client(lib):
    check(lib.HasIPC(), "client shares the state")
    check(lib.HasMaster(), "client sees the other process's master")
    table = lib.GetTuningTable()
    check_published(lib, table)
    check(lib.GetNotifyKeyForDump() != 0, "dump key changed by the other process")
    # Not the master: deregistering must not remove the other process's master.
    lib.DeregisterMaster()
    check(lib.HasMaster(), "a non-master process cannot deregister the master")


def role_new_master(lib):
    deadline = time.monotonic() + 5.0
    while lib.HasMaster() and time.monotonic() < deadline:
        time.sleep(0.01)
    check(not lib.HasMaster(), "killed master is seen as gone")
    lib.RegisterMaster(None)
    check(lib.HasMaster(), "new master registered")
    lib.SetNoteTuning(69, 432.0)
    check(lib.GetTuningTable()[69] == 432.0, "new master publishes")


def role_no_ipc(lib):
    check(not lib.HasIPC(), "no segment: state kept in the process")
    table = lib.GetTuningTable()
    lib.RegisterMaster(None)
    publish_19edo(lib)
    check(lib.HasMaster(), "master in-process")
    check_published(lib, table)


def role_load(lib):
    check(lib.HasIPC(), "the segment is shared")


def role_register(lib):
    """Prints whether a master was seen after loading and whether this process won the role."""
    seen = lib.HasMaster()
    won = lib.RegisterMaster(None)
    print(f"seen={int(seen)} won={int(won)}", flush=True)


def role_count(lib):
    """Prints the MIDI clients counted right after loading."""
    print(f"clients={lib.GetNumMidiClients()}", flush=True)


ROLES = {f.__name__[len("role_"):]: f for f in
         (role_same_process, role_master, role_client, role_new_master, role_no_ipc, role_load, role_register,
          role_count)}


# Cases.

def start_tag(pid):
    """The low 32 bits of a process's start time, as the library records it."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[19]) & 0xFFFFFFFF  # field 22 of the whole line


CLAIM = 16  # offset of the master's claim: pid, then start tag (little-endian words)
CLIENT_COUNT = 24  # the MIDI client count (32-bit)
CLIENT_SLOTS = 19456  # 128 words behind the layout: pid (22 bits), clients (10 bits), start tag (32 bits)


def client_slot(pid, clients, tag):
    return struct.pack("<Q", tag << 32 | clients << 22 | pid)


def shm_unlink(name):
    try:
        os.unlink("/dev/shm/" + name.lstrip("/"))
    except FileNotFoundError:
        pass


class LibSorvaneTest(unittest.TestCase):
    def setUp(self):
        self.shm = f"/sorvane-test-py-{os.getpid()}-{self._testMethodName}"
        shm_unlink(self.shm)
        self.addCleanup(shm_unlink, self.shm)

    def spawn(self, role, shm=None, **kw):
        env = dict(os.environ, SORVANE_SHM_NAME=shm if shm is not None else self.shm)
        return subprocess.Popen([sys.executable, __file__, LIB_PATH, "--role", role], env=env,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True, **kw)

    def run_role(self, role, shm=None):
        p = self.spawn(role, shm)
        out, _ = p.communicate(timeout=60)
        self.assertEqual(p.returncode, 0, f"role {role} failed:\n{out}")

    def test_same_process_master_and_client(self):
        self.run_role("same_process")

    def test_two_processes_and_a_killed_master(self):
        master = self.spawn("master")
        try:
            line = master.stdout.readline()
            if line.strip() != "ready":
                master.kill()
                self.fail(f"master failed: {line}{master.stdout.read()}")
            self.run_role("client")
            master.send_signal(signal.SIGKILL)
            master.wait(timeout=10)
        finally:
            if master.poll() is None:
                master.kill()
                master.wait()
            master.stdin.close()
            master.stdout.close()
        self.run_role("new_master")

    def test_master_claim_keeps_the_start_time(self):
        master = self.spawn("master")
        try:
            self.assertEqual(master.stdout.readline().strip(), "ready")
            with open("/dev/shm/" + self.shm.lstrip("/"), "rb") as f:
                f.seek(CLAIM)
                pid, tag = struct.unpack("<II", f.read(8))
            self.assertEqual(pid, master.pid)
            self.assertEqual(tag, start_tag(master.pid))
        finally:
            master.kill()
            master.wait()
            master.stdin.close()
            master.stdout.close()

    def test_reused_pid_counts_as_gone(self):
        # A live process stands for one that reused a dead master's pid.
        live = subprocess.Popen(["sleep", "60"])
        self.addCleanup(live.wait)
        self.addCleanup(live.kill)
        real = start_tag(live.pid)
        cases = [
            ("start time differs: the claimer is gone", (real + 1) & 0xFFFFFFFF, "seen=0 won=1"),
            ("same start time: the master is alive", real, "seen=1 won=0"),
            ("start time unknown: the pid decides", 0, "seen=1 won=0"),
        ]
        for what, tag, expected in cases:
            with self.subTest(what):
                self.run_role("load")  # makes the segment
                with open("/dev/shm/" + self.shm.lstrip("/"), "r+b") as f:
                    f.seek(CLAIM)
                    f.write(live.pid.to_bytes(4, "little") + tag.to_bytes(4, "little"))
                p = self.spawn("register")
                out, _ = p.communicate(timeout=60)
                self.assertEqual(p.returncode, 0, out)
                self.assertEqual(out.strip().splitlines()[-1], expected)
                shm_unlink(self.shm)

    def test_clients_of_gone_processes_are_not_counted(self):
        # Three clients counted: two of the process in slot 5, one of a build
        # that keeps no slots (it cannot be told from a ghost, so it stays).
        live = subprocess.Popen(["sleep", "60"])
        self.addCleanup(live.wait)
        self.addCleanup(live.kill)
        ended = subprocess.Popen(["true"])
        ended.wait()
        real = start_tag(live.pid)
        cases = [
            ("the process has ended", ended.pid, 1, 1),
            ("start time differs: the pid was reused", live.pid, (real + 1) & 0xFFFFFFFF, 1),
            ("same start time: the process is alive", live.pid, real, 3),
            ("start time unknown: the pid decides", live.pid, 0, 3),
        ]
        path = "/dev/shm/" + self.shm.lstrip("/")
        for what, pid, tag, expected in cases:
            with self.subTest(what):
                self.run_role("load")  # makes the segment
                slot = client_slot(pid, 2, tag)
                with open(path, "r+b") as f:
                    f.seek(CLIENT_COUNT)
                    f.write(struct.pack("<i", 3))
                    f.seek(CLIENT_SLOTS + 8 * 5)
                    f.write(slot)
                p = self.spawn("count")
                out, _ = p.communicate(timeout=60)
                self.assertEqual(p.returncode, 0, out)
                self.assertEqual(out.strip().splitlines()[-1], f"clients={expected}")
                with open(path, "rb") as f:
                    f.seek(CLIENT_SLOTS + 8 * 5)
                    self.assertEqual(f.read(8), slot if expected == 3 else bytes(8), "the slot is freed")
                shm_unlink(self.shm)

    def test_unusable_segment_falls_back_to_process_state(self):
        self.run_role("no_ipc", shm="/bad/name")
        # A segment of another layout (wrong size) is not used either.
        with open("/dev/shm/" + self.shm.lstrip("/"), "wb") as f:
            f.write(b"\0" * 100)
        self.run_role("no_ipc")


def main():
    global LIB_PATH
    LIB_PATH = os.path.abspath(sys.argv[1])
    if len(sys.argv) > 3 and sys.argv[2] == "--role":
        try:
            ROLES[sys.argv[3]](Lib(LIB_PATH))
        except AssertionError as e:
            print(f"FAILED: {e}", flush=True)
            sys.exit(1)
        return
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)


if __name__ == "__main__":
    main()
