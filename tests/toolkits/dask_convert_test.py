"""The Dask recipe (pillow_xwd.dask_convert) as its users run it: the
command line against a running cluster and with a cluster of its own, and
the function from a program, on a cluster of worker processes on 127.0.0.1.

Every fixture of tests/data, spread over a folder tree, must come out at
its mirrored place with libX11's pixels (xwd_expected); hostile files
(cut short, garbage, empty, another format) must come out as failures with
their messages, and leave nothing behind; paths and links that lead out of
the output folder must be refused; a file that kills its worker must be the
one blamed.

Run by scripts/test-dask.sh with /usr/bin/python3, the installed prefix's
dist-packages on PYTHONPATH, and in the environment:
  XWD_PREFIX     the prefix (its bin/xwdconv is the xwdconv engine's)
  XWD_EXPECTED   the xwd_expected program (tests/toolkits/expected_pixels.cpp)
"""

import glob
import json
import logging
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import dask
import psutil
from PIL import Image

from pillow_xwd import _output_tree, dask_convert

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = sorted(glob.glob(os.path.join(HERE, "..", "data", "*.xwd")))
PREFIX = os.environ["XWD_PREFIX"]
EXPECTED = os.environ["XWD_EXPECTED"]
XWDCONV = os.path.join(PREFIX, "bin", "xwdconv")
# No step of a test may hang the suite.
TIMEOUT = 120


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def read(path):
    with open(path, "rb") as source:
        return source.read()


def files_below(root):
    """Every file and link below `root`, as relative paths."""
    found = set()
    for folder, folders, files in os.walk(root):
        for name in files + [f for f in folders if os.path.islink(os.path.join(folder, f))]:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def make_tree(root):
    """The fixtures over three folders, one without its extension, and the
    hostile files; returns (fixture of each good source, hostile sources)."""
    good = {}
    for index, fixture in enumerate(FIXTURES):
        folder = ("shots", "shots/2026/12", "farm/run-7")[index % 3]
        source = "%s/%s" % (folder, os.path.basename(fixture))
        write(os.path.join(root, source), read(fixture))
        good[source] = fixture
    # Dumps are found by their contents: one without an extension.
    write(os.path.join(root, "farm", "screen"), read(FIXTURES[0]))
    good["farm/screen"] = FIXTURES[0]
    truecolor = read(os.path.join(HERE, "..", "data", "im_truecolor.xwd"))
    palette = os.path.join(HERE, "..", "data", "im_palette.xwd")
    hostile = {
        "bad/cut.xwd": truecolor[:len(truecolor) // 2],
        "bad/header-only.xwd": truecolor[:100],
        "bad/garbage.xwd": bytes((i * 7919 + 13) % 251 for i in range(4000)),
        "bad/empty.xwd": b"",
    }
    for source, data in hostile.items():
        write(os.path.join(root, source), data)
    # Another format under an XWD name is no XWD file, though Pillow reads it.
    with Image.open(palette) as im:
        im.save(os.path.join(root, "bad", "photo.xwd"), format="PNG")
    return good, set(hostile) | {"bad/photo.xwd"}


class ClusterTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A task whose worker dies is given up at once (the test of a file
        # that kills its worker would otherwise kill three more), so that
        # the tasks beside it die with it for good, as they may with more
        # tries: the recipe must sort the innocent from the guilty.
        cls.config = dask.config.set({"distributed.scheduler.allowed-failures": 0})
        cls.config.__enter__()
        cls.cluster = dask_convert.local_cluster(workers=2, threads_per_worker=2)
        from distributed import Client

        cls.client = Client(cls.cluster, timeout=TIMEOUT)
        cls.work = tempfile.mkdtemp(prefix="dask-convert-")
        cls.inputs = os.path.join(cls.work, "in")
        cls.good, cls.hostile = make_tree(cls.inputs)

    @classmethod
    def tearDownClass(cls):
        cls.client.close()
        cls.cluster.close()
        cls.config.__exit__(None, None, None)
        shutil.rmtree(cls.work)

    def fresh(self, name):
        path = os.path.join(self.work, name)
        shutil.rmtree(path, ignore_errors=True)
        return path

    def run_command(self, *arguments):
        command = [sys.executable, "-m", "pillow_xwd.dask_convert", *arguments]
        return subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=TIMEOUT, check=False)

    def assert_pixels(self, fixture, output):
        """The output holds libX11's pixels of the fixture."""
        picture = output
        if not output.endswith(".ppm"):
            picture = output + ".check.ppm"
            with Image.open(output) as im:
                im.convert("RGB").save(picture, format="PPM")
        checked = subprocess.run([EXPECTED, "check", fixture, picture], capture_output=True,
                                 text=True, timeout=TIMEOUT, check=False)
        if picture != output:
            os.remove(picture)
        self.assertEqual(checked.returncode, 0,
                         "%s: %s" % (output, checked.stdout + checked.stderr))

    def assert_converted_tree(self, outputs, report, extension):
        """Every good source converted, to its pixels, at its mirrored place;
        every hostile one failed with a message; nothing else written."""
        targets = {dask_convert.target_of(source, extension): fixture
                   for source, fixture in self.good.items()}
        self.assertEqual(files_below(outputs), set(targets))
        for target, fixture in sorted(targets.items()):
            self.assert_pixels(fixture, os.path.join(outputs, target))
        failed = {entry["file"]: entry["error"] for entry in report["failed"]}
        self.assertEqual(set(failed), self.hostile)
        for source, message in failed.items():
            self.assertTrue(message and "Traceback" not in message, "%s: %r" % (source, message))
        self.assertEqual(report["converted"], len(self.good))
        self.assertEqual(report["total"], len(self.good) + len(self.hostile))

    def test_command_on_a_running_cluster_with_pillow(self):
        outputs = self.fresh("pngs")
        report_path = os.path.join(self.work, "pngs.json")
        done = self.run_command("--scheduler", self.cluster.scheduler_address, "--glob", "*",
                                "--batch", "4", "--report", report_path, self.inputs, outputs)
        self.assertEqual(done.returncode, 1, done.stderr)
        report = json.loads(read(report_path))
        self.assert_converted_tree(outputs, report, "png")
        self.assertIn("not an XWD file", {e["file"]: e["error"] for e in report["failed"]}
                      ["bad/photo.xwd"])
        for source in self.hostile:
            self.assertIn("  %s: " % source, done.stderr)

    def test_command_with_its_own_cluster_and_xwdconv(self):
        outputs = self.fresh("ppms")
        report_path = os.path.join(self.work, "ppms.json")
        done = self.run_command("--workers", "2", "--threads-per-worker", "1", "--engine",
                                "xwdconv", "--xwdconv", XWDCONV, "--to", "ppm", "--glob", "*",
                                "--report", report_path, self.inputs, outputs)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assert_converted_tree(outputs, json.loads(read(report_path)), "ppm")

    def test_threads_of_one_worker_and_every_file_converted(self):
        # pillow_xwd's native calls release the interpreter's lock: threads
        # of one worker decode side by side.
        outputs = self.fresh("threads")
        listed = os.path.join(self.work, "good.txt")
        write(listed, "".join(source + "\n" for source in sorted(self.good)).encode())
        done = self.run_command("--workers", "1", "--threads-per-worker", "4", "--batch", "1",
                                "--list", listed, self.inputs, outputs)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("converted %d of %d files" % (len(self.good), len(self.good)), done.stderr)
        for source, fixture in sorted(self.good.items()):
            self.assert_pixels(fixture,
                               os.path.join(outputs, dask_convert.target_of(source, "png")))

    def test_bad_command_lines_exit_2(self):
        for arguments in (["--engine", "xwdconv", "--to", "jpg"], ["--batch", "0"],
                          ["--to", "nosuchtype"]):
            done = self.run_command(*arguments, self.inputs, self.fresh("unused"))
            self.assertEqual(done.returncode, 2, (arguments, done.stderr))
            self.assertFalse(os.path.exists(os.path.join(self.work, "unused")))

    def test_the_cluster_listens_on_loopback_only(self):
        # The scheduler and the nannies run in this process, the workers
        # below it; each has its address and an HTTP side.
        here = psutil.Process()
        processes = [here] + here.children(recursive=True)
        listening = [connection.laddr for process in processes
                     for connection in process.connections(kind="inet")
                     if connection.status == psutil.CONN_LISTEN]
        self.assertGreaterEqual(len(listening), 8, listening)
        for address in listening:
            self.assertEqual(address.ip, "127.0.0.1", listening)

    def test_paths_that_leave_a_folder_are_refused(self):
        outputs = self.fresh("confined")
        outside = self.fresh("outside")
        os.makedirs(outside)
        write(os.path.join(self.work, "escape.xwd"), read(FIXTURES[0]))
        sources = ["../escape.xwd", "shots/../../escape.xwd", os.path.join(self.work, "escape.xwd"),
                   "./..", "farm/screen"]
        listed = os.path.join(self.work, "list.txt")
        write(listed, "".join(source + "\n" for source in sources).encode())
        report_path = os.path.join(self.work, "list.json")
        done = self.run_command("--scheduler", self.cluster.scheduler_address, "--list", listed,
                                "--report", report_path, self.inputs, outputs)
        self.assertEqual(done.returncode, 1, done.stderr)
        report = json.loads(read(report_path))
        failed = {entry["file"]: entry["error"] for entry in report["failed"]}
        self.assertEqual(set(failed), set(sources) - {"farm/screen"})
        for path, message in failed.items():
            self.assertIn("refused", message, path)
        self.assertEqual(files_below(outputs), {"farm/screen.png"})
        self.assertFalse(os.path.exists(os.path.join(self.work, "escape.png")))

    def test_links_in_the_output_tree_are_not_followed(self):
        outputs = self.fresh("linked")
        outside = self.fresh("outside")
        os.makedirs(os.path.join(outputs, "farm"))
        os.makedirs(outside)
        write(os.path.join(outside, "screen.png"), b"keep")
        # A folder link, and a link where the output file goes.
        os.symlink(outside, os.path.join(outputs, "shots"))
        os.symlink(os.path.join(outside, "screen.png"), os.path.join(outputs, "farm", "screen.png"))
        for existing in ("fail", "replace"):
            report = dask_convert.convert_tree(self.client, self.inputs, outputs,
                                               sources=["shots/" + os.path.basename(FIXTURES[0]),
                                                        "farm/screen"], existing=existing)
            self.assertEqual(os.listdir(outside), ["screen.png"], existing)
            self.assertEqual(read(os.path.join(outside, "screen.png")), b"keep", existing)
            failed = dict(report.failures)
            self.assertIn("symbolic link", failed["shots/" + os.path.basename(FIXTURES[0])])
        # Replacing put a file where the link was, and left the link's target.
        self.assertFalse(os.path.islink(os.path.join(outputs, "farm", "screen.png")))
        self.assert_pixels(FIXTURES[0], os.path.join(outputs, "farm", "screen.png"))

    def test_outputs_that_exist(self):
        outputs = self.fresh("existing")
        source = "shots/" + os.path.basename(FIXTURES[0])
        target = os.path.join(outputs, dask_convert.target_of(source, "png"))
        dask_convert.convert_tree(self.client, self.inputs, outputs, sources=[source])
        converted_bytes = read(target)
        cases = [  # existing, what is there, converted, skipped, failure, content after
            ("fail", b"old", 0, 0, "exists with other contents", b"old"),
            ("fail", converted_bytes, 1, 0, None, converted_bytes),
            ("skip", b"old", 0, 1, None, b"old"),
            ("replace", b"old", 1, 0, None, None),
        ]
        for existing, there, converted, skipped, failure, content in cases:
            write(target, there)
            report = dask_convert.convert_tree(self.client, self.inputs, outputs, sources=[source],
                                               existing=existing)
            self.assertEqual((report.converted, report.skipped), (converted, skipped), existing)
            if failure:
                self.assertIn(failure, dict(report.failures)[source])
            else:
                self.assertEqual(report.failures, [], existing)
            if content is not None:
                self.assertEqual(read(target), content, existing)
            else:
                self.assert_pixels(FIXTURES[0], target)
            self.assertEqual(files_below(outputs), {os.path.relpath(target, outputs)}, existing)

    def test_two_sources_for_one_output(self):
        inputs = self.fresh("clash-in")
        outputs = self.fresh("clash")
        write(os.path.join(inputs, "clash", "pic"), read(FIXTURES[0]))
        write(os.path.join(inputs, "clash", "pic.xwd"), read(FIXTURES[1]))
        report = dask_convert.convert_tree(self.client, inputs, outputs, pattern="*")
        self.assertEqual(report.converted, 1)
        self.assertIn("same output clash/pic.png", dict(report.failures)["clash/pic.xwd"])
        self.assert_pixels(FIXTURES[0], os.path.join(outputs, "clash", "pic.png"))

    def test_a_file_that_kills_its_worker_is_the_one_blamed(self):
        outputs = self.fresh("crash")
        sources = sorted(self.good)
        fatal = {sources[2], sources[len(sources) // 2]}
        # The workers' deaths are expected: the cluster need not tell.
        loggers = [logging.getLogger(name) for name in ("distributed", "distributed.client",
                                                        "distributed.scheduler",
                                                        "distributed.nanny")]
        levels = [logger.level for logger in loggers]
        for logger in loggers:
            logger.setLevel(logging.CRITICAL)
        try:
            report = dask_convert.convert_tree(self.client, self.inputs, outputs,
                                               sources=sources + ["bad/empty.xwd"],
                                               engine=crash_on(fatal), batch_size=4)
            self.client.wait_for_workers(2, timeout=TIMEOUT)
        finally:
            for logger, level in zip(loggers, levels):
                logger.setLevel(level)
        failed = dict(report.failures)
        self.assertEqual(set(failed), fatal | {"bad/empty.xwd"}, failed)
        for source in fatal:
            self.assertIn("worker died", failed[source])
        self.assertEqual(report.converted, len(sources) - len(fatal))
        # What the dying workers had written is gone with them.
        self.assertEqual(files_below(outputs),
                         {dask_convert.target_of(s, "png") for s in sources if s not in fatal})


class OutputTreeTest(unittest.TestCase):
    """The output files, written unnamed and, as on file systems without
    unnamed files (NFS among them), through a hidden partial file."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="output-tree-")
        self.root_fd = _output_tree.open_root(self.root)
        self.original_open_unnamed = _output_tree._open_unnamed

    def tearDown(self):
        _output_tree._open_unnamed = self.original_open_unnamed
        os.close(self.root_fd)
        shutil.rmtree(self.root)

    def each_mode(self):
        """Runs the loop's body with unnamed files, then with partial files."""
        for unnamed in (True, False):
            _output_tree._open_unnamed = (self.original_open_unnamed if unnamed
                                          else lambda folder_fd: None)
            with self.subTest(unnamed=unnamed):
                yield
            for name in os.listdir(self.root):
                os.remove(os.path.join(self.root, name))

    def output(self, name, data, replace=False, commit=True):
        folder = _output_tree.open_folder(self.root_fd, ())
        try:
            with _output_tree.OutputFile(folder, name, replace) as out:
                os.write(out.fd, data)
                if commit:
                    out.commit()
        finally:
            os.close(folder)

    def test_writes_whole_files_and_leaves_nothing_else(self):
        mask = os.umask(0)
        os.umask(mask)
        for _ in self.each_mode():
            self.output("kept.png", b"new")
            self.output("dropped.png", b"half", commit=False)
            self.assertEqual(os.listdir(self.root), ["kept.png"])
            self.assertEqual(read(os.path.join(self.root, "kept.png")), b"new")
            self.assertEqual(os.stat(os.path.join(self.root, "kept.png")).st_mode & 0o777,
                             0o666 & ~mask)

    def test_a_taken_name(self):
        elsewhere = self.root + "-elsewhere"
        write(elsewhere, b"same")
        self.addCleanup(os.remove, elsewhere)
        target = os.path.join(self.root, "out.png")
        cases = [  # what has the name, replace, raises, what it holds after
            (b"other", False, True, b"other"),
            (b"same", False, False, b"same"),
            (b"other", True, False, b"same"),
            ("link", False, True, None),  # a link to the same contents is no copy
            ("link", True, False, b"same"),
        ]
        for _ in self.each_mode():
            for there, replace, raises, after in cases:
                if there == "link":
                    os.symlink(elsewhere, target)
                else:
                    write(target, there)
                if raises:
                    with self.assertRaises(FileExistsError):
                        self.output("out.png", b"same", replace)
                else:
                    self.output("out.png", b"same", replace)
                self.assertEqual(os.listdir(self.root), ["out.png"], (there, replace))
                self.assertEqual(os.path.islink(target), after is None, (there, replace))
                if after is not None:
                    self.assertEqual(read(target), after, (there, replace))
                self.assertEqual(read(elsewhere), b"same")
                os.remove(target)

    def test_folders_are_walked_without_following_links(self):
        os.makedirs(os.path.join(self.root, "real"))
        os.symlink(os.path.join(self.root, "real"), os.path.join(self.root, "link"))
        os.symlink("/", os.path.join(self.root, "real", "link"))
        write(os.path.join(self.root, "file"), b"")
        for parts in (("link",), ("link", "below"), ("file", "below"), ("real", "link")):
            with self.assertRaises(_output_tree.OutsideRootError, msg=parts):
                os.close(_output_tree.open_folder(self.root_fd, parts))
        os.close(_output_tree.open_folder(self.root_fd, ("real", "new", "deeper")))
        self.assertTrue(os.path.isdir(os.path.join(self.root, "real", "new", "deeper")))

    def test_relative_parts(self):
        self.assertEqual(_output_tree.relative_parts("a//./b.xwd"), ("a", "b.xwd"))
        self.assertEqual(_output_tree.relative_parts("..a/b..xwd"), ("..a", "b..xwd"))
        for path in ("", ".", "./", "..", "a/../b", "/etc/passwd", "a\0b"):
            with self.assertRaises(_output_tree.OutsideRootError, msg=repr(path)):
                _output_tree.relative_parts(path)


def crash_on(fatal):
    """An engine that converts through pillow_xwd, but ends its worker's
    process half-way through writing a file of `fatal` (relative paths).
    (Defined in the test's main module, it travels to the workers by value.)"""
    def engine(source, output_fd, extension):
        if any(source.endswith("/" + path) for path in fatal):
            os.write(output_fd, b"\x89PNG half")
            os._exit(1)
        dask_convert.convert_with_pillow(source, output_fd, extension)
    return engine


if __name__ == "__main__":
    unittest.main(verbosity=2)
