"""Converting a folder tree of XWD files on a Dask cluster.

    python3 -m pillow_xwd.dask_convert IN_ROOT OUT_ROOT                # a cluster of this machine
    python3 -m pillow_xwd.dask_convert --scheduler tcp://HOST:8786 IN_ROOT OUT_ROOT

Every file below IN_ROOT whose name matches --glob (default *.xwd), or every
file named in --list, is converted into the same place below OUT_ROOT, its
.xwd suffix changed to that of --to (default png). Each task converts a
batch of files, through pillow_xwd in the worker (--engine pillow, the
default) or by running xwdconv there (--engine xwdconv). A file that fails is
recorded with its message and the job goes on; the files of tasks whose
worker died are tried again one at a time, alone, so that only a file that
kills a worker is blamed. Outputs appear whole or not at all, and only
below OUT_ROOT (see docs/dask.md).

From a program:

    from distributed import Client
    from pillow_xwd.dask_convert import convert_tree
    report = convert_tree(Client("tcp://HOST:8786"), "dumps", "pngs")
    for path, message in report.failures: ...

The workers read IN_ROOT and write OUT_ROOT by the same paths as the
program that submits the job: on more than one machine, a shared file system.
"""

import argparse
import fnmatch
import json
import os
import subprocess
import sys
import time
import uuid
from collections import namedtuple

from . import _output_tree

__all__ = ["convert_tree", "local_cluster", "plan", "Report", "Job", "main"]

ENGINES = ("pillow", "xwdconv")
XWDCONV_TYPES = ("png", "ppm", "pgm", "pbm", "pam", "xwd")
# The failure of a file that its worker died on.
_WORKER_DIED = "its worker died while converting it (a crash, or killed for memory): %s"

# A conversion: paths relative to the input and the output root.
Job = namedtuple("Job", "source target")
# What every task needs besides its jobs. `engine` is a name of ENGINES or a
# function(source_path, output_fd, extension) that writes the output.
Settings = namedtuple("Settings", "in_root out_root extension engine xwdconv existing")


class Report:
    """What became of a job: counts, and (source, message) for each failure."""

    def __init__(self, total, started):
        self.total = total
        self.started = started  # time.monotonic() when the job began
        self.converted = 0
        self.skipped = 0
        self.failures = []
        self.seconds = 0.0

    def done(self):
        return self.converted + self.skipped + len(self.failures)

    def as_json(self):
        return {"total": self.total, "converted": self.converted, "skipped": self.skipped,
                "failed": [{"file": path, "error": message} for path, message in self.failures],
                "seconds": round(self.seconds, 3)}


# ---- Planning, in the program that submits the job ----

def target_of(source, extension):
    """The output's relative path: the source's, with .xwd (any case) changed to
    .EXTENSION, or .EXTENSION added to a name without it."""
    stem, suffix = os.path.splitext(source)
    return (stem if suffix.lower() == ".xwd" else source) + "." + extension


def walk(in_root, pattern):
    """(sources, failures): the relative paths of the files below `in_root`
    whose names match `pattern`, sorted, and a failure for each folder that
    could not be listed. Folder links are not followed (no loops)."""
    found, failures = [], []

    def unlisted(error):
        folder = os.path.relpath(error.filename, in_root) + "/"
        failures.append((folder, "cannot list the folder: %s" % error.strerror))

    for folder, folders, files in os.walk(in_root, onerror=unlisted):
        for name in files:
            if fnmatch.fnmatchcase(name, pattern):
                found.append(os.path.relpath(os.path.join(folder, name), in_root))
    found.sort()
    return found, failures


def plan(sources, extension):
    """(jobs, failures) for relative source paths: a path that leaves its
    root, or a second source that would write an output already claimed,
    fails before anything runs."""
    jobs, failures, claimed = [], [], {}
    for source in sources:
        try:
            parts = _output_tree.relative_parts(source)
        except _output_tree.OutsideRootError as error:
            failures.append((source, "refused: %s" % error))
            continue
        source = "/".join(parts)
        target = target_of(source, extension)
        earlier = claimed.setdefault(target, source)
        if earlier != source:
            failures.append((source, "writes the same output %s as %s" % (target, earlier)))
            continue
        jobs.append(Job(source, target))
    return jobs, failures


# ---- The tasks, on the workers ----

def _message(error):
    text = str(error).strip()
    return text if text else type(error).__name__


_NOT_XWD = "not an XWD file: the filter does not recognise it"
# Formats that hold a palette image as it is; others get its colours.
_PALETTE_FORMATS = ("PNG", "GIF", "TIFF", "BMP", "XWD")


def convert_with_pillow(source, output_fd, extension):
    """Opens `source` through pillow_xwd (the XWD format only) and saves it
    in the format Pillow names for `extension`."""
    from PIL import Image, UnidentifiedImageError

    image_format = Image.registered_extensions().get("." + extension)
    if image_format is None or image_format not in Image.SAVE:
        raise ValueError("Pillow cannot write .%s files" % extension)
    try:
        image = Image.open(source, formats=["XWD"])
    except UnidentifiedImageError:
        raise ValueError(_NOT_XWD) from None
    with image:
        image.load()
        if image.mode == "P" and image_format not in _PALETTE_FORMATS:
            image = image.convert("RGB")
        with os.fdopen(os.dup(output_fd), "wb") as stream:
            image.save(stream, format=image_format)


def convert_with_xwdconv(source, output_fd, extension, program):
    """Runs `program convert --to EXTENSION SOURCE -`, its output into the file."""
    if extension not in XWDCONV_TYPES:
        raise ValueError("xwdconv writes %s, not .%s" % (", ".join(XWDCONV_TYPES), extension))
    # xwdconv reads PNG and PNM files too; an XWD name is not enough.
    from . import _native

    with open(source, "rb") as head:
        if not _native.passes_probe(head.read(_native.HEADER_BYTES)):
            raise ValueError(_NOT_XWD)
    # The source is an absolute path: never taken for an option or for
    # standard input, whatever the file is called.
    result = subprocess.run([program, "convert", "--to", extension, os.path.abspath(source), "-"],
                            stdin=subprocess.DEVNULL, stdout=output_fd, stderr=subprocess.PIPE,
                            check=False)
    if result.returncode == 0:
        return
    said = result.stderr.decode("utf-8", "replace").strip().splitlines()
    if result.returncode < 0:
        raise RuntimeError("xwdconv was ended by signal %d" % -result.returncode)
    last = said[-1] if said else "failed with status %d" % result.returncode
    # xwdconv names the file in its message; the report names it already.
    prefix = "xwdconv: %s: " % os.path.abspath(source)
    raise RuntimeError(last[len(prefix):] if last.startswith(prefix) else last)


def _write(settings, source_path, output_fd):
    if callable(settings.engine):
        settings.engine(source_path, output_fd, settings.extension)
    elif settings.engine == "xwdconv":
        convert_with_xwdconv(source_path, output_fd, settings.extension, settings.xwdconv)
    else:
        convert_with_pillow(source_path, output_fd, settings.extension)


def _convert_one(job, root_fd, settings):
    """(source, "converted" | "skipped" | "failed", message)."""
    try:
        parts = _output_tree.relative_parts(job.target)
        source_path = os.path.join(settings.in_root, *_output_tree.relative_parts(job.source))
        folder = _output_tree.open_folder(root_fd, parts[:-1])
        try:
            if settings.existing == "skip" and _output_tree.exists(folder, parts[-1]):
                return job.source, "skipped", ""
            with _output_tree.OutputFile(folder, parts[-1], settings.existing == "replace") as out:
                _write(settings, source_path, out.fd)
                out.commit()
        finally:
            os.close(folder)
    except FileExistsError:
        return job.source, "failed", ("the output %s exists with other contents (--force "
                                      "replaces it, --skip-existing keeps it)" % job.target)
    except Exception as error:  # a file's failure is recorded; the batch goes on
        return job.source, "failed", _message(error)
    return job.source, "converted", ""


def convert_batch(jobs, settings):
    """Converts `jobs` on this worker; a result for each."""
    try:
        root_fd = _output_tree.open_root(settings.out_root)
    except OSError as error:
        return [(job.source, "failed", "cannot open the output folder: %s" % _message(error))
                for job in jobs]
    try:
        return [_convert_one(job, root_fd, settings) for job in jobs]
    finally:
        os.close(root_fd)


# ---- Running a job on a cluster ----

def _record(report, results):
    for source, status, message in results:
        if status == "converted":
            report.converted += 1
        elif status == "skipped":
            report.skipped += 1
        else:
            report.failures.append((source, message))


def _take(future, batch, report):
    """Records what became of the task `future` of `batch`; returns Dask's
    account of it instead when its worker died."""
    from concurrent.futures import CancelledError

    from distributed import KilledWorker

    try:
        # A result lost with its worker before it came here is made again:
        # result() waits for it.
        results = future.result()
    except KilledWorker as error:
        return error
    except CancelledError:
        raise RuntimeError("the cluster dropped the job (did its scheduler stop?)") from None
    except Exception as error:  # the task itself failed, as on a worker without pillow_xwd
        message = "its task failed: %s" % _message(error)
        report.failures.extend((job.source, message) for job in batch)
    else:
        _record(report, results)
    finally:
        future.release()
    return None


def run_jobs(client, jobs, settings, batch_size, report, progress=None):
    """Runs the jobs, `batch_size` a task, and records into `report`;
    `progress(report)` after each task.

    A worker that dies takes with it every task it was running, not only
    the one that killed it: the files of those tasks are tried again once
    the rest is done, one at a time, alone on the cluster, and only a file
    that kills a worker on its own is blamed."""
    from distributed import as_completed

    batches = [jobs[start:start + batch_size] for start in range(0, len(jobs), batch_size)]
    futures = client.map(convert_batch, batches, settings=settings, pure=False, key="xwd-convert")
    batch_of = dict(zip(futures, batches))
    suspects = []
    for future in as_completed(list(batch_of)):
        batch = batch_of.pop(future)
        if _take(future, batch, report) is not None:
            suspects.extend(batch)
        if progress is not None:
            progress(report)
    for job in suspects:
        alone = client.submit(convert_batch, [job], settings=settings, pure=False,
                              key="xwd-convert-alone-%s" % uuid.uuid4().hex)
        error = _take(alone, [job], report)
        if error is not None:
            report.failures.append((job.source, _WORKER_DIED % error))
        if progress is not None:
            progress(report)


def convert_tree(client, in_root, out_root, to="png", engine="pillow", pattern="*.xwd",
                 sources=None, existing="fail", batch_size=16, xwdconv="xwdconv",
                 progress=None):
    """Converts the files below `in_root` (those whose names match `pattern`,
    or the relative paths `sources`) into the same places below `out_root`
    on the cluster of `client`. An output that exists already is a failure
    (`existing="fail"`, unless it holds exactly what the conversion writes),
    left as it is (`"skip"`) or replaced (`"replace"`). Returns a Report;
    raises only for what stops the whole job (no input folder, an output
    folder that cannot be made). `progress(report)` is called as tasks end."""
    started = time.monotonic()
    if existing not in ("fail", "skip", "replace"):
        raise ValueError("existing must be fail, skip or replace, not %r" % (existing,))
    if not callable(engine) and engine not in ENGINES:
        raise ValueError("engine must be one of %s, or a function" % ", ".join(ENGINES))
    in_root = os.path.abspath(in_root)
    out_root = os.path.abspath(out_root)
    if not os.path.isdir(in_root):
        raise FileNotFoundError("no input folder %s" % in_root)
    os.makedirs(out_root, exist_ok=True)
    unlisted = []
    if sources is None:
        sources, unlisted = walk(in_root, pattern)
    jobs, refused = plan(sources, to)
    report = Report(len(jobs) + len(refused) + len(unlisted), started)
    report.failures.extend(unlisted + refused)
    settings = Settings(in_root, out_root, to, engine, xwdconv, existing)
    run_jobs(client, jobs, settings, max(1, batch_size), report, progress)
    report.failures.sort()
    report.seconds = time.monotonic() - report.started
    return report


# ---- The command line ----

def _arguments(argv):
    parser = argparse.ArgumentParser(
        prog="python3 -m pillow_xwd.dask_convert",
        description="Convert a folder tree of XWD files on a Dask cluster, into the same tree "
                    "of outputs; a file that fails is reported and the job goes on.",
        epilog="Exit status: 0 when every file converted (or was skipped), 1 when any failed, "
               "2 for a bad command line.")
    parser.add_argument("in_root", metavar="IN_ROOT", help="the folder tree of XWD files")
    parser.add_argument("out_root", metavar="OUT_ROOT",
                        help="where the outputs go (made if missing)")
    cluster = parser.add_mutually_exclusive_group()
    cluster.add_argument("--scheduler", metavar="ADDRESS",
                         help="a running scheduler, as tcp://HOST:PORT (default: a cluster of "
                              "worker processes on this machine, on 127.0.0.1 only)")
    cluster.add_argument("--workers", type=int, metavar="N",
                         help="worker processes of the local cluster (default: Dask's choice)")
    parser.add_argument("--threads-per-worker", type=int, metavar="N",
                        help="threads of each local worker (default: Dask's choice)")
    parser.add_argument("--to", default="png", metavar="EXT",
                        help="the outputs' type, by extension (default: png)")
    parser.add_argument("--engine", choices=ENGINES, default="pillow",
                        help="pillow: pillow_xwd in the worker (default); xwdconv: run xwdconv, "
                             "which writes %s" % ", ".join(XWDCONV_TYPES))
    parser.add_argument("--xwdconv", default="xwdconv", metavar="PROGRAM",
                        help="the xwdconv the workers run (default: xwdconv on their PATH)")
    inputs = parser.add_mutually_exclusive_group()
    inputs.add_argument("--glob", default="*.xwd", metavar="PATTERN",
                        help="which file names below IN_ROOT to convert (default: *.xwd; "
                             "'*' for all, as dumps are found by content)")
    inputs.add_argument("--list", metavar="FILE",
                        help="convert the files named in FILE, one path relative to IN_ROOT a line")
    existing = parser.add_mutually_exclusive_group()
    existing.add_argument("--force", action="store_const", dest="existing", const="replace",
                          help="replace outputs that exist")
    existing.add_argument("--skip-existing", action="store_const", dest="existing", const="skip",
                          help="leave outputs that exist as they are (to resume a job)")
    parser.add_argument("--batch", type=int, default=16, metavar="N",
                        help="files a task (default: 16)")
    parser.add_argument("--report", metavar="FILE.json",
                        help="also write the counts and every failure as JSON")
    arguments = parser.parse_args(argv)
    for name in ("workers", "threads_per_worker", "batch"):
        value = getattr(arguments, name)
        if value is not None and value < 1:
            parser.error("--%s must be 1 or more" % name.replace("_", "-"))
    if arguments.engine == "xwdconv" and arguments.to not in XWDCONV_TYPES:
        parser.error("--engine xwdconv writes %s, not %s"
                     % (", ".join(XWDCONV_TYPES), arguments.to))
    if arguments.engine == "pillow" and not _pillow_writes(arguments.to):
        parser.error("Pillow cannot write .%s files" % arguments.to)
    return arguments


def _pillow_writes(extension):
    from PIL import Image

    return Image.registered_extensions().get("." + extension) in Image.SAVE


def _read_list(path):
    with open(path, encoding="utf-8") as lines:
        return [line.rstrip("\n") for line in lines if line.strip()]


def local_cluster(workers=None, threads_per_worker=None):
    """A cluster of worker processes on this machine that listens on the
    loopback interface only, with no dashboard."""
    from distributed import LocalCluster

    # Each server has an HTTP side (health, metrics) that listens on every
    # interface unless given an address; the scheduler's dashboard is off,
    # a worker's shows only with Bokeh installed.
    return LocalCluster(n_workers=workers, threads_per_worker=threads_per_worker,
                        processes=True, host="127.0.0.1", scheduler_port=0,
                        dashboard_address="127.0.0.1:0", scheduler_kwargs={"dashboard": False},
                        worker_dashboard_address="127.0.0.1:0")


def _print_summary(report, out):
    rate = report.total / report.seconds if report.seconds > 0 else 0.0
    out.write("converted %d of %d files in %.2f s (%.1f files/s)" %
              (report.converted, report.total, report.seconds, rate))
    if report.skipped:
        out.write(", %d skipped (their outputs exist)" % report.skipped)
    out.write("; failed:\n" if report.failures else "\n")
    for path, message in report.failures:
        out.write("  %s: %s\n" % (path, message))


# How often the command line tells how far a job has got.
_PROGRESS_SECONDS = 10


class _Progress:
    """A line on standard error now and then while a long job runs."""

    def __init__(self, out, interval=_PROGRESS_SECONDS):
        self.out = out
        self.interval = interval
        self.last = time.monotonic()

    def __call__(self, report):
        now = time.monotonic()
        if now - self.last >= self.interval and report.done() < report.total:
            self.last = now
            self.out.write("[%d/%d] %d converted, %d skipped, %d failed, %.0f s\n" %
                           (report.done(), report.total, report.converted, report.skipped,
                            len(report.failures), now - report.started))
            self.out.flush()


def _run(arguments, client):
    sources = _read_list(arguments.list) if arguments.list else None
    return convert_tree(client, arguments.in_root, arguments.out_root, to=arguments.to,
                        engine=arguments.engine, pattern=arguments.glob, sources=sources,
                        existing=arguments.existing or "fail", batch_size=arguments.batch,
                        xwdconv=arguments.xwdconv, progress=_Progress(sys.stderr))


def main(argv=None):
    arguments = _arguments(argv)
    from distributed import Client

    try:
        if arguments.scheduler:
            with Client(arguments.scheduler) as client:
                report = _run(arguments, client)
        else:
            with local_cluster(arguments.workers, arguments.threads_per_worker) as cluster, \
                    Client(cluster) as client:
                report = _run(arguments, client)
    except (OSError, ValueError, RuntimeError) as error:
        sys.stderr.write("dask_convert: %s\n" % _message(error))
        return 1
    _print_summary(report, sys.stderr)
    if arguments.report:
        try:
            with open(arguments.report, "w", encoding="utf-8") as out:
                json.dump(report.as_json(), out, indent=1)
                out.write("\n")
        except OSError as error:
            sys.stderr.write("dask_convert: cannot write the report: %s\n" % error)
            return 1
    return 1 if report.failures else 0


if __name__ == "__main__":
    # The tasks are this module's functions: imported by their package's
    # name, the workers find them by reference rather than as copies.
    from pillow_xwd import dask_convert

    sys.exit(dask_convert.main())
