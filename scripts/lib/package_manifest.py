#!/usr/bin/env python3
"""The package manifest that CMake writes into a release build folder
(package-manifest.json, from packaging/manifest.cmake): what each package
holds and where. The package test reads the facts it needs from here
instead of listing them itself.

As a program, prints one fact for a shell script, one value a line:
  package_manifest.py MANIFEST version | programs | release-date | application-id
  package_manifest.py MANIFEST file PACKAGE         the artifact's file name
  package_manifest.py MANIFEST root PACKAGE         the prefix of its paths
  package_manifest.py MANIFEST paths PACKAGE KIND   its files of that kind
  package_manifest.py MANIFEST source PACKAGE PATH  the build's file shipped as PATH
  package_manifest.py MANIFEST tarball | tarball-root
  package_manifest.py MANIFEST web-zip | web-zip-root | web-folder   (when it ships the web page)
  package_manifest.py MANIFEST installer folder | registry_key | shortcut | display_name
"""
import json
import sys
from dataclasses import dataclass
from pathlib import Path


@dataclass(frozen=True)
class ShippedFile:
    path: str            # inside the package, below its root
    kind: str            # program, man, readme, licence, notices, ...
    source: str | None   # the build's file, or None when the package makes it
    program: str | None  # the program's name, for a program


class Manifest:
    def __init__(self, path):
        self.path = Path(path)
        self.data = json.loads(self.path.read_text(encoding="utf-8"))

    def __getitem__(self, key):
        return self.data[key]

    @property
    def packages(self):
        return list(self.data["packages"])

    def artifact(self, package):
        return self.data["packages"][package]["file"]

    def root(self, package):
        return self.data["packages"][package]["root"]

    def files(self, package, kind=None):
        return [ShippedFile(f["path"], f["kind"], f.get("source"), f.get("program"))
                for f in self.data["packages"][package]["files"]
                if kind is None or f["kind"] == kind]

    def source(self, package, path):
        return next(f.source for f in self.files(package) if f.path == path)


def main(arguments):
    manifest = Manifest(arguments[0])
    query, rest = arguments[1], arguments[2:]
    answers = {
        "version": lambda: [manifest["version"]],
        "release-date": lambda: [manifest["release_date"]],
        "application-id": lambda: [manifest["application_id"]],
        "programs": lambda: manifest["programs"],
        "tarball": lambda: [manifest["source_tarball"]["file"]],
        "tarball-root": lambda: [manifest["source_tarball"]["root"]],
        "web-zip": lambda: [manifest["web_zip"]["file"]],
        "web-zip-root": lambda: [manifest["web_zip"]["root"]],
        "web-folder": lambda: [manifest["web_zip"]["folder"]],
        "file": lambda: [manifest.artifact(rest[0])],
        "root": lambda: [manifest.root(rest[0])],
        "paths": lambda: [f.path for f in manifest.files(rest[0], rest[1])],
        "source": lambda: [manifest.source(rest[0], rest[1])],
        "installer": lambda: [manifest["installer"][rest[0]]],
    }
    for line in answers[query]():
        print(line)


if __name__ == "__main__":
    main(sys.argv[1:])
