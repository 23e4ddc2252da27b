#!/usr/bin/env python3
"""dualmaster-cli's completion in bash and zsh, typed into an interactive
shell on a pseudo-terminal as a person types it: a word, then TAB, then a key
bound to print the line as it now stands. Each check waits for that line (up
to a minute) and compares it whole. The ports come from the program itself,
through a port link folder of the test's own that holds COM901.

  completion_test.py --program-dir DIR --bash FILE --zsh-dir DIR
      the scripts of the source tree, the program of the build
  completion_test.py --installed
      the .deb's scripts where each shell finds them, the program on the PATH

Prints one line a check, PASS or FAIL; exits non-zero on any failure.
"""
import argparse
import os
import pty
import select
import shutil
import signal
import sys
import tempfile
import time

LIMIT = 60  # seconds for any one answer of a shell


class Shell:
    """An interactive shell on a pseudo-terminal of its own."""

    def __init__(self, argv, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execvpe(argv[0], argv, env)
        self.output = b""
        self.marks = 0

    def send(self, text):
        os.write(self.fd, text.encode())

    def await_text(self, text):
        """Reads until `text` appears after what was read before; the output
        up to it, or None after the limit."""
        wanted = text.encode()
        deadline = time.monotonic() + LIMIT
        while wanted not in self.output:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                return None
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                return None
            if not chunk:
                return None
            self.output += chunk
        before, _, self.output = self.output.partition(wanted)
        return before.decode(errors="replace")

    def run(self, command):
        """Runs a command and waits until the shell has done it: the mark it
        prints is computed, so the typed line itself never matches."""
        self.marks += 1
        self.send(f"{command}; echo done-$((1000 + {self.marks}))\n")
        return self.await_text(f"done-{1000 + self.marks}") is not None

    def completed(self, typed):
        """The line after `typed` and TAB, as the bound key prints it."""
        self.send(typed + "\t")
        self.send("\x14")  # Ctrl+T: print the line
        if self.await_text("<line:") is None:
            return None
        line = self.await_text(":line>")
        self.send("\x15")  # Ctrl+U: clear it, nothing is run
        return line

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)


# Ctrl+T prints the line between markers, Ctrl+U clears it.
BASH_PRINT_LINE = r"""bind -x '"\C-t": printf "<line:%s:line>\n" "$READLINE_LINE"'"""
ZSH_PRINT_LINE = r"""dm-print-line() { print -rn -- "<line:${BUFFER}:line>" }; zle -N dm-print-line; bindkey '^T' dm-print-line"""


def bash_shell(env, script):
    shell = Shell(["bash", "--norc", "--noprofile", "-i"], env)
    # Installed: bash-completion loads the script from its folder by the
    # command's name, as on a user's machine.
    setup = "source /usr/share/bash-completion/bash_completion" if script is None \
        else f"source '{script}'"
    ok = shell.run(setup) and shell.run(BASH_PRINT_LINE)
    return shell, ok


def zsh_shell(env, folder):
    shell = Shell(["zsh", "-f", "-i"], env)
    # Installed: the vendor folder is on zsh's own fpath.
    fpath = "" if folder is None else f"fpath=('{folder}' $fpath); "
    ok = shell.run(f"{fpath}autoload -Uz compinit; compinit -u -D") and shell.run(ZSH_PRINT_LINE)
    return shell, ok


def checks(impostor):
    """What is typed, and the line it must give. `impostor` is a program of
    the same name off the PATH: typed as the command, it is never run."""
    return [
    ("a command", "dualmaster-cli rea", "dualmaster-cli read "),
    ("the records command", "dualmaster-cli rec", "dualmaster-cli records "),
    ("a port from dualmaster-cli ports", "dualmaster-cli read COM90", "dualmaster-cli read COM901 "),
    ("the port of provision --port", "dualmaster-cli provision line.json --port COM9",
     "dualmaster-cli provision line.json --port COM901 "),
    ("a profile's key", "dualmaster-cli write COM901 com1.par", "dualmaster-cli write COM901 com1.parity="),
    ("a parity", "dualmaster-cli write COM901 com2.parity=o", "dualmaster-cli write COM901 com2.parity=odd "),
    ("a language", "dualmaster-cli --lang e", "dualmaster-cli --lang en "),
    ("a port, the command typed as another program's path", f"{impostor} read COM90",
     f"{impostor} read COM901 "),
    ]


# A program named dualmaster-cli that leaves a mark when it is run.
IMPOSTOR = """#!/bin/sh
touch "$(dirname "$0")/ran"
printf 'COM902\\tnot a port of this machine\\n'
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program-dir")
    parser.add_argument("--bash")
    parser.add_argument("--zsh-dir")
    parser.add_argument("--installed", action="store_true")
    arguments = parser.parse_args()

    work = tempfile.mkdtemp(prefix="dm-completion-")
    runtime = os.path.join(work, "runtime")
    links = os.path.join(runtime, "dualmaster", "ports")
    os.makedirs(links, mode=0o700)
    for folder in (runtime, os.path.dirname(links), links):
        os.chmod(folder, 0o700)
    os.symlink("/dev/null", os.path.join(links, "com901"))
    impostor = os.path.join(work, "elsewhere", "dualmaster-cli")
    os.makedirs(os.path.dirname(impostor))
    with open(impostor, "w", encoding="utf-8") as program:
        program.write(IMPOSTOR)
    os.chmod(impostor, 0o755)
    ran = os.path.join(work, "elsewhere", "ran")
    path = os.environ.get("PATH", "/usr/bin:/bin")
    if not arguments.installed:
        path = os.path.abspath(arguments.program_dir) + os.pathsep + path
    env = {"PATH": path, "HOME": work, "XDG_RUNTIME_DIR": runtime, "TERM": "dumb",
           "LC_ALL": "C.UTF-8", "PS1": "$ ", "PROMPT": "$ "}

    failures = 0
    shells = [("bash", lambda: bash_shell(env, None if arguments.installed else arguments.bash)),
              ("zsh", lambda: zsh_shell(env, None if arguments.installed else arguments.zsh_dir)),
              # Its descriptions in English where the locale is English
              # (C.UTF-8 above gives the program's Chinese): both must work.
              ("zsh in English", lambda: zsh_shell({**env, "LC_ALL": "en_US.UTF-8"},
                                                   None if arguments.installed
                                                   else arguments.zsh_dir))]
    for name, start in shells:
        shell, ready = start()
        try:
            if not ready:
                failures += 1
                print(f"FAIL\t{name}: the shell did not set up\t{shell.output[-500:]!r}")
                continue
            for what, typed, wanted in checks(impostor):
                line = shell.completed(typed)
                if os.path.exists(ran):
                    failures += 1
                    print(f"FAIL\t{name}: {what}: {impostor} was run")
                    os.remove(ran)
                elif line == wanted:
                    print(f"PASS\t{name}: {what}")
                else:
                    failures += 1
                    print(f"FAIL\t{name}: {what}: {typed!r} + TAB gave {line!r}, not {wanted!r}")
        finally:
            shell.close()
    shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
