"""What the phone puts on the wire for a hand-made caller on loopback whose offer
decides: comfort-noise updates through a long silence, silence in the call's codec
where comfort noise was not agreed, one telephone event per key on the offered
number, 20 ms packets for a=ptime:20, and no RTP while the caller holds the call.
The phone's microphone is the virtual backend: silence without a file, or a
file that turns loud after a second so that the speech detector sends audio."""
import os
import random
import re
import struct
import sys
import time
import wave

import phonetest
from rtppeer import RtpPeer, audio_sdp

EVENT_96 = "a=rtpmap:101 opus/48000/2\r\na=rtpmap:96 telephone-event/8000\r\na=fmtp:96 0-16\r\n"
EVENT_101 = "a=rtpmap:101 telephone-event/8000\r\n"
# Silence reaches the peer at least every 5 s; the slack absorbs a loaded machine.
MOST_QUIET_GAP = 6.0


def talking_wav(name):
    """One quiet second, then a minute of loud noise: speech to the phone's detector."""
    path = os.path.join(phonetest.scratch_dir(name + "-wav"), "talk.wav")
    rng = random.Random(5)
    samples = [rng.randint(-60, 60) for _ in range(8000)] + [rng.randint(-9000, 9000) for _ in range(8000 * 60)]
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        w.writeframes(struct.pack("<%dh" % len(samples), *samples))
    return path


def call(cleanup, name, media, attributes="", session="", capture=None):
    extra = ["--capture-wav", capture] if capture else []
    phone = phonetest.Phone(name, autoanswer=True, audio="virtual", extra_args=extra)
    cleanup.append(phone)
    peer = RtpPeer(phone.sip_port, name + "-peer")
    cleanup.append(peer)
    code, answer = peer.invite(audio_sdp(peer.rtp_port, media, attributes, session))
    assert code == 200, "%s: the phone answered %d" % (name, code)
    return phone, peer, answer


def media_line(answer):
    m = re.search(r"^m=audio \d+ RTP/AVP([ \d]*)\r$", answer, re.M)
    assert m, answer
    return m.group(1).split()


def quiet_packets(peer, since):
    """The RTP packets after the first pause began (the first comfort noise or silence)."""
    return [p for p in peer.received(since) if p.rtp]


def gaps(packets):
    return [b.at - a.at for a, b in zip(packets, packets[1:])]


def comfort_noise_updates(cleanup):
    phone, peer, answer = call(cleanup, "wire-cn", "0 13 101", EVENT_101)
    assert media_line(answer) == ["0", "13", "101"], answer
    time.sleep(13)
    rtp = [p for p in peer.received() if p.rtp]
    noise = [p for p in rtp if p.payload_type == 13]
    assert len(noise) >= 3, "comfort noise: %r" % noise
    # The first noise packet where the speech detector's hangover ends, as always.
    first = noise[0]
    assert first.marker and first.payload == bytes([70]), first
    assert all(p.payload_type in (0, 13) for p in rtp), rtp
    assert max(gaps(noise)) <= MOST_QUIET_GAP, gaps(noise)
    assert peer.now() - noise[-1].at <= MOST_QUIET_GAP, (peer.now(), noise[-1])
    # The updates are of the same silence: no audio in between.
    assert not [p for p in rtp if p.payload_type == 0 and p.at > first.at], rtp
    peer.bye()
    assert phone.quit() == 0


def silence_without_comfort_noise(cleanup):
    phone, peer, answer = call(cleanup, "wire-no-cn", "0 101", EVENT_101)
    assert media_line(answer) == ["0", "101"], answer
    time.sleep(13)
    rtp = [p for p in peer.received() if p.rtp]
    assert not [p for p in rtp if p.payload_type == 13], rtp
    # After the hangover's 2 s of audio: PCMU silence, at least every 5 s.
    late = [p for p in rtp if p.at > rtp[0].at + 3]
    assert len(late) >= 2, rtp[-5:]
    assert all(p.payload_type == 0 and p.payload == b"\xff" * 320 for p in late), late
    assert max(gaps(late)) <= MOST_QUIET_GAP, gaps(late)
    peer.bye()
    assert phone.quit() == 0


def keys_on_the_offered_number(cleanup):
    phone, peer, answer = call(cleanup, "wire-dtmf", "0 101 96", EVENT_96)
    assert media_line(answer) == ["0", "96"], answer
    assert "a=rtpmap:96 telephone-event/8000\r\n" in answer and "opus" not in answer, answer
    time.sleep(0.5)
    since = peer.now()
    phone.send("dtmf 159#")
    time.sleep(4)
    events = [p for p in peer.received(since) if p.rtp and p.payload_type in (96, 101)]
    assert events and all(p.payload_type == 96 for p in events), events
    starts = []
    for p in events:
        if not starts or p.timestamp != starts[-1][0].timestamp:
            starts.append([p])
        else:
            starts[-1].append(p)
    assert [group[0].payload[0] for group in starts] == [1, 5, 9, 11], starts
    stamps = [group[0].timestamp for group in starts]
    assert stamps == sorted(stamps) and len(set(stamps)) == 4, stamps
    for group in starts:
        assert [p.marker for p in group] == [True] + [False] * (len(group) - 1), group
        assert len(group) == 8 and group[-1].payload[1] & 0x80, group
    peer.bye()
    assert phone.quit() == 0


def packet_time(cleanup):
    for ptime, size, step in (("a=ptime:20\r\n", 33, 160), ("", 66, 320)):
        phone, peer, answer = call(cleanup, "wire-ptime", "3", ptime)
        time.sleep(1.5)  # the first pause's hangover: audio packets of silence
        audio = [p for p in peer.received() if p.rtp and p.payload_type == 3]
        assert len(audio) >= 10, audio
        assert all(len(p.payload) == size for p in audio), (ptime, audio[:4])
        for a, b in zip(audio, audio[1:]):
            assert b.sequence == (a.sequence + 1) & 0xFFFF and b.timestamp - a.timestamp == step, (ptime, a, b)
        peer.bye()
        assert phone.quit() == 0


def held_calls_send_no_rtp(cleanup):
    phone, peer, answer = call(cleanup, "wire-hold", "0", "a=sendonly\r\n", capture=talking_wav("wire-hold"))
    assert "a=recvonly\r\n" in answer, answer
    time.sleep(3)  # the microphone has turned loud by now
    assert not [p for p in peer.received() if p.rtp], peer.received()
    # Taken off hold: audio at once, and our answer says nothing of direction.
    code, answer = peer.invite(audio_sdp(peer.rtp_port, "0"))
    assert code == 200 and not re.search(r"^a=(send|recv)only|^a=inactive", answer, re.M), answer
    resumed = peer.now()
    time.sleep(1.5)
    assert len([p for p in peer.received(resumed) if p.rtp]) >= 10, peer.received()
    # Held again, the other way a peer says it.
    code, answer = peer.invite(audio_sdp(peer.rtp_port, "0", "a=inactive\r\n"))
    assert code == 200 and "a=inactive\r\n" in answer, answer
    held = peer.now() + 0.3
    time.sleep(3)
    assert not [p for p in peer.received(held) if p.rtp], peer.received(held)
    peer.bye()
    assert phone.quit() == 0


def main(cleanup):
    comfort_noise_updates(cleanup)
    silence_without_comfort_noise(cleanup)
    keys_on_the_offered_number(cleanup)
    packet_time(cleanup)
    held_calls_send_no_rtp(cleanup)


if __name__ == "__main__":
    sys.exit(phonetest.run_test(main))
