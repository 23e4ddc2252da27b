#!/usr/bin/env python3
"""Checks of the release artifacts, each against the manifest its build
wrote (package_manifest.py). Prints one line a check, "PASS<TAB>name" or
"FAIL<TAB>name<TAB>why", and exits 1 when any failed.

  check_package.py tree MANIFEST PACKAGE FOLDER
      FOLDER holds the package unpacked or installed: exactly the files of
      the manifest, each the build's byte for byte (a program of the .deb as
      strip makes it), texts for Windows with CRLF line ends only, the
      notices whole, and the documents of this version.
  check_package.py notices MANIFEST
      every library whose code the build compiled or linked in has its
      notice in the packages, or is named as needing none, and no notice
      is shipped for code that is not there; and program by program, each
      notice names exactly the programs that hold its code.
  check_package.py web-notices BUILD_DIR SOURCES FOLDER
      the web build compiled nothing but the project's own code and the
      toolchain's (every header from a package of SOURCES, sources.txt),
      and the web page's THIRD-PARTY-NOTICES.txt in FOLDER holds the
      notice of each such package that asks for one, whole.
  check_package.py versions MANIFEST EXE...
      the exes' version resources: this version, one CompanyName and one
      LegalCopyright for all of them (the installer's among them), and the
      commit in each program's.
"""
import gzip
import os
import re
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

from package_manifest import Manifest

WINDOWS_PACKAGES = {"zip", "installer"}


class Report:
    def __init__(self):
        self.failed = 0

    def check(self, name, problems):
        """problems: the list of what is wrong; empty passes."""
        if problems:
            self.failed += 1
            print(f"FAIL\t{name}\t{'; '.join(problems[:5])}"
                  + (f" (and {len(problems) - 5} more)" if len(problems) > 5 else ""))
        else:
            print(f"PASS\t{name}")


def files_below(folder):
    return {str(path.relative_to(folder)) for path in folder.rglob("*")
            if path.is_file() or path.is_symlink()}


def shipped_bytes(package, shipped):
    """The bytes the package should hold for a file of the build."""
    if package == "deb" and shipped.kind == "program":
        with tempfile.TemporaryDirectory() as scratch:
            stripped = Path(scratch) / "stripped"
            subprocess.run(["strip", "-o", stripped, shipped.source], check=True)
            return stripped.read_bytes()
    return Path(shipped.source).read_bytes()


def crlf_problems(path, data):
    text = data.replace(b"\r\n", b"")
    if b"\n" in text or b"\r" in text:
        lines = data.split(b"\n")
        bare = [i + 1 for i, line in enumerate(lines[:-1]) if not line.endswith(b"\r")]
        return [f"{path}: lines without CRLF: {bare[:5]}"]
    return []


def man_page_problems(path, page, manifest, pages):
    problems = []
    header = next((line for line in page.splitlines() if line.startswith(".TH ")), "")
    if f'"dualmaster {manifest["version"]}"' not in header or \
            f'"{manifest["release_date"]}"' not in header:
        problems.append(f"{path}: footer without version and date: {header}")
    if "/zh_CN/" in path and '"用户命令"' not in header:
        problems.append(f"{path}: a Chinese page whose header is not in Chinese: {header}")
    # The heading in English or in Chinese (a page under zh_CN).
    heading = next((h for h in (".SH SEE ALSO", ".SH 参见") if h in page), None)
    see_also = page.split(heading, 1)[1] if heading else ""
    own = Path(path).name.removesuffix(".1.gz")
    for other in pages:
        if other != own and other.replace("-", "\\-") not in see_also:
            problems.append(f"{path}: SEE ALSO lacks {other}(1)")
    for pointer in ("source tree", "docs/", "build/"):
        if pointer in page:
            problems.append(f"{path}: points into the source tree ({pointer!r})")
    return problems


def check_tree(manifest, package, folder):
    report = Report()
    root = manifest.root(package)
    shipped = manifest.files(package)
    expected = {root + f.path for f in shipped}
    present = files_below(folder)
    report.check(f"{package}: the manifest's files, no more",
                 [f"missing {p}" for p in sorted(expected - present)]
                 + [f"not in the manifest: {p}" for p in sorted(present - expected)])

    differ = [f.path for f in shipped
              if f.source and root + f.path in present
              and (folder / (root + f.path)).read_bytes() != shipped_bytes(package, f)]
    report.check(f"{package}: each file the build's", [f"differs: {p}" for p in differ])

    if package in WINDOWS_PACKAGES:
        texts = [f for f in shipped if f.path.endswith(".txt") and root + f.path in present]
        report.check(f"{package}: texts with CRLF line ends only",
                     [problem for f in texts
                      for problem in crlf_problems(f.path, (folder / (root + f.path)).read_bytes())])

    notices = [f for f in shipped if f.kind == "notices"]
    problems = [] if notices else ["no notices file"]
    for f in notices:
        text = (folder / (root + f.path)).read_text(encoding="utf-8").replace("\r\n", "\n")
        for notice in manifest["notices"]:
            block = (f"In {notice['heading']}:\n\n"
                     + Path(notice["source"]).read_text(encoding="utf-8"))
            if block not in text:
                problems.append(f"{f.path} lacks the notice of {notice['name']}, whole, "
                                f"headed by {notice['heading']}")
    report.check(f"{package}: the third-party notices whole, each naming its programs", problems)

    copyrights = [f for f in shipped if f.kind == "copyright"]
    if copyrights:
        text = (folder / (root + copyrights[0].path)).read_text(encoding="utf-8")
        problems = [problem for notice in manifest["notices"] for program in notice["programs"]
                    for problem in copyright_problems(text, program, notice)]
        report.check(f"{package}: debian/copyright names each program's third-party code",
                     problems)

    pages = [f for f in shipped if f.kind == "man"]
    if pages:
        names = [Path(f.path).name.removesuffix(".1.gz") for f in pages]
        locales = {Path(f.path).parent.parent.name for f in pages
                   if Path(f.path).parent.parent.name != "man"}
        report.check(f"{package}: every program's man page in English and in "
                     f"{', '.join(sorted(locales)) or 'no other language'}",
                     [f"no {locale} page for {program}" for locale in sorted(locales | {"man"})
                      for program in manifest["programs"]
                      if not any(Path(f.path).name == f"{program}.1.gz" and
                                 Path(f.path).parent.parent.name == locale for f in pages)])
        report.check(f"{package}: man pages of {manifest['version']} that name each other",
                     [problem for f in pages for problem in man_page_problems(
                         f.path, gzip.decompress((folder / (root + f.path)).read_bytes())
                         .decode("utf-8"), manifest, names)])

    version = manifest["version"]
    problems = []
    for f in shipped:
        data = folder / (root + f.path)
        if f.kind == "changelog":
            first = gzip.decompress(data.read_bytes()).decode("utf-8").splitlines()[0]
            if not first.startswith(f"dualmaster ({manifest['debian_version']})"):
                problems.append(f"{f.path} begins {first!r}")
        elif f.kind == "metainfo":
            release = re.search(r'<release version="([^"]*)"', data.read_text(encoding="utf-8"))
            if not release or release.group(1) != version:
                problems.append(f"{f.path}: first release {release and release.group(1)}")
        elif f.kind == "readme":
            title = data.read_text(encoding="utf-8-sig").splitlines()[0]
            if version not in title:
                problems.append(f"{f.path}: title {title!r} without {version}")
    report.check(f"{package}: changelog, release notes and titles of {version}", problems)

    # Each README says how its own form is removed: the installer's names
    # the uninstaller, the zip's does not.
    readmes = [f for f in shipped if f.kind == "readme"]
    if package in WINDOWS_PACKAGES and readmes:
        uninstaller = any(f.kind == "uninstaller" for f in shipped)
        says = "uninstall.exe" in (folder / (root + readmes[0].path)).read_text(encoding="utf-8")
        report.check(f"{package}: README.txt true for its form",
                     [] if says == uninstaller else
                     [f"README.txt {'names' if says else 'lacks'} uninstall.exe"])
    return report


# --- What the build took in, and its notices --------------------------------

def copyright_paragraph(text, program):
    """The paragraph of debian/copyright whose Files: names the program."""
    for paragraph in text.split("\n\n"):
        if re.match(rf"^Files: usr/bin/{re.escape(program)}$", paragraph, re.M):
            return paragraph
    return None


def copyright_problems(text, program, notice):
    paragraph = copyright_paragraph(text, program)
    if paragraph is None:
        return [f"no paragraph for usr/bin/{program}, which holds {notice['project']}"]
    if notice["project"] not in paragraph:
        return [f"usr/bin/{program}'s paragraph does not name {notice['project']}"]
    return []


def dependency_map(build_dir):
    """The headers each of the build's objects included (ninja's deps log)."""
    log = subprocess.run(["ninja", "-C", build_dir, "-t", "deps"], check=True,
                         capture_output=True, text=True).stdout
    headers, current = {}, None
    for line in log.splitlines():
        if line.startswith("    "):
            headers[current].add(line.strip())
        elif ": #deps" in line:
            current = line.split(": #deps")[0]
            headers[current] = set()
    return headers


def link_inputs(map_file, objects):
    """What one link map took in: every archive, object and library, and the
    build's objects among them, loaded directly or as members of the
    project's own archives (named by their file name only)."""
    members, files = map_inputs(map_file)
    taken = {f for f in files if f in objects}
    for archive, name in members:
        found = re.match(r"^(.*)/lib([^/]+)\.a$", archive)
        if found:
            prefix = f"{found.group(1)}/CMakeFiles/{found.group(2)}.dir/"
            taken |= {o for o in objects if o.startswith(prefix) and o.endswith("/" + name)}
    return {archive for archive, _ in members} | files, taken


def classified(foreign, sources):
    """The foreign files by their Debian package: notice -> (package, path)
    for each notice due, package -> path for the packages sources.txt does
    not name, and the files of no package."""
    needed, unknown, orphans = {}, {}, []
    for path, packages in sorted(owners(foreign).items()):
        if not packages:
            orphans.append(path)
        for package in packages:
            if package not in sources:
                unknown.setdefault(package, path)
            elif sources[package]:
                needed.setdefault(sources[package], (package, path))
    return needed, unknown, orphans


def foreign_of(paths, build_dir, own):
    """The paths, absolute or relative to the build folder, that lie outside
    the project's own folders, made absolute."""
    absolute = {os.path.normpath(os.path.join(build_dir, p)) for p in paths}
    return {p for p in absolute if not any(inside(os.path.realpath(p), f) for f in own)}


def check_program_notices(manifest, report, own, sources, headers, links):
    """Each notice names exactly the programs whose objects or links took in
    the code it covers. headers: dependency_map's; links: program ->
    link_inputs of its link map."""
    build_dir = manifest["build_dir"]
    declared = {}
    for notice in manifest["notices"]:
        for program in notice["programs"]:
            declared.setdefault(program, set()).add(notice["name"])
    for program, (linked, objects) in sorted(links.items()):
        paths = set(linked)
        for obj in objects:
            paths |= headers[obj]
        needed = classified(foreign_of(paths, build_dir, own), sources)[0]
        mine = declared.get(program, set())
        problems = [f"holds {notice} ({package}, e.g. {path}) but its notice does not name it"
                    for notice, (package, path) in sorted(needed.items()) if notice not in mine]
        problems += [f"named by the notice of {notice}, but holds none of its code"
                     for notice in sorted(mine - set(needed))]
        report.check(f"{program}: its notices are those of the code it holds "
                     f"({', '.join(sorted(needed)) or 'none'})", problems)


# A link map's inputs: GNU ld lists them as "LOAD path" and archive members
# as "lib.a(member)" at a line's start; mold names each input section's
# file, "lib.a(member):(.text)" or "path.o:(.text)", after the section's
# address and size.
MAP_MEMBER = re.compile(r"(?:^|\s)(\S+\.a)\(([^()\s]+)\)")
MAP_LOADED = re.compile(r"^LOAD (\S+)$")
MAP_OBJECT = re.compile(r"\s(\S+\.(?:o|obj)):\(")


def map_inputs(map_file):
    """(archive, member) pairs and the plain files a link map names."""
    members, files = set(), set()
    for line in Path(map_file).read_text(errors="replace").splitlines():
        member = MAP_MEMBER.search(line)
        if member:
            members.add((member.group(1), member.group(2)))
            continue
        loaded = MAP_LOADED.match(line) or MAP_OBJECT.search(line)
        if loaded:
            files.add(loaded.group(1))
    return members, files


def inside(path, folder):
    return os.path.commonpath([path, folder]) == folder


def owners(paths):
    """Debian package of each path, trying the path as given, resolved, and
    on the other side of the merged /usr."""
    candidates = {}
    for path in paths:
        forms = [path, os.path.realpath(path)]
        for form in list(forms):
            if form.startswith("/usr/lib/"):
                forms.append(form.removeprefix("/usr"))
            elif form.startswith("/lib/"):
                forms.append("/usr" + form)
        candidates[path] = list(dict.fromkeys(forms))
    queries = sorted({form for forms in candidates.values() for form in forms})
    found = {}
    for start in range(0, len(queries), 500):
        answer = subprocess.run(["dpkg-query", "--search", *queries[start:start + 500]],
                                capture_output=True, text=True).stdout
        for line in answer.splitlines():
            names, _, path = line.partition(": ")
            if path:
                found[path] = [name.strip().split(":")[0] for name in names.split(",")]
    return {path: next((found[form] for form in forms if form in found), [])
            for path, forms in candidates.items()}


def read_sources(table):
    """notices/sources.txt: package -> notice name, or None when none is due."""
    sources = {}
    for line in Path(table).read_text(encoding="utf-8").splitlines():
        if line.strip() and not line.startswith("#"):
            package, notice = line.split()[:2]
            sources[package] = None if notice == "-" else notice
    return sources


def check_notices(manifest):
    report = Report()
    build_dir = manifest["build_dir"]
    own = [os.path.realpath(manifest["source_dir"]), os.path.realpath(build_dir)]
    headers = dependency_map(build_dir)
    links = {program: link_inputs(map_file, headers)
             for program, map_file in manifest["program_link_maps"].items()}
    taken = set().union(*headers.values(), *(linked for linked, _ in links.values()))
    foreign = foreign_of(taken, build_dir, own)
    sources = read_sources(manifest["notice_sources"])
    shipped = {notice["name"] for notice in manifest["notices"]}

    needed, unknown, orphans = classified(foreign, sources)
    report.check("every file taken in comes from a Debian package",
                 [f"from no package: {p}" for p in orphans])
    report.check("every package taken from is in packaging/notices/sources.txt",
                 [f"{package} (e.g. {path})" for package, path in sorted(unknown.items())])
    report.check("each library taken in has its notice in the packages",
                 [f"{notice} for {package} (e.g. {path})"
                  for notice, (package, path) in sorted(needed.items()) if notice not in shipped])
    report.check("no notice for code that is not there",
                 [f"{notice} ships, but nothing of it was taken in"
                  for notice in sorted(shipped - set(needed))])
    print(f"INFO\ttaken in from: {', '.join(sorted(needed)) or 'nothing'}")
    check_program_notices(manifest, report, own, sources, headers, links)
    return report


def check_web_notices(build_dir, table, folder):
    """The web build has no link maps (wasm-ld's are not read here): what it
    links beside its own archives is emscripten's system libraries, which
    the emscripten package holds, so the headers name every package."""
    report = Report()
    source_dir = Path(__file__).resolve().parents[2]
    own = [os.path.realpath(source_dir), os.path.realpath(build_dir)]
    foreign = foreign_of(set().union(*dependency_map(build_dir).values()), build_dir, own)
    sources = read_sources(table)
    needed, unknown, orphans = classified(foreign, sources)
    report.check("web: every file compiled in comes from a Debian package",
                 [f"from no package: {p}" for p in orphans])
    report.check("web: every package compiled from is in packaging/notices/sources.txt",
                 [f"{package} (e.g. {path})" for package, path in sorted(unknown.items())])
    shipped = folder / "THIRD-PARTY-NOTICES.txt"
    text = shipped.read_text(encoding="utf-8") if shipped.is_file() else ""
    notices = Path(table).parent
    report.check(f"web: THIRD-PARTY-NOTICES.txt holds the notices of "
                 f"{', '.join(sorted(needed)) or 'nothing'}, whole",
                 [f"lacks {notice} ({package}, e.g. {path})"
                  for notice, (package, path) in sorted(needed.items())
                  if (notices / f"{notice}.txt").read_text(encoding="utf-8") not in text])
    return report


# --- Version resources --------------------------------------------------------

def version_strings(exe):
    """The StringFileInfo values of an exe's VS_VERSIONINFO resource."""
    data = subprocess.run(["wrestool", "-x", "--raw", "--type=version", exe],
                          capture_output=True, check=True).stdout

    def align(offset):
        return (offset + 3) & ~3

    def nodes(start, end):
        """Each node from start to end: its key, where its value starts, its
        value's length and where it ends. A node is its length, its value's
        length, a type, a UTF-16 key, then its value and its children, each
        on a 4-byte boundary."""
        offset = start
        while offset + 6 <= end:
            length, value_length = struct.unpack_from("<HH", data, offset)
            if length == 0:
                return
            key_end = offset + 6
            while data[key_end:key_end + 2] != b"\0\0":
                key_end += 2
            yield (data[offset + 6:key_end].decode("utf-16-le"), align(key_end + 2),
                   value_length, offset + length)
            offset = align(offset + length)

    _, fixed, fixed_length, end = next(nodes(0, len(data)))  # VS_VERSION_INFO
    strings = {}
    for key, blocks, _, block_end in nodes(align(fixed + fixed_length), end):
        if key == "StringFileInfo":
            for _, table, _, table_end in nodes(blocks, block_end):
                for name, text, _, text_end in nodes(table, table_end):
                    strings[name] = data[text:text_end].decode("utf-16-le", "replace").rstrip("\0")
    return strings


def check_versions(manifest, exes):
    report = Report()
    version = manifest["version"]
    resources = {Path(exe).name: version_strings(exe) for exe in exes}
    for name, strings in resources.items():
        problems = []
        if strings.get("ProductVersion") != version:
            problems.append(f"ProductVersion {strings.get('ProductVersion')!r}")
        if not strings.get("FileVersion", "").startswith(version):
            problems.append(f"FileVersion {strings.get('FileVersion')!r}")
        programs = [f for f in manifest.files("zip", "program") if f.path == name]
        if programs and not re.fullmatch(r"commit ([0-9a-f]{12}(-dirty)?|unknown)",
                                         strings.get("Comments", "")):
            problems.append(f"Comments {strings.get('Comments')!r}, not the commit")
        report.check(f"{name}: version resource of {version}", problems)
    for field in ("CompanyName", "LegalCopyright"):
        values = {name: strings.get(field) for name, strings in resources.items()}
        report.check(f"one {field} in every exe: {sorted(set(values.values()), key=str)}",
                     [] if len(set(values.values())) == 1 and None not in values.values()
                     else [f"{name}: {value!r}" for name, value in values.items()])
    return report


def main(arguments):
    command = arguments[0]
    if command == "web-notices":
        sys.exit(1 if check_web_notices(arguments[1], arguments[2], Path(arguments[3])).failed
                 else 0)
    manifest = Manifest(arguments[1])
    if command == "tree":
        report = check_tree(manifest, arguments[2], Path(arguments[3]))
    elif command == "notices":
        report = check_notices(manifest)
    elif command == "versions":
        report = check_versions(manifest, arguments[2:])
    else:
        sys.exit(f"check_package.py: unknown command {command}")
    sys.exit(1 if report.failed else 0)


if __name__ == "__main__":
    main(sys.argv[1:])
