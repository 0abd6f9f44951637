"""Writes a file so that readers see either its previous content or the
complete new one: the data goes to a temporary file beside it, which is
renamed over it once written and flushed. On any failure (an interruption
included) the temporary file is removed and the old file stays as it was."""

import os
import tempfile


def write_atomically(path, data):
    fd, tmp = tempfile.mkstemp(prefix=os.path.basename(path) + ".", suffix=".tmp",
                               dir=os.path.dirname(os.path.abspath(path)))
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        # mkstemp makes the file private; give it the mode a plain open would.
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(tmp, 0o666 & ~umask)
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise
