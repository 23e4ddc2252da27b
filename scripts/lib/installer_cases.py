#!/usr/bin/env python3
"""The Windows installer's hard cases under Wine: the PATH entry it adds and
removes (also on a PATH near NSIS's longest string), a folder given with
/D=, the registered quiet uninstall string's exit code, a program of its
folder still running, and a downgrade. Prints one
line a case, "PASS<TAB>name" or "FAIL<TAB>name<TAB>why" (as check_package.py
does), and exits 1 when any failed.

  installer_cases.py MANIFEST SETUP_EXE ZIP_FOLDER

Runs in the environment of scripts/lib/wine.sh (WINEPREFIX, a persistent
wineserver). Every case starts without an install and with a PATH of its
own, and the machine-wide PATH is the prefix's own again at the end.
"""
import hashlib
import os
import pwd
import re
import signal
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path

from package_manifest import Manifest

GENEROUS = 120  # seconds: an upper bound, never a pause


def wine(*arguments, timeout=GENEROUS):
    return subprocess.run(["wine", *arguments], capture_output=True, text=True,
                          errors="replace", timeout=timeout)


def run_command_line(line):
    """Runs a Windows command line as written, through cmd: Wine would quote
    an argument that holds a space, and NSIS reads /D= and _?= only
    unquoted."""
    batch = drive_c_path(r"C:\dm-case.bat")
    batch.write_bytes(("@" + line + "\r\n@exit /b %errorlevel%\r\n").encode())
    try:
        return wine("cmd.exe", "/c", r"C:\dm-case.bat")
    finally:
        batch.unlink(missing_ok=True)


def drive_c_path(windows_path):
    """The Unix path of a C: path in the prefix."""
    relative = windows_path.removeprefix("C:\\").replace("\\", "/")
    return Path(os.environ["WINEPREFIX"]) / "drive_c" / relative


@dataclass(frozen=True)
class Place:
    """Where one kind of install goes: its folder (a Windows path), its
    uninstall key, the Environment key of its PATH and its switch."""
    folder: str
    uninstall_key: str
    path_key: str
    switch: str

    @property
    def files(self):
        return drive_c_path(self.folder)


def places(manifest):
    """The per-machine and the per-user place, named as the manifest says."""
    installer = manifest["installer"]
    key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + installer["registry_key"]
    user = pwd.getpwuid(os.getuid()).pw_name  # Wine names the profile after the Unix user
    machine = Place("C:\\Program Files\\" + installer["folder"], "HKLM\\" + key,
                    "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment",
                    "/AllUsers")
    per_user = Place(f"C:\\users\\{user}\\AppData\\Local\\Programs\\" + installer["folder"],
                     "HKCU\\" + key, "HKCU\\Environment", "/CurrentUser")
    return machine, per_user


@dataclass(frozen=True)
class Value:
    kind: str
    data: str


def read_value(key, name):
    """The value as reg.exe shows it, or None when absent."""
    answer = wine("reg", "query", key, "/v", name)
    for line in answer.stdout.replace("\r", "").splitlines():
        match = re.match(rf"^\s+{re.escape(name)}\s+(REG_\w+)\s+(.*)$", line)
        if match:
            return Value(match.group(1), match.group(2))
    return None


def write_value(key, name, value):
    if value is None:
        wine("reg", "delete", key, "/v", name, "/f")
    else:
        wine("reg", "add", key, "/v", name, "/t", value.kind, "/d", value.data, "/f")


def key_text(key):
    """The whole key as reg.exe exports it (UTF-16), for before-and-after."""
    export = drive_c_path(r"C:\dm-key.reg")
    export.unlink(missing_ok=True)
    wine("reg", "export", key, r"C:\dm-key.reg", "/y")
    text = export.read_bytes().decode("utf-16", errors="replace") if export.exists() else ""
    export.unlink(missing_ok=True)
    return text


def folder_state(folder):
    return {str(p.relative_to(folder)): hashlib.sha256(p.read_bytes()).hexdigest()
            for p in sorted(folder.rglob("*")) if p.is_file()} if folder.exists() else {}


def install_state(place):
    """What a refused run must leave as it was (it is not asked to touch the
    PATH)."""
    return folder_state(place.files), key_text(place.uninstall_key)


def wait_until(condition, what):
    deadline = time.monotonic() + GENEROUS
    while not condition():
        if time.monotonic() > deadline:
            raise TimeoutError(what)
        time.sleep(0.1)


class Setup:
    def __init__(self, exe):
        self.exe = exe
        self.exe_windows = subprocess.run(["winepath", "-w", exe], capture_output=True,
                                          text=True).stdout.strip()

    def install(self, *options):
        return wine(self.exe, "/S", *options)

    def uninstall(self, place):
        """Silently; returns once the uninstaller's copy has done its work."""
        wine(str(place.files / "uninstall.exe"), place.switch, "/S")
        # Its copy removes the key last, after the folder.
        wait_until(lambda: not place.files.exists(), f"the uninstaller to remove {place.folder}")
        wait_until(lambda: read_value(place.uninstall_key, "DisplayVersion") is None,
                   f"the uninstaller to remove {place.uninstall_key}")

    def uninstall_in_place(self, place):
        """With _?=: no copy, so its exit code is the uninstaller's own. The
        folder is given in its short form, which has no space for Wine to
        quote."""
        short = subprocess.run(["winepath", "-s", place.folder], capture_output=True,
                               text=True).stdout.strip()
        return wine(place.folder + "\\uninstall.exe", "/S", "_?=" + short)


def pids_of(windows_path):
    """The processes that Wine runs from that exe: it shows them under their
    Windows path."""
    pids = []
    for entry in Path("/proc").iterdir():
        try:
            command = (entry / "cmdline").read_bytes().split(b"\0")[0].decode(errors="replace")
        except OSError:
            continue
        if entry.name.isdigit() and command.lower() == windows_path.lower():
            pids.append(int(entry.name))
    return pids


class RunningProgram:
    """A program started under Wine; up once Wine shows it under its path."""

    def __init__(self, exe_windows_path, *arguments):
        self.path = exe_windows_path
        self.process = subprocess.Popen(["wine", exe_windows_path, *arguments],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)
        wait_until(self.shows, f"{exe_windows_path} to start")

    def shows(self):
        if self.process.poll() is not None:
            raise RuntimeError(f"{self.path} ended at once (exit {self.process.returncode})")
        return bool(pids_of(self.path))

    def stop(self):
        for pid in pids_of(self.path):
            os.kill(pid, signal.SIGTERM)
        wait_until(lambda: not pids_of(self.path), f"{self.path} to end")
        self.process.wait(timeout=GENEROUS)


class Report:
    def __init__(self):
        self.failed = 0

    def case(self, name, problems):
        if problems:
            self.failed += 1
            print(f"FAIL\t{name}\t{'; '.join(problems)}", flush=True)
        else:
            print(f"PASS\t{name}", flush=True)


# --- The PATH ----------------------------------------------------------------

@dataclass(frozen=True)
class PathCase:
    name: str
    before: str | None   # the PATH before the install; None: no such value
    added: bool          # the installer adds its folder (else: already there, says so)
    # The user's PATH between install and uninstall, and what the uninstall
    # must leave of it; without: the PATH after the uninstall is `before`.
    edited: str | None = None
    left: str | None = None
    per_user: bool = False


def path_cases(base, folder):
    return [
        PathCase("neighbours that start with the folder's path",
                 f"{base};{folder}-tools\\bin;{folder}2", added=True),
        PathCase("a neighbour added after the install (the folder's path plus -tools)",
                 base, added=True, edited=f"{base};{folder};{folder}-tools\\bin",
                 left=f"{base};{folder}-tools\\bin"),
        PathCase("moved first by the user", base, added=True, edited=f"{folder};{base}",
                 left=base),
        PathCase("a PATH that ends in a semicolon", base + ";", added=True),
        PathCase("already there twice, once in other case with a backslash",
                 f"{folder};{base};{folder.lower()}\\", added=False),
        PathCase("already there, last", f"{base};{folder}", added=False),
        PathCase("already there, first", f"{folder};{base}", added=False),
        PathCase("already there, alone", folder, added=False),
        PathCase("per user, without a PATH of the user's own", None, added=True, per_user=True),
        PathCase("per user, with a PATH of the user's own (REG_SZ)", r"C:\tools", added=True,
                 per_user=True),
    ]


def run_path_case(setup, case, place, machine_base):
    if case.per_user:
        before = None if case.before is None else Value("REG_SZ", case.before)
    else:
        before = Value(machine_base.kind, case.before)
    write_value(place.path_key, "Path", before)
    problems = []
    result = setup.install(place.switch, "/AddToPath")
    if result.returncode != 0:
        return [f"the installer ended with {result.returncode}: {result.stderr.strip()}"]
    installed = read_value(place.path_key, "Path")
    if case.added:
        expected = place.folder if before is None else f"{before.data};{place.folder}"
        if installed is None or installed.data != expected:
            problems.append(f"after the install {installed}, not {expected!r}")
    else:
        if installed != before:
            problems.append(f"the install changed the PATH to {installed}")
        if "on the PATH already" not in result.stdout + result.stderr:
            problems.append("the installer did not say the folder is on the PATH already")
    expected_after = before
    if case.edited is not None:
        write_value(place.path_key, "Path", Value(installed.kind, case.edited))
        expected_after = Value(installed.kind, case.left)
    setup.uninstall(place)
    after = read_value(place.path_key, "Path")
    if after != expected_after:
        problems.append(f"after the uninstall {after}, not {expected_after}")
    return problems


# --- A PATH near NSIS's longest string ---------------------------------------

NSIS_MAX_STRLEN = 1024  # characters, the terminating one included


def path_of_length(length):
    """A PATH value of exactly `length` characters, of folders that exist
    nowhere."""
    entries, size = [], 0
    while size < length:
        entry = "C:\\long" + "x" * min(60, max(1, length - size - 9))
        entries.append(entry)
        size += len(entry) + (1 if len(entries) > 1 else 0)
    value = ";".join(entries)
    return value[:length]


def long_path_cases(place):
    """(PATH length, whether the folder fits): the joined value must stay
    below NSIS's longest string, or nothing is added."""
    fits_up_to = NSIS_MAX_STRLEN - 1 - len(";" + place.folder)
    lengths = [995, 996, 1022, 1023, 1024] if place.switch == "/AllUsers" else []
    lengths += [fits_up_to, fits_up_to + 1]
    return [(length, length <= fits_up_to) for length in sorted(set(lengths))]


def run_long_path_case(setup, place, length, fits, kind):
    before = Value(kind, path_of_length(length))
    write_value(place.path_key, "Path", before)
    result = setup.install(place.switch, "/AddToPath")
    if result.returncode != 0:
        return [f"the installer ended with {result.returncode}: {result.stderr.strip()}"]
    problems = []
    installed = read_value(place.path_key, "Path")
    recorded = read_value(place.uninstall_key, "PathEntry")
    if fits:
        expected = f"{before.data};{place.folder}"
        if installed is None or installed.data != expected:
            problems.append(f"after the install a PATH of {len(installed.data) if installed else 0}"
                            f" characters, not the {len(expected)} expected")
        if recorded is None or recorded.data != place.folder:
            problems.append(f"recorded entry {recorded}, not {place.folder!r}")
    else:
        if installed != before:
            problems.append(f"the install changed the PATH (now {len(installed.data)} characters)")
        if recorded is not None:
            problems.append(f"an entry was recorded although none was added: {recorded}")
        if "too long" not in result.stdout + result.stderr:
            problems.append("the installer did not say the PATH is too long")
    setup.uninstall(place)
    after = read_value(place.path_key, "Path")
    if after != before:
        problems.append("after the uninstall the PATH is not as it was")
    return problems


# --- /D= and the registered quiet uninstall string ------------------------------

def given_folder_case(setup, folder):
    """/D= names the folder, spaces and all."""
    result = run_command_line(f'"{setup.exe_windows}" /S /D={folder}')
    problems = [] if result.returncode == 0 else [f"exit code {result.returncode}"]
    if not (drive_c_path(folder) / "dualmaster.exe").exists():
        problems.append(f"nothing installed into {folder}")
    return problems


def quiet_uninstall_cases(setup, place, report):
    """Deployment tools run the registered QuietUninstallString and take its
    exit code as the decision: it must not end before the uninstall has
    decided and done its work."""
    if setup.install().returncode != 0:
        report.case("install for the quiet uninstall string", ["the installer failed"])
        return
    quiet = read_value(place.uninstall_key, "QuietUninstallString")
    if quiet is None:
        report.case("the quiet uninstall string is registered", ["none"])
        return
    program = RunningProgram(place.folder + "\\dualmaster.exe")
    state = install_state(place)
    report.case("quiet uninstall string while dualmaster.exe runs: exit 2, nothing changed",
                refused(run_command_line(quiet.data), place, state, "dualmaster.exe"))
    program.stop()
    result = run_command_line(quiet.data)
    problems = [] if result.returncode == 0 else [f"exit code {result.returncode}"]
    if read_value(place.uninstall_key, "DisplayVersion") is not None:
        problems.append("the uninstall key still there when it returned")
    # Its own file goes a moment after it has ended.
    try:
        wait_until(lambda: not place.files.exists(), f"{place.folder} to go")
    except TimeoutError as error:
        problems.append(str(error))
    report.case("quiet uninstall string: exit 0 once everything is removed", problems)
    if place.files.exists():
        setup.uninstall(place)


# --- A running program, a downgrade -------------------------------------------

def refused(result, place, state_before, what):
    problems = []
    if result.returncode != 2:
        problems.append(f"exit code {result.returncode}, not 2")
    if what not in result.stdout + result.stderr:
        problems.append(f"no word of {what!r} on its output: {result.stderr.strip()!r}")
    if install_state(place) != state_before:
        problems.append("files or registry changed")
    return problems


def running_cases(setup, place, version, zip_folder, report):
    folder_exe = place.folder + "\\dualmaster.exe"
    folder_cli = place.folder + "\\dualmaster-cli.exe"
    if setup.install().returncode != 0:
        report.case("install for the running-program cases", ["the installer failed"])
        return

    for exe, arguments in ((folder_exe, ()), (folder_cli, ("read", "COM99", "--wait", "600"))):
        name = exe.rsplit("\\", 1)[1]
        try:
            program = RunningProgram(exe, *arguments)
        except (RuntimeError, TimeoutError) as error:
            report.case(f"installer /S while {name} runs: refused", [str(error)])
            continue
        state = install_state(place)
        report.case(f"installer /S while {name} of the folder runs: refused, nothing changed",
                    refused(setup.install(), place, state, exe))
        state = install_state(place)
        report.case(f"uninstaller /S while {name} of the folder runs: refused, nothing changed",
                    refused(setup.uninstall_in_place(place), place, state, exe))
        program.stop()

    elsewhere = RunningProgram(zip_folder + r"\dualmaster.exe")
    result = setup.install()
    report.case("installer /S while a dualmaster.exe of another folder runs: goes through",
                [] if result.returncode == 0 else [f"exit code {result.returncode}"])
    elsewhere.stop()

    # A newer version installed: set its number in the key.
    for installed, options, allowed in (("99.0.0", (), False),
                                        ("99.0.0", ("/AllowDowngrade",), True),
                                        ("0.9.0", (), True)):
        write_value(place.uninstall_key, "DisplayVersion", Value("REG_SZ", installed))
        state = install_state(place)
        result = setup.install(*options)
        name = f"installer /S {' '.join(options)} over version {installed}".replace("  ", " ")
        if allowed:
            now = read_value(place.uninstall_key, "DisplayVersion")
            report.case(f"{name}: installs {version}",
                        [] if result.returncode == 0 and now == Value("REG_SZ", version)
                        else [f"exit code {result.returncode}, version now {now}"])
        else:
            report.case(f"{name}: refused, nothing changed",
                        refused(result, place, state, "newer than this setup"))
    setup.uninstall(place)


def main(arguments):
    manifest, setup, zip_folder = Manifest(arguments[0]), Setup(arguments[1]), arguments[2]
    machine, per_user = places(manifest)
    report = Report()
    machine_base = read_value(machine.path_key, "Path")
    user_base = read_value(per_user.path_key, "Path")
    try:
        for case in path_cases(machine_base.data, machine.folder):
            place = per_user if case.per_user else machine
            try:
                report.case(f"PATH: {case.name}", run_path_case(setup, case, place, machine_base))
            except (TimeoutError, subprocess.TimeoutExpired) as error:
                report.case(f"PATH: {case.name}", [f"timed out waiting for {error}"])
        for place, base in ((machine, machine_base), (per_user, user_base)):
            kind = base.kind if base is not None else "REG_EXPAND_SZ"
            for length, fits in long_path_cases(place):
                name = (f"PATH of {length} characters, {place.switch}: "
                        f"{'added' if fits else 'left alone, with the message'}")
                try:
                    report.case(name, run_long_path_case(setup, place, length, fits, kind))
                except (TimeoutError, subprocess.TimeoutExpired) as error:
                    report.case(name, [f"timed out waiting for {error}"])
            write_value(place.path_key, "Path", base)
        given = r"C:\Tools\dm two"
        report.case(f"/S /D={given}: installed there", given_folder_case(setup, given))
        uninstaller = drive_c_path(given) / "uninstall.exe"
        if uninstaller.exists():
            run_command_line(f'"{given}\\uninstall.exe" /S _?={given}')
        quiet_uninstall_cases(setup, machine, report)
        write_value(machine.path_key, "Path", machine_base)
        running_cases(setup, machine, manifest["version"], zip_folder, report)
    finally:
        write_value(machine.path_key, "Path", machine_base)
        write_value(per_user.path_key, "Path", user_base)
    sys.exit(1 if report.failed else 0)


if __name__ == "__main__":
    main(sys.argv[1:])
