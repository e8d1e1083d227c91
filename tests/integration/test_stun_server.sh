#!/bin/bash
# The NAT test against Debian's stund on loopback: primary 127.0.0.1, alternate
# 127.0.0.2, ports P and P+1. From 127.0.0.1 the mapped address is the local one,
# so the phone must find itself not behind a NAT.
set -u

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

STUND=$(command -v stund || echo /usr/sbin/stund)
[ -x "$STUND" ] || skip "stund not installed (package stun-server)"
DRIVER="${ZOLU_BUILD_DIR:?}/tests/test_messaging"
[ -x "$DRIVER" ] || fail "test driver $DRIVER not built"
SCRATCH="${ZOLU_SCRATCH:-$(mktemp -d)}"
mkdir -p "$SCRATCH"

# A port pair free on both addresses.
PORT=$(python3 - <<'EOF'
import random, socket
for _ in range(50):
    p = random.randrange(20000, 60000, 2)
    socks = []
    try:
        for host in ("127.0.0.1", "127.0.0.2"):
            for port in (p, p + 1):
                s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                socks.append(s)
                s.bind((host, port))
        print(p)
        break
    except OSError:
        pass
    finally:
        for s in socks:
            s.close()
EOF
)
[ -n "$PORT" ] || skip "no free UDP port pair on 127.0.0.1 and 127.0.0.2"

"$STUND" -v -h 127.0.0.1 -a 127.0.0.2 -p "$PORT" -o $((PORT + 1)) >"$SCRATCH/stund.log" 2>&1 &
STUND_PID=$!
trap 'kill "$STUND_PID" 2>/dev/null; wait "$STUND_PID" 2>/dev/null' EXIT

# Ready once it answers a Binding Request on the primary address.
READY=0
for _ in $(seq 1 50); do
  kill -0 "$STUND_PID" 2>/dev/null || break
  if python3 - "$PORT" <<'EOF'
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(0.1)
s.sendto(b"\x00\x01\x00\x00" + b"\x00" * 8 + b"probe..." , ("127.0.0.1", int(sys.argv[1])))
try:
    data, _ = s.recvfrom(200)
    sys.exit(0 if data[:2] == b"\x01\x01" else 1)
except OSError:
    sys.exit(1)
EOF
  then READY=1; break; fi
  sleep 0.1
done
if [ "$READY" != 1 ]; then
  cat "$SCRATCH/stund.log"
  skip "stund did not start on 127.0.0.1/127.0.0.2 port $PORT"
fi

ZOLU_STUND_PORT=$PORT "$DRIVER" --gtest_filter='StunServer.*' >"$SCRATCH/driver.log" 2>&1
RC=$?
cat "$SCRATCH/driver.log"
[ "$RC" = 0 ] || fail "NAT test against stund failed (exit $RC)"
grep -q '^\[  PASSED  \] 1 test' "$SCRATCH/driver.log" || fail "the driver did not run the test"
grep -q 'netFlags=0x00 changed=127.0.0.2' "$SCRATCH/driver.log" || fail "unexpected classification"
grep -q 'changeIp=1' "$SCRATCH/stund.log" || fail "stund saw no change-IP request"
echo "PASS: not behind a NAT against stund at 127.0.0.1:$PORT"
