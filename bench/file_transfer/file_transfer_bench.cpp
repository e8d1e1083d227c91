// Throughput of a 50 MB file transfer between two sessions of this process on
// loopback: direct, through a relay that loses 1 % of the datagrams each way,
// and, as the practical limit, the same file copied over a plain TCP connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include "../../tests/support/udp_relay.h"
#include "engine/data_folder.h"
#include "engine/phone_engine.h"
#include "messaging/file_transfer.h"
#include "messaging/media_port.h"
#include "platform/clock.h"
#include "sip/call_control.h"
#include "storage/app_config.h"

using namespace zolu;

namespace {

constexpr size_t kFileSize = 50u * 1024 * 1024;
// Kept in network byte order because it goes straight into sin_addr.s_addr and peerRtpIp.
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }
// Counts a megabyte as 1024 * 1024 bytes, so the 50 MB file moved in 0.5 s gives 100.0.
double MegabytesPerSecond(double seconds) { return kFileSize / (1024.0 * 1024.0) / seconds; }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Installed as the transfer end handler, so it runs when either side finishes. No signalling links
// the two sessions here, so the end of one has to end the other as well; a peer that already has
// an end time is left alone. Both steps happen under sessionLock.
void EndBoth(CallSession* s) {
  Guard g(sessionLock);
  EndSession(kEndNormal, s);
  CallSession* peer = s == &sessions[0] ? &sessions[1] : &sessions[0];
  if (peer->inUse && !peer->endTime) EndSession(kEndNormal, peer);
}

// Every run reuses slots 0 and 1, so the slot is freed before it is filled. OpenMediaSocket stores
// the port in rtpPort, which RunTransfer needs to point the sessions at each other; both must
// therefore be prepared before any peer port is set.
void PrepareSession(int i, const char* fileName) {
  FreeSession(i);
  CallSession& s = sessions[i];
  s.inUse = 1;
  s.index = i;
  s.kind = kSessionFileTransfer;
  s.rtpSocket = OpenMediaSocket(&s.rtpPort);
  std::snprintf(s.transfer.fileName, sizeof s.transfer.fileName, "%s", fileName);
  s.transfer.fileSize = static_cast<int32_t>(kFileSize);
  s.peerRtpIp = kLoopback;
}

// The flag is changed by the transfer threads while this thread polls it, hence the atomic read.
bool Running(int i) { return std::atomic_ref<int>(sessions[i].mediaRunning).load() != 0; }

// Seconds from the start until the receiver has the whole file, or -1.
double RunTransfer(const std::string& source, const std::string& folder, int dropPercent, const std::string& expect) {
  PrepareSession(0, source.c_str());
  PrepareSession(1, "received.bin");
  CallSession& sender = sessions[0];
  CallSession& receiver = sessions[1];
  sender.outgoing = 1;
  UdpRelay* relay = nullptr;
  // A negative dropPercent means no relay at all, while 0 still sends everything through one,
  // which shows the cost of the relay apart from the cost of loss.
  if (dropPercent >= 0) relay = new UdpRelay(sender.rtpPort, receiver.rtpPort, dropPercent);
  sender.peerRtpPort = relay ? relay->SenderSidePort() : receiver.rtpPort;
  receiver.peerRtpPort = relay ? relay->ReceiverSidePort() : sender.rtpPort;
  Clock::time_point start = Clock::now();
  // The receiver starts first so that it is ready for the sender's first datagrams.
  if (StartFileReceiver(&receiver) < 0 || StartFileSender(&sender) < 0) return -1;
  double seconds = -1;
  // The loop lasts until both sides have stopped, but the time is taken at the first sight of
  // kTransferComplete, so the closing exchange is not counted. Polling makes the result up to
  // about 1 ms late.
  while (Running(0) || Running(1)) {
    if (seconds < 0 && (std::atomic_ref<uint32_t>(receiver.transfer.stateFlags).load() & kTransferComplete))
      seconds = Seconds(start);
    SleepMs(1);
  }
  // The flag may be set between the last look at it and the end of the loop.
  if (seconds < 0 && (receiver.transfer.stateFlags & kTransferComplete)) seconds = Seconds(start);
  std::printf("    data packets %u, resent %u, dropped by the relay %d\n", sender.transfer.dataPackets,
              sender.transfer.resentPackets, relay ? relay->dropped() : 0);
  delete relay;
  std::string path = folder + receiver.transfer.savedName;
  // Compared after the clock has stopped; a file that completes with different bytes counts as a
  // failed run.
  bool same = ReadAll(path) == expect;
  std::remove(path.c_str());
  FreeSession(0);
  FreeSession(1);
  return same ? seconds : -1;
}

// The same bytes over a loopback TCP connection: read from the file, written to
// a new file on the other end.
double RunTcp(const std::string& source, const std::string& target) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = kLoopback;
  socklen_t len = sizeof a;
  // Port 0 lets the kernel choose a free port, and getsockname writes it back into a for the
  // connect below.
  if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) || ::listen(listener, 1) ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len))
    return -1;
  Clock::time_point start = Clock::now();
  std::atomic<double> done{-1};
  std::thread server([&] {
    int c = ::accept(listener, nullptr, nullptr);
    FILE* out = std::fopen(target.c_str(), "wb");
    static char buffer[1 << 16];
    ssize_t n;
    size_t total = 0;
    while ((n = ::read(c, buffer, sizeof buffer)) > 0) {
      std::fwrite(buffer, 1, static_cast<size_t>(n), out);
      total += static_cast<size_t>(n);
    }
    std::fclose(out);
    ::close(c);
    // A short copy leaves done at -1, which Report prints as failed.
    if (total == kFileSize) done = Seconds(start);
  });
  int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    FILE* in = std::fopen(source.c_str(), "rb");
    static char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
      // write may take only part of the block, so off moves on by what was accepted until all n
      // bytes are sent.
      for (size_t off = 0; off < n;) {
        ssize_t w = ::write(c, buffer + off, n - off);
        if (w <= 0) break;
        off += static_cast<size_t>(w);
      }
    }
    std::fclose(in);
  }
  ::close(c);
  // Closing c makes the server's read return 0 and leave its loop, so it has to come before the
  // join.
  server.join();
  ::close(listener);
  std::remove(target.c_str());
  return done;
}

void Report(const char* what, double seconds) {
  if (seconds <= 0)
    std::printf("%-44s failed\n", what);
  else
    std::printf("%-44s %8.1f MB/s  (%.3f s)\n", what, MegabytesPerSecond(seconds), seconds);
}

}  // namespace

int main() {
  char base[] = "/tmp/zolu-ft-bench-XXXXXX";
  if (!::mkdtemp(base)) return 1;
  std::string root = base;
  // The trailing slash matters: RunTransfer appends savedName directly.
  std::string folder = root + "/received/";
  std::string source = root + "/source.bin";
  std::system(("mkdir -p '" + folder + "'").c_str());
  SetDataFolder(folder);
  engine.running = 1;
  // Gives an even port from 24000 to 39998 that depends on the process, so two runs at once seldom
  // start at the same one. Process id 12345 gives 24000 + 2 * 4345 = 32690.
  appConfig.rtpport = 24000 + 2 * (::getpid() % 8000);
  SetTransferEndHandler(EndBoth);

  std::string data(kFileSize, '\0');
  std::mt19937 rng(1);
  // The fixed seed gives the same bytes on every run.
  for (char& c : data) c = static_cast<char>(rng());
  {
    // The inner scope closes the stream, so the whole file is written out before a transfer opens
    // it.
    std::ofstream out(source, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
  }

  std::printf("50 MB file on loopback\n");
  Report("file transfer, direct", RunTransfer(source, folder, -1, data));
  Report("file transfer, relay without loss", RunTransfer(source, folder, 0, data));
  Report("file transfer, relay losing 1 % each way", RunTransfer(source, folder, 1, data));
  Report("TCP copy (practical limit)", RunTcp(source, folder + "tcp.bin"));

  std::system(("rm -rf '" + root + "'").c_str());
  return 0;
}
