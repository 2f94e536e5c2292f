"""The build backend of the Python package: wheels and source archives
made with the standard library alone.

pip builds the package in an environment of its own, into which it installs
what the backend needs. This backend needs nothing, so `pip install ./python`
works in a plain virtual environment and without a package index, and it
writes nothing into the source tree: its wheels and archives go to the
folder pip names. The package is pure Python, so a wheel is a zip file of
its files with the metadata (PEP 427, core metadata 2.1) taken from
pyproject.toml; the version is the file peldo16/VERSION, the project's one
version number.
"""
from __future__ import annotations

import base64
import hashlib
import io
import os
import pathlib
import tarfile
import tomllib
import zipfile
from typing import Any, Dict, List, Mapping, Optional, Tuple

HERE = pathlib.Path(__file__).resolve().parents[1]
PACKAGE = "peldo16"
# Files keep this time, so a wheel built twice is the same file.
EPOCH = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))  # 1980-01-01, zip's first day
ConfigSettings = Optional[Mapping[str, Any]]


def _project() -> Dict[str, Any]:
    with open(HERE / "pyproject.toml", "rb") as f:
        project: Dict[str, Any] = tomllib.load(f)["project"]
    return project


def _version() -> str:
    return (HERE / PACKAGE / "VERSION").read_text(encoding="ascii").strip()


def _metadata() -> str:
    project = _project()
    lines: List[str] = ["Metadata-Version: 2.1", "Name: " + project["name"], "Version: " + _version(),
             "Summary: " + project["description"]]
    for author in project.get("authors", []):
        lines.append("Author-email: %s <%s>" % (author["name"], author["email"]))
    if "license" in project:
        lines.append("License: " + project["license"]["text"])
    for label, url in project.get("urls", {}).items():
        lines.append("Project-URL: %s, %s" % (label, url))
    lines += ["Classifier: " + c for c in project.get("classifiers", [])]
    lines.append("Requires-Python: " + project["requires-python"])
    lines.append("Description-Content-Type: text/markdown")
    readme = (HERE / str(project["readme"])).read_text(encoding="utf-8")
    return "\n".join(lines) + "\n\n" + readme


def _package_files() -> List[Tuple[str, bytes]]:
    # The package as it is imported: its modules, py.typed and VERSION
    # (read through its link to the project's version file).
    files = []
    for path in sorted((HERE / PACKAGE).iterdir()):
        if path.name == "__pycache__" or path.suffix == ".pyc":
            continue
        files.append(("%s/%s" % (PACKAGE, path.name), path.read_bytes()))
    return files


def _dist_info() -> str:
    return "%s-%s.dist-info" % (PACKAGE, _version())


def _record_hash(data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=")
    return "sha256=" + digest.decode("ascii")


def _write_wheel(directory: str, files: List[Tuple[str, bytes]]) -> str:
    name = "%s-%s-py3-none-any.whl" % (PACKAGE, _version())
    info = _dist_info()
    files = files + [
        (info + "/METADATA", _metadata().encode("utf-8")),
        (info + "/WHEEL", b"Wheel-Version: 1.0\nGenerator: peldo16_build\nRoot-Is-Purelib: true\n"
                          b"Tag: py3-none-any\n"),
        (info + "/top_level.txt", (PACKAGE + "\n").encode("ascii")),
    ]
    record = "".join("%s,%s,%d\n" % (path, _record_hash(data), len(data)) for path, data in files)
    record += info + "/RECORD,,\n"
    files.append((info + "/RECORD", record.encode("utf-8")))
    stamp = _zip_time()
    with zipfile.ZipFile(os.path.join(directory, name), "w", zipfile.ZIP_DEFLATED) as wheel:
        for path, data in files:
            entry = zipfile.ZipInfo(path, stamp)
            entry.external_attr = 0o644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(entry, data)
    return name


def _zip_time() -> Tuple[int, int, int, int, int, int]:
    import time
    t = time.gmtime(max(EPOCH, 315532800))
    return (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec)


# ---- the hooks pip calls (PEP 517, PEP 660) ----------------------------------------

def get_requires_for_build_wheel(config_settings: ConfigSettings = None) -> List[str]:
    return []


def get_requires_for_build_sdist(config_settings: ConfigSettings = None) -> List[str]:
    return []


def get_requires_for_build_editable(config_settings: ConfigSettings = None) -> List[str]:
    return []


def build_wheel(wheel_directory: str, config_settings: ConfigSettings = None,
                metadata_directory: Optional[str] = None) -> str:
    return _write_wheel(wheel_directory, _package_files())


def build_editable(wheel_directory: str, config_settings: ConfigSettings = None,
                   metadata_directory: Optional[str] = None) -> str:
    # An editable install imports the package from this folder.
    return _write_wheel(wheel_directory, [(PACKAGE + ".pth", (str(HERE) + "\n").encode("utf-8"))])


def build_sdist(sdist_directory: str, config_settings: ConfigSettings = None) -> str:
    base = "%s-%s" % (PACKAGE, _version())
    members = [("PKG-INFO", _metadata().encode("utf-8"))]
    for name in ("pyproject.toml", "README.md", "backend/peldo16_build.py"):
        members.append((name, (HERE / name).read_bytes()))
    members += _package_files()
    name = base + ".tar.gz"
    with tarfile.open(os.path.join(sdist_directory, name), "w:gz", format=tarfile.PAX_FORMAT) as tar:
        for path, data in members:
            entry = tarfile.TarInfo(base + "/" + path)
            entry.size = len(data)
            entry.mtime = EPOCH
            entry.mode = 0o644
            tar.addfile(entry, io.BytesIO(data))
    return name
