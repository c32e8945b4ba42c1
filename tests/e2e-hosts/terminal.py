"""A terminal that one program is started from, as a user starts it from a terminal window or an
ssh login: an interactive bash on a pseudo-terminal of this process's own, which runs the command
line given here as its foreground job. What the terminal shows goes on to this process's standard
output.

SIGUSR1 closes the terminal as its window or connection goes: this process, the pseudo-terminal's
other end, ends at once, and the kernel hangs up the shell's session (the shell passes the
hang-up on to its job, and the job's group gets another as the shell ends). When the job ends
by itself, the shell ends after it, and so does this process.

    python3 terminal.py PROGRAM [ARGS...]
"""

import os
import pty
import select
import shlex
import signal
import sys


def main():
    command = " ".join(shlex.quote(a) for a in sys.argv[1:])
    shell, terminal = pty.fork()
    if shell == 0:
        os.execvp("bash", ["bash", "--norc", "--noprofile", "-i"])
    signal.signal(signal.SIGUSR1, lambda *_: os._exit(0))
    # Typed at the prompt: the job, then the shell's end once the job is over.
    os.write(terminal, (command + "\nexit\n").encode())
    while True:
        try:
            select.select([terminal], [], [])
            data = os.read(terminal, 65536)
        except InterruptedError:
            continue
        except OSError:  # the shell's side is closed: it has ended
            break
        if not data:
            break
        os.write(1, data)
    os.waitpid(shell, 0)


if __name__ == "__main__":
    main()
