#!/usr/bin/env python3
"""libsorvane.so facing a full, damaged or hostile shared-memory segment.

Usage: test_segment_faults.py LIBRARY            runs every case
       test_segment_faults.py LIBRARY --role R   one role, in its own process
Every unusable segment must leave the loading process alive, with exactly the
record a fresh segment holds, Sorvane_HasIPC false, and one notice on stderr.
"""
import ctypes
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_libsorvane import Lib, D128, edo19, tet12  # noqa: E402

LIB_PATH = None
NOTICE = "Sorvane: tuning is not shared with other processes: "
HEADER = 64  # the header's cache line: init word, magic, version, layout size, master pid...


def record(lib):
    """Everything a client can read, as plain values."""
    t = lib.GetTimeInfo(0).contents
    return {
        "ipc": lib.HasIPC(),
        "master": lib.HasMaster(),
        "name": lib.GetScaleName().decode("latin-1"),
        "mapping": [lib.GetPeriodRatio(), lib.GetMapSize(), lib.GetMapStartKey(), lib.GetRefKey()],
        "bypassed": lib.MasterIsBypassed(),
        "tuning": list(lib.GetTuningTable()[:128]),
        "channels": [list(lib.GetMultiChannelTuningTable(c)[:128]) for c in range(16)],
        "use_channel": [lib.UseMultiChannelTuning(c) for c in range(16)],
        "filtered": [(k, c) for c in range(16) for k in range(128)
                     if lib.ShouldFilterNote(k, c) or lib.ShouldFilterNoteMultiChannel(k, c)],
        "time": {n: getattr(t, n) for n, _ in type(t)._fields_},
        "keys": [lib.GetNotifyKeyForRetuning(), lib.GetNotifyKeyForDump()],
        "clients": [lib.GetNumMidiClients(), lib.GetNumSvxClients()],
    }


def emit(rec):
    print("RECORD " + json.dumps(rec), flush=True)


# Roles: each runs in its own process.

def role_record(lib):
    emit(record(lib))


def role_master(lib):
    lib.RegisterMaster(None)
    lib.SetScaleName(b"19-EDO")
    lib.SetNoteTunings(D128(*[edo19(k) for k in range(128)]))
    print("ready", flush=True)
    sys.stdin.readline()


def role_cut_after_attach(lib):
    if not lib.HasIPC():
        raise AssertionError("segment not shared at start")
    lib.RegisterMidiClient()
    table = ctypes.addressof(lib.GetTuningTable().contents)
    print("ready", flush=True)
    sys.stdin.readline()  # the segment is cut meanwhile; nothing is read until the watcher has seen it
    time.sleep(0.6)
    rec = record(lib)
    rec["same_table"] = ctypes.addressof(lib.GetTuningTable().contents) == table
    emit(rec)


def prepare_full_tmpfs():
    """Inside a private /dev/shm of 64 KiB: an optional sparse segment, then fill it."""
    size = int(os.environ.get("FAULT_SPARSE_SEGMENT", "0"))
    if size:
        with open("/dev/shm/full", "wb") as f:
            os.fchmod(f.fileno(), 0o600)
            f.truncate(size)
    fd = os.open("/dev/shm/filler", os.O_WRONLY | os.O_CREAT, 0o600)
    try:
        while os.write(fd, b"\xff" * 1024) > 0:
            pass
    except OSError:
        pass
    finally:
        os.close(fd)


ROLES = {"record": role_record, "master": role_master, "cut_after_attach": role_cut_after_attach}
PREPARE = {"full_tmpfs": prepare_full_tmpfs}


# Cases.

def shm_path(name):
    return "/dev/shm/" + name.lstrip("/")


def remove(path):
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass


def write_segment(path, data, mode=0o600):
    remove(path)
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, mode)
    try:
        os.fchmod(fd, mode)
        os.write(fd, data)
    finally:
        os.close(fd)


def word(data, offset, value):
    data = bytearray(data)
    data[offset:offset + 4] = value.to_bytes(4, "little")
    return bytes(data)


def unshare_usable():
    try:
        return subprocess.run(["unshare", "-rm", "sh", "-c", "mount -t tmpfs -o size=64k none /dev/shm"],
                              capture_output=True, timeout=20).returncode == 0
    except (OSError, subprocess.SubprocessError):
        return False


class SegmentFaultTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The reference: what a fresh, usable segment holds, and its bytes.
        cls.name = f"/sorvane-test-faults-{os.getpid()}"
        remove(shm_path(cls.name))
        out, err, rc = cls.run_role_raw("record", {"SORVANE_SHM_NAME": cls.name})
        assert rc == 0, err
        cls.reference = cls.parse(out)
        with open(shm_path(cls.name), "rb") as f:
            cls.fresh_bytes = f.read()
        remove(shm_path(cls.name))

    def setUp(self):
        self.shm = f"{self.name}-{self._testMethodName}"
        remove(shm_path(self.shm))
        self.addCleanup(remove, shm_path(self.shm))

    @staticmethod
    def parse(out):
        lines = [line for line in out.splitlines() if line.startswith("RECORD ")]
        assert len(lines) == 1, out
        return json.loads(lines[0][len("RECORD "):])

    @staticmethod
    def command(role, wrap=()):
        return list(wrap) + [sys.executable, os.path.abspath(__file__), LIB_PATH, "--role", role]

    @classmethod
    def run_role_raw(cls, role, env_changes, wrap=(), timeout=60):
        env = dict(os.environ)
        env.pop("SORVANE_SHM_NAME", None)
        env.pop("XDG_RUNTIME_DIR", None)
        env.update(env_changes)
        p = subprocess.run(cls.command(role, wrap), env=env, capture_output=True, text=True, timeout=timeout)
        return p.stdout, p.stderr, p.returncode

    def spawn(self, role, env_changes):
        env = dict(os.environ, SORVANE_SHM_NAME=self.shm)
        env.update(env_changes)
        return subprocess.Popen(self.command(role), env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)

    def test_fresh_segment_holds_the_default_record(self):
        ref = self.reference
        self.assertTrue(ref["ipc"])
        self.assertFalse(ref["master"])
        self.assertEqual(ref["name"], "12-TET")
        self.assertEqual(ref["mapping"], [2.0, 12, 60, 60])
        for table in [ref["tuning"]] + ref["channels"]:
            self.assertTrue(all(abs(table[k] - tet12(k)) < 1e-9 for k in range(128)))
        self.assertEqual(ref["filtered"], [])
        self.assertEqual((ref["time"]["tempo"], ref["time"]["timeSigNumerator"], ref["time"]["timeSigDenominator"]),
                         (120.0, 4, 4))
        self.assertEqual(len(self.fresh_bytes) % 4096, 0)

    def expect_default_record(self, out, err, rc, cause):
        self.assertEqual(rc, 0, f"the loading process died (status {rc}):\n{err}")
        got = self.parse(out)
        self.assertFalse(got.pop("ipc"), "HasIPC must answer false")
        want = dict(self.reference)
        want.pop("ipc")
        for key in want:
            self.assertEqual(got[key], want[key], f"default record differs in {key}")
        notices = [line for line in err.splitlines() if line.startswith(NOTICE)]
        self.assertEqual(len(notices), 1, err)
        self.assertIn(cause, notices[0])

    def test_unusable_segments_give_the_default_record(self):
        fresh = self.fresh_bytes
        version = int.from_bytes(fresh[8:12], "little")
        rows = [
            # (what, shm name, segment bytes or None, file mode, cause in the notice)
            ("bad name: folder", "/bad/name", None, 0, "name is not usable"),
            ("bad name: empty", "", None, 0, "name is not usable"),
            ("bad name: slash only", "/", None, 0, "name is not usable"),
            ("bad name: too long", "/" + "n" * 240, None, 0, "name is not usable"),
            ("wrong size: short", self.shm, fresh[:4096], 0o600, "another size"),
            ("wrong size: long", self.shm, fresh + bytes(4096), 0o600, "another size"),
            ("bad magic", self.shm, word(fresh, 4, 0xDEADBEEF), 0o600, "holds something else"),
            ("older version", self.shm, word(fresh, 8, version - 1), 0o600, "another version"),
            ("newer version", self.shm, word(fresh, 8, version + 1), 0o600, "another version"),
            ("layout size", self.shm, word(fresh, 12, 77), 0o600, "another version"),
            ("damaged init word", self.shm, word(fresh, 0, 7), 0o600, "header is damaged"),
            ("open to other users", self.shm, fresh, 0o644, "open to other users"),
        ]
        for what, name, data, mode, cause in rows:
            with self.subTest(what):
                if data is not None:
                    write_segment(shm_path(name), data, mode)
                self.expect_default_record(*self.run_role_raw("record", {"SORVANE_SHM_NAME": name}), cause)
                if data is not None:
                    with open(shm_path(name), "rb") as f:
                        self.assertEqual(f.read(), data, "another process's segment is left as it was")

    def test_segment_of_another_user_is_not_used(self):
        if os.geteuid() != 0:
            self.skipTest("giving a file another owner needs root")
        path = shm_path(self.shm)
        write_segment(path, self.fresh_bytes)
        os.chown(path, 4321, 4321)
        self.expect_default_record(*self.run_role_raw("record", {"SORVANE_SHM_NAME": self.shm}),
                                   "belongs to another user")

    def test_full_tmpfs_does_not_kill_the_loading_process(self):
        if not shutil.which("unshare") or not unshare_usable():
            self.skipTest("no user and mount namespace here (unshare -rm) to mount a small tmpfs")
        wrap = ["unshare", "-rm", "sh", "-c", 'mount -t tmpfs -o size=64k none /dev/shm && exec "$@"', "sh"]
        for what, sparse in [("new segment", 0), ("existing sparse segment", len(self.fresh_bytes))]:
            with self.subTest(what):
                env = {"SORVANE_SHM_NAME": "/full", "FAULT_PREPARE": "full_tmpfs",
                       "FAULT_SPARSE_SEGMENT": str(sparse)}
                self.expect_default_record(*self.run_role_raw("record", env, wrap=wrap), "no room for the segment")

    def test_segment_cut_while_a_reader_waits_for_it(self):
        # A segment whose maker never finished: the reader waits, and the file is cut meanwhile.
        path = shm_path(self.shm)
        write_segment(path, word(bytes(len(self.fresh_bytes)), 0, 1))
        p = self.spawn("record", {})
        deadline = time.monotonic() + 10
        mapped = False
        while not mapped and time.monotonic() < deadline and p.poll() is None:
            try:
                with open(f"/proc/{p.pid}/maps") as f:
                    mapped = path in f.read()
            except OSError:
                pass
            time.sleep(0.002)
        os.truncate(path, 0)
        out, err = p.communicate(timeout=30)
        self.assertTrue(mapped, "the reader never mapped the segment")
        self.expect_default_record(out, err, p.returncode, "cut short")

    def test_stuck_initialisation_is_taken_over(self):
        write_segment(shm_path(self.shm), word(bytes(len(self.fresh_bytes)), 0, 1))
        out, err, rc = self.run_role_raw("record", {"SORVANE_SHM_NAME": self.shm}, timeout=30)
        self.assertEqual(rc, 0, err)
        self.assertEqual(self.parse(out), self.reference)

    def test_segment_cut_after_attaching(self):
        p = self.spawn("cut_after_attach", {})
        try:
            self.assertEqual(p.stdout.readline().strip(), "ready")
            os.truncate(shm_path(self.shm), 0)
            p.stdin.write("go\n")
            p.stdin.flush()
            out, err = p.communicate(timeout=30)
        finally:
            if p.poll() is None:
                p.kill()
                p.communicate()
        self.assertEqual(p.returncode, 0, f"reader died (status {p.returncode}):\n{err}")
        got = self.parse(out)
        self.assertTrue(got.pop("same_table"), "table pointers fetched before stay valid")
        self.assertEqual(got.pop("clients"), [1, 0], "this process's client registration carries over")
        self.assertFalse(got.pop("ipc"))
        want = {k: v for k, v in self.reference.items() if k not in ("ipc", "clients", "keys")}
        self.assertEqual({k: got[k] for k in want}, want)
        self.assertIn("cut short or overwritten", err)

    def test_scribbled_segment_never_makes_a_reader_overread(self):
        # Header intact, everything after it overwritten: no name has its NUL any more.
        data = self.fresh_bytes[:HEADER] + b"A" * (len(self.fresh_bytes) - HEADER)
        write_segment(shm_path(self.shm), data)
        out, err, rc = self.run_role_raw("record", {"SORVANE_SHM_NAME": self.shm})
        self.assertEqual(rc, 0, err)
        got = self.parse(out)
        self.assertTrue(got["ipc"])
        self.assertEqual(got["name"], "A" * 255)

    def test_default_segment_lives_in_the_private_runtime_folder(self):
        with tempfile.TemporaryDirectory() as runtime:
            os.chmod(runtime, 0o700)
            env = {"XDG_RUNTIME_DIR": runtime}
            master = subprocess.Popen(self.command("master"), env=dict(
                {k: v for k, v in os.environ.items() if k != "SORVANE_SHM_NAME"}, **env),
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                self.assertEqual(master.stdout.readline().strip(), "ready")
                out, err, rc = self.run_role_raw("record", env)
            finally:
                master.stdin.close()
                master.wait(timeout=30)
                master.stdout.close()
                master.stderr.close()
            self.assertEqual(rc, 0, err)
            got = self.parse(out)
            self.assertTrue(got["ipc"] and got["master"], "both processes share the runtime folder's segment")
            self.assertEqual(got["name"], "19-EDO")
            files = os.listdir(runtime)
            self.assertEqual(len(files), 1, files)
            st = os.stat(os.path.join(runtime, files[0]))
            self.assertEqual(stat.S_IMODE(st.st_mode), 0o600)
            self.assertEqual(st.st_uid, os.geteuid())


def main():
    global LIB_PATH
    LIB_PATH = os.path.abspath(sys.argv[1])
    if len(sys.argv) > 3 and sys.argv[2] == "--role":
        prepare = os.environ.get("FAULT_PREPARE")
        if prepare:
            PREPARE[prepare]()
        try:
            ROLES[sys.argv[3]](Lib(LIB_PATH))
        except AssertionError as e:
            print(f"FAILED: {e}", flush=True)
            sys.exit(1)
        return
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)


if __name__ == "__main__":
    main()
