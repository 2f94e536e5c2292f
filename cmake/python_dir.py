"""Prints where the packages of an installation prefix go for this Python.

    python3 python_dir.py PREFIX

Debian's Python searches /usr/lib/python3/dist-packages for the system's
packages and /usr/local/lib/python3.X/dist-packages for local ones; its
sysconfig names these layouts deb_system and posix_local (the latter adds
"local" to its base). Every other prefix, and every other system, gets the
standard layout of PREFIX.
"""
import os
import sys
import sysconfig

prefix = os.path.normpath(sys.argv[1])
schemes = sysconfig.get_scheme_names()
if prefix == "/usr" and "deb_system" in schemes:
    scheme, base = "deb_system", "/usr"
elif prefix == "/usr/local" and "posix_local" in schemes:
    scheme, base = "posix_local", "/usr"
else:
    scheme, base = "posix_prefix", prefix
print(sysconfig.get_path("purelib", scheme, vars={"base": base, "platbase": base}))
