"""Files written below an output folder that no path can leave, each of which
appears whole or not at all.

A path below the root is walked one folder at a time through descriptors
opened with O_NOFOLLOW, so that neither ".." nor a symbolic link planted in
the output tree (to /etc, say) leads a write outside the root, even when the
tree changes while the files are written. An output never replaces a file
unless asked to, but a file that holds exactly what is written counts as
written (a task run again after its worker died finds its own outputs). A
file is written unnamed (O_TMPFILE) and linked under its name once complete:
a failure, or a worker killed part-way, leaves nothing behind. Where the
file system has no unnamed files, a hidden partial file beside the target
takes its place; it is removed on failure (only a kill can leave it behind).
"""

import errno
import os
import secrets

_FOLDER_FLAGS = os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC
_FILE_MODE = 0o666  # less the umask, as for any new file
_COMPARED_BYTES = 1 << 20


class OutsideRootError(ValueError):
    """A path that would leave its root, or a link or file where a folder
    should be."""


def relative_parts(path):
    """The names along `path`, a relative path that stays below its root."""
    if not path or "\0" in path:
        raise OutsideRootError("an empty path, or one with a NUL byte")
    if path.startswith("/"):
        raise OutsideRootError("an absolute path, not one inside the folder")
    parts = tuple(part for part in path.split("/") if part not in ("", "."))
    if ".." in parts:
        raise OutsideRootError("a path with '..', which may leave the folder")
    if not parts:
        raise OutsideRootError("a path that names the folder itself")
    return parts


def open_root(root):
    """A descriptor of the output root (which may itself be a link)."""
    return os.open(root, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)


def open_folder(root_fd, parts):
    """A descriptor of the folder `parts` below `root_fd`, made where it is
    missing; OutsideRootError where a link or a file stands in the way."""
    folder = os.dup(root_fd)
    try:
        for depth, part in enumerate(parts, 1):
            try:
                os.mkdir(part, 0o777, dir_fd=folder)
            except FileExistsError:
                pass
            try:
                child = os.open(part, _FOLDER_FLAGS, dir_fd=folder)
            except OSError as error:
                if error.errno in (errno.ELOOP, errno.ENOTDIR):
                    raise OutsideRootError(
                        "%s in the output folder is a symbolic link or a file, not a folder"
                        % "/".join(parts[:depth])) from None
                raise
            os.close(folder)
            folder = child
        return folder
    except BaseException:
        os.close(folder)
        raise


def exists(folder_fd, name):
    """Whether `name` is taken in the folder (by anything, a link too)."""
    try:
        os.stat(name, dir_fd=folder_fd, follow_symlinks=False)
    except FileNotFoundError:
        return False
    return True


def _open_unnamed(folder_fd):
    """An unnamed file in the folder, or None where there can be none."""
    if not hasattr(os, "O_TMPFILE") or not os.path.isdir("/proc/self/fd"):
        return None
    try:
        return os.open(".", os.O_TMPFILE | os.O_RDWR | os.O_CLOEXEC, _FILE_MODE,
                       dir_fd=folder_fd)
    except OSError as error:
        if error.errno in (errno.EOPNOTSUPP, errno.EISDIR, errno.EINVAL):
            return None
        raise


def _hidden_name(name):
    return ".%s.partial-%d-%s" % (name, os.getpid(), secrets.token_hex(4))


class OutputFile:
    """The output `name` in the folder `folder_fd`: write to `fd`, then
    commit(). Closing without a commit leaves nothing.

    With `replace`, the output takes the place of what has the name.
    Without, a name that is taken is kept: commit() raises FileExistsError,
    unless what has the name is a file with exactly the contents written
    (as when a conversion runs again after its first run was cut short)."""

    def __init__(self, folder_fd, name, replace):
        self._folder = folder_fd
        self._name = name
        self._replace = replace
        self._partial = None
        self._committed = False
        self.fd = _open_unnamed(folder_fd)
        if self.fd is None:
            self._partial = _hidden_name(name)
            self.fd = os.open(self._partial,
                              os.O_RDWR | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC,
                              _FILE_MODE, dir_fd=folder_fd)

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def _link_as(self, name):
        """Gives the written file the name `name`, only if it is free."""
        if self._partial is None:
            os.link("/proc/self/fd/%d" % self.fd, name, dst_dir_fd=self._folder,
                    follow_symlinks=True)
        else:
            os.link(self._partial, name, src_dir_fd=self._folder, dst_dir_fd=self._folder,
                    follow_symlinks=False)

    def commit(self):
        if self._replace:
            # A name cannot be linked over: the file takes a hidden name and
            # is renamed over the target, which replaces it in one step.
            hidden = self._partial
            if hidden is None:
                hidden = _hidden_name(self._name)
                self._link_as(hidden)
            try:
                os.rename(hidden, self._name, src_dir_fd=self._folder, dst_dir_fd=self._folder)
            except OSError:
                os.unlink(hidden, dir_fd=self._folder)
                self._partial = None
                raise
        else:
            try:
                self._link_as(self._name)
            except FileExistsError:
                if not self._holds_the_same():
                    raise
            if self._partial is not None:
                os.unlink(self._partial, dir_fd=self._folder)
        self._partial = None
        self._committed = True

    def _holds_the_same(self):
        """Whether the name is a file (not a link) with the contents written."""
        try:
            taken = os.open(self._name, os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC,
                            dir_fd=self._folder)
        except OSError:
            return False
        try:
            if os.fstat(taken).st_size != os.fstat(self.fd).st_size:
                return False
            offset = 0
            while True:
                ours = os.pread(self.fd, _COMPARED_BYTES, offset)
                if ours != os.pread(taken, _COMPARED_BYTES, offset):
                    return False
                if not ours:
                    return True
                offset += len(ours)
        finally:
            os.close(taken)

    def close(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None
        if self._partial is not None and not self._committed:
            try:
                os.unlink(self._partial, dir_fd=self._folder)
            except FileNotFoundError:
                pass
            self._partial = None
