"""What a new user meets first on the command line: --help answers with the usage on
stdout and exit code 0; a wrong option still names itself and ends with 2."""
import subprocess

import phonetest


def run(*args):
    return subprocess.run([phonetest.PHONE, *args], capture_output=True, text=True, timeout=10)


def main():
    for flag in ("--help", "-h"):
        r = run(flag)
        assert r.returncode == 0, (flag, r.returncode, r.stderr)
        assert r.stdout.startswith("usage: zolu-phone"), (flag, r.stdout)
        assert "--console" in r.stdout and "/cmd:hide" in r.stdout, r.stdout
        assert r.stderr == "", (flag, r.stderr)
    cases = [(("--no-such",), "unknown option --no-such"),
             (("--scale",), "--scale needs a value"),
             (("--scale", "0"), "--scale takes a whole number from 1 to 8"),
             (("--scale", "x2"), "--scale takes a whole number from 1 to 8")]
    for args, message in cases:
        r = run(*args)
        assert r.returncode == 2, (args, r.returncode)
        assert message in r.stderr, (args, r.stderr)
        assert "usage: zolu-phone" in r.stderr, r.stderr


if __name__ == "__main__":
    main()
    print("ok")
