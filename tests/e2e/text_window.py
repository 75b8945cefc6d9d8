#!/usr/bin/env python3
"""A plain X window that takes the keyboard and writes every character typed into it to a file: the program a user
is typing in while a reminder comes up.

Usage: text_window.py TITLE OUTPUT_FILE

Prints the window's id once it is mapped, then runs until it is ended.
"""

import ctypes
import ctypes.util
import sys

KEY_PRESS = 2
MAP_NOTIFY = 19
KEY_PRESS_MASK = 1 << 0
STRUCTURE_NOTIFY_MASK = 1 << 17


class KeyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("root", ctypes.c_ulong),
                ("subwindow", ctypes.c_ulong), ("time", ctypes.c_ulong), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("x_root", ctypes.c_int), ("y_root", ctypes.c_int), ("state", ctypes.c_uint),
                ("keycode", ctypes.c_uint), ("same_screen", ctypes.c_int)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("key", KeyEvent), ("pad", ctypes.c_long * 24)]


def main(title, output):
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XCreateSimpleWindow.restype = ctypes.c_ulong
    x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x.XStoreName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p]
    x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(Event)]
    x.XLookupString.argtypes = [ctypes.POINTER(KeyEvent), ctypes.c_char_p, ctypes.c_int, ctypes.c_void_p,
                                ctypes.c_void_p]

    display = x.XOpenDisplay(None)
    if not display:
        print("text_window: no X display", file=sys.stderr)
        return 1
    window = x.XCreateSimpleWindow(display, x.XDefaultRootWindow(display), 0, 0, 420, 300, 0, 0, 0xffffff)
    x.XStoreName(display, window, title.encode())
    x.XSelectInput(display, window, KEY_PRESS_MASK | STRUCTURE_NOTIFY_MASK)
    x.XMapWindow(display, window)
    event = Event()
    text = ctypes.create_string_buffer(16)
    with open(output, "ab", buffering=0) as out:
        while True:
            x.XNextEvent(display, ctypes.byref(event))
            if event.type == MAP_NOTIFY:
                print(window, flush=True)
            elif event.type == KEY_PRESS:
                count = x.XLookupString(ctypes.byref(event.key), text, len(text), None, None)
                if count > 0:
                    out.write(text.raw[:count])


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
