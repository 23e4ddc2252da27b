#!/usr/bin/env python3
"""The figures docs/RELEASING.md gives for a release, measured from the
artifacts: each one's size (the .deb's installed size too, the exes inside
the zip) and the hardening each Linux program really carries. Prints them as
the Markdown block that sits between the markers in docs/RELEASING.md, and
with --check DOC compares that block with the one in DOC (sizes within 5 %,
the hardening exactly), with --write DOC replaces it.

  release_figures.py LINUX_MANIFEST WINDOWS_MANIFEST DIST [--check DOC | --write DOC]
"""
import re
import subprocess
import sys
import zipfile
from pathlib import Path

from package_manifest import Manifest

BEGIN = "<!-- release figures: written by scripts/test-packages.sh -->"
END = "<!-- end of the release figures -->"
TOLERANCE = 0.05


def run(*command):
    return subprocess.run(command, capture_output=True, text=True).stdout


def hardening(program):
    """What the linker and compiler left in the program, read from its ELF."""
    dynamic = run("readelf", "-dW", program)
    segments = run("readelf", "-lW", program)
    notes = run("readelf", "-nW", program)
    symbols = run("nm", "-D", program)
    fortified = len(re.findall(r"__\w+_chk@", symbols))
    properties = re.search(r"x86 feature: (.*)", notes)
    cet = properties.group(1).strip() if properties else "none"
    return [
        ("PIE", "yes" if "PIE" in dynamic else "no"),
        ("full RELRO", "yes" if "GNU_RELRO" in segments and "BIND_NOW" in dynamic else "no"),
        ("stack protector", "yes" if "__stack_chk_fail" in symbols else "no"),
        ("_FORTIFY_SOURCE", "yes" if fortified else "no"),
        ("CET", "yes (" + cet + ")" if "IBT" in cet and "SHSTK" in cet else f"no ({cet})"),
    ]


def grouped(number):
    return f"{number:,}".replace(",", " ")


def figures(linux, windows, dist):
    lines = ["| file | size |", "|---|---|"]
    for manifest, package in ((windows, "installer"), (windows, "zip"), (linux, "deb")):
        name = manifest.artifact(package)
        size = (dist / name).stat().st_size
        extra = ""
        if package == "deb":
            installed = run("dpkg-deb", "-f", str(dist / name), "Installed-Size").strip()
            extra = f" ({grouped(int(installed))} KiB installed)"
        lines.append(f"| `{name}` | {grouped(size)} bytes{extra} |")
        if package == "zip":
            with zipfile.ZipFile(dist / name) as archive:
                for entry in archive.infolist():
                    if entry.filename.endswith(".exe"):
                        lines.append(f"| `{entry.filename}` in the zip | "
                                     f"{grouped(entry.file_size)} bytes |")
    if "web_zip" in linux.data:
        name = linux["web_zip"]["file"]
        lines.append(f"| `{name}` | {grouped((dist / name).stat().st_size)} bytes |")
        with zipfile.ZipFile(dist / name) as archive:
            for entry in archive.infolist():
                if entry.filename.endswith(".wasm"):
                    lines.append(f"| `{entry.filename}` in the zip | "
                                 f"{grouped(entry.file_size)} bytes |")
    tarball = linux["source_tarball"]["file"]
    lines.append(f"| `{tarball}` | {grouped((dist / tarball).stat().st_size)} bytes |")
    lines.append("")
    lines.append("Hardening of the Linux programs, as read from their ELF files:")
    lines.append("")
    for f in linux.files("deb", "program"):
        found = ", ".join(f"{what}: {answer}" for what, answer in hardening(f.source))
        lines.append(f"- `{Path(f.path).name}`: {found}")
    return "\n".join(lines)


def block_of(text):
    match = re.search(re.escape(BEGIN) + r"\n(.*?)\n?" + re.escape(END), text, re.S)
    return match.group(1) if match else None


def numbers(block):
    return [int(n.replace(" ", "")) for n in re.findall(r"(\d[\d ]*\d|\d) (?:bytes|KiB)", block)]


def check(measured, doc):
    written = block_of(doc.read_text(encoding="utf-8"))
    if written is None:
        return [f"{doc} has no release figures between the markers"]
    problems = []
    strip = lambda block: re.sub(r"\d[\d ]*\d (bytes|KiB)|\d (bytes|KiB)", "N", block)
    if strip(written) != strip(measured):
        problems.append("the files or the hardening differ from this build's: "
                        "run DM_UPDATE_RELEASE_DOCS=1 scripts/test-packages.sh")
    for old, new in zip(numbers(written), numbers(measured)):
        if abs(old - new) > TOLERANCE * new:
            problems.append(f"{grouped(old)} written, {grouped(new)} measured")
    return problems


def main(arguments):
    linux, windows, dist = Manifest(arguments[0]), Manifest(arguments[1]), Path(arguments[2])
    measured = figures(linux, windows, dist)
    if len(arguments) > 4 and arguments[3] == "--check":
        problems = check(measured, Path(arguments[4]))
        name = "docs/RELEASING.md: sizes within 5 % and the hardening as measured"
        print(f"FAIL\t{name}\t{'; '.join(problems)}" if problems else f"PASS\t{name}")
        sys.exit(1 if problems else 0)
    if len(arguments) > 4 and arguments[3] == "--write":
        doc = Path(arguments[4])
        text = doc.read_text(encoding="utf-8")
        if block_of(text) is None:
            sys.exit(f"{doc} has no markers for the release figures")
        text = re.sub(re.escape(BEGIN) + r"\n.*?\n?" + re.escape(END),
                      lambda _: f"{BEGIN}\n{measured}\n{END}", text, flags=re.S)
        doc.write_text(text, encoding="utf-8")
    print(measured)


if __name__ == "__main__":
    main(sys.argv[1:])
