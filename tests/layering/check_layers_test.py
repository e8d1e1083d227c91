"""scripts/check-layers on small trees of its own: each case writes one file with
one include beside the real layer table and expects the check to pass, or to fail
naming that file and line."""
import os
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHECK = os.path.join(SOURCE, "scripts", "check-layers")

# (file, included name, expected fault or None for a pass)
CASES = [
    ("src/sip/call.cpp", "media/sdp.h", None),
    ("src/media/sdp.cpp", "media/sdp.h", None),
    ("src/media/sdp.cpp", "sip/composer.h", "src/media/sdp.cpp:2: media (rank 3) includes sip/composer.h (rank 4)"),
    ("src/media/sdp.cpp", "messaging/stun.h", "src/media/sdp.cpp:2: media (rank 3) includes messaging/stun.h"),
    ("src/engine/record.h", "conductor/supervision.h", "src/engine/record.h:2: engine (rank 2) includes"),
    ("src/platform/net/udp.cpp", "storage/app_config.h", "src/platform/net/udp.cpp:2: platform (rank 0)"),
    ("src/ui/windows/main.cpp", "console/console_app.h", "src/ui/windows/main.cpp:2: ui (rank 6) includes console"),
    ("src/app/main.cpp", "ui/windows/shell.h", None),
    ("src/media/sdp.cpp", "gtest/gtest.h", None),
    ("src/newlayer/x.cpp", "engine/phone_engine.h", "src/newlayer: newlayer is not a layer"),
    ("src/media/sdp.cpp", "nolayer/x.h", None),
    ("tests/unit/media/sdp_test.cpp", "sip/sip_parser.h", "tests/unit/media/sdp_test.cpp:2: media (rank 3)"),
    ("tests/unit/media/sdp_test.cpp", "unit/sip/composer_test_support.h", "tests/unit/media/sdp_test.cpp:2:"),
    ("tests/unit/conductor/flow_test.cpp", "unit/sip/composer_test_support.h", None),
]


def run(case):
    path, included, fault = case
    root = tempfile.mkdtemp(prefix="check-layers-")
    try:
        os.makedirs(os.path.join(root, "cmake"))
        shutil.copy(os.path.join(SOURCE, "cmake", "layers.txt"), os.path.join(root, "cmake"))
        os.makedirs(os.path.dirname(os.path.join(root, path)))
        with open(os.path.join(root, path), "w") as f:
            f.write('// one include\n#include "%s"\n' % included)
        result = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True, timeout=30)
    finally:
        shutil.rmtree(root)
    if fault is None:
        ok = result.returncode == 0
    else:
        ok = result.returncode == 1 and fault in result.stdout
    if not ok:
        print("FAIL %s including %s: rc %d, expected %s\n%s" % (path, included, result.returncode,
                                                                 fault or "a pass", result.stdout))
    return ok


def main():
    failed = [case for case in CASES if not run(case)]
    print("%d passed, %d failed" % (len(CASES) - len(failed), len(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
