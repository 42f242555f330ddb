# SPDX-License-Identifier: MIT
"""The C library's structures as ctypes sees them (include/skarvelo.h), for the tests that
call the library from Python."""

import ctypes


class Error(ctypes.Structure):
    _fields_ = [("status", ctypes.c_int), ("step", ctypes.c_int), ("errno_code", ctypes.c_int),
                ("system_code", ctypes.c_uint32), ("system_message", ctypes.c_char * 256),
                ("message", ctypes.c_char * 1024),
                ("received", ctypes.c_size_t), ("expected", ctypes.c_size_t)]


class Spot(ctypes.Structure):
    _fields_ = [("brightness", ctypes.c_uint8), ("threshold", ctypes.c_uint8), ("y", ctypes.c_uint8),
                ("x", ctypes.c_uint8)]


class Holder(ctypes.Structure):
    _fields_ = [("pid", ctypes.c_int64), ("program", ctypes.c_char * 256), ("lock_file", ctypes.c_char * 1024)]
