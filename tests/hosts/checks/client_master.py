#!/usr/bin/env python3
"""A tuning master in its own process through the library's C entry points:
publishes an equal division of the octave from key 60 and holds the master
role until stdin closes or it is killed. Prints "publishing" once it has.
Usage: client_master.py LIBRARY_FILE STEPS"""
import ctypes
import sys
import time

lib = ctypes.CDLL(sys.argv[1])
steps = int(sys.argv[2])
lib.Sorvane_RegisterMaster.restype = ctypes.c_bool
lib.Sorvane_RegisterMaster.argtypes = [ctypes.c_void_p]
if not lib.Sorvane_RegisterMaster(None):
    print("not master", flush=True)
    sys.exit(1)
table = (ctypes.c_double * 128)(*[261.6255653 * 2 ** ((k - 60) / steps) for k in range(128)])
lib.Sorvane_SetNoteTunings(table)
lib.Sorvane_SetMapSize(ctypes.c_uint8(steps))
lib.Sorvane_SetMapStartKey(ctypes.c_uint8(60))
lib.Sorvane_SetPeriodRatio.argtypes = [ctypes.c_double]
lib.Sorvane_SetPeriodRatio(2.0)
lib.Sorvane_SetMasterBypassed(ctypes.c_bool(False))
print("publishing", flush=True)
try:
    while True:
        time.sleep(0.2)
except KeyboardInterrupt:
    pass
finally:
    lib.Sorvane_DeregisterMaster()
