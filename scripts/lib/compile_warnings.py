#!/usr/bin/python3
"""Every translation unit of a CMake build, compiled as far as diagnostics.

    compile_warnings.py BUILD/compile_commands.json JOBS

Runs each command of the compilation database with -fsyntax-only in place
of its output: the compiler parses, checks and warns as in a real build
(the flags carry -Werror), but generates no code, which is most of a
compile's time. A second compiler's warnings are what the test command
wants of it; the first compiler's build is the one that runs the suite.
Prints the diagnostics of every unit that fails, and exits 1 if any did.
"""
import concurrent.futures
import json
import shlex
import subprocess
import sys

# Options that name an output or a dependency file, and -c, which asks for
# an object file: no output is made (clang warns of an unused -c).
WITH_VALUE = {"-o", "-MF", "-MT", "-MQ"}
ALONE = {"-MD", "-MMD", "-c"}


def syntax_only(command):
    words = shlex.split(command)
    kept = []
    skip = False
    for word in words:
        if skip:
            skip = False
        elif word in WITH_VALUE:
            skip = True
        elif word not in ALONE:
            kept.append(word)
    return kept + ["-fsyntax-only"]


def check(entry):
    command = entry.get("command") or shlex.join(entry["arguments"])
    result = subprocess.run(syntax_only(command), cwd=entry["directory"],
                            capture_output=True, text=True, check=False)
    return entry["file"], result.returncode, result.stdout + result.stderr


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: compile_warnings.py COMPILE_COMMANDS JOBS")
    with open(sys.argv[1], encoding="utf-8") as database:
        entries = json.load(database)
    with concurrent.futures.ThreadPoolExecutor(int(sys.argv[2])) as pool:
        results = list(pool.map(check, entries))
    failed = [(name, text) for name, status, text in results if status != 0]
    for name, text in failed:
        print(f"{name}:\n{text}")
    print(f"{len(entries)} units checked, {len(failed)} with errors")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
