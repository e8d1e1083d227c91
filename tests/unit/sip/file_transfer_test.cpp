// File transfers between two sessions of this process over loopback: the
// sender slot and the receiver slot each run their two threads on their own
// media socket; a relay thread between them can drop datagrams.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/data_folder.h"
#include "engine/notifier.h"
#include "engine/phone_engine.h"
#include "messaging/file_transfer.h"
#include "messaging/file_transfer_file.h"
#include "messaging/file_transfer_packet.h"
#include "messaging/media_port.h"
#include "platform/clock.h"
#include "platform/net/udp.h"
#include "sip/call_control.h"
#include "storage/app_config.h"
#include "support/quiet_notifier.h"
#include "support/udp_relay.h"

namespace zolu {
namespace {

const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// The generator's sequence is fixed by the C++ standard, so a seed gives the same bytes on each
// run and a failure can be repeated.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// lstat looks at the name itself, so a symbolic link counts as present even when its target is
// missing.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// With -A hidden files are listed as well but not "." and "..", so an empty result means that the
// folder is really empty.
std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  std::string cmd = "ls -A '" + dir + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  char line[512];
  while (p && std::fgets(line, sizeof line, p)) {
    line[std::strcspn(line, "\n")] = 0;
    names.push_back(line);
  }
  if (p) ::pclose(p);
  return names;
}

// Tells the two sides apart by the window values that SetUp stores in the slots. The counters are
// atomic because repaints can come from the transfer threads while the test thread reads them.
class RepaintRecorder : public testing_support::QuietNotifier {
 public:
  void RepaintTransferRow(uintptr_t window) override {
    if (window == 0x5E4D) ++senderRepaints;
    if (window == 0x7EC) ++receiverRepaints;
  }
  std::atomic<int> senderRepaints{0};
  std::atomic<int> receiverRepaints{0};
};

// Whether the end of one side reaches the other, as the BYE does.
std::atomic<bool> g_byeReachesPeer{true};

CallSession* PeerOf(CallSession* s) { return s == &sessions[0] ? &sessions[1] : &sessions[0]; }

// Stands in for call control: the side that ends hangs up, and its BYE ends
// the peer's session.
void HangUpBothSides(CallSession* s) {
  // Held over both ends, so no other holder of the lock sees one session ended and its peer still
  // open.
  Guard g(sessionLock);
  EndSession(kEndNormal, s);
  CallSession* peer = PeerOf(s);
  // A peer that already has an end time is left alone: another EndSession would free a slot that
  // is still waiting for its row.
  if (g_byeReachesPeer && peer->inUse && !peer->endTime) EndSession(kEndNormal, peer);
}

// Slot 0 sends and slot 1 receives. A test calls Offer to fill both slots, Start to launch the
// threads and WaitForEnd before it reads results, since the threads write to the slots until then.
class FileTransferTest : public testing::Test {
 protected:
  void SetUp() override {
    char base[] = "/tmp/zolu-ft-XXXXXX";
    // mkdtemp writes the chosen name into its argument, so base must be a writable array and is
    // copied to root_ only afterwards.
    ASSERT_NE(::mkdtemp(base), nullptr);
    root_ = base;
    // Two levels deep, so that "../../x" would land in root_.
    folder_ = root_ + "/data/received/";
    ASSERT_EQ(std::system(("mkdir -p '" + folder_ + "' '" + root_ + "/src'").c_str()), 0);
    SetDataFolder(folder_);
    engine.running = 1;
    // Gives test processes that run side by side different even start ports between 20000 and
    // 39998. Process 12345, for example, starts at 20000 + 2 x 2345 = 24690.
    appConfig.rtpport = 20000 + 2 * (::getpid() % 10000);
    g_byeReachesPeer = true;
    SetTransferEndHandler(HangUpBothSides);
    SetNotifier(&recorder_);
    for (int i = 0; i < 2; ++i) {
      FreeSession(i);
      CallSession& s = sessions[i];
      s.inUse = 1;
      s.index = i;
      s.kind = kSessionFileTransfer;
      ++engine.activeSessions;
      uint16_t port = 0;
      s.rtpSocket = OpenMediaSocket(&port);
      ASSERT_GT(s.rtpSocket, 0);
      s.rtpPort = port;
      // With a row attached an ended session keeps its slot for a while, so the end text and
      // counters can still be read after the threads are gone. The end sets bit 2 beside this 1.
      s.transfer.rowLink = 1;
    }
    sender().outgoing = 1;
    sender().transfer.transferWindow = 0x5E4D;
    receiver().transfer.transferWindow = 0x7EC;
  }

  void TearDown() override {
    // A test that failed half-way must not free slots under running threads.
    if (!WaitForEnd(10000)) {
      AbortFileTransfer(&sender());
      AbortFileTransfer(&receiver());
      WaitForEnd(5000);
    }
    // Comes after the wait because running threads may still call the recorder, which is a member
    // of this fixture.
    SetNotifier(nullptr);
    SetTransferEndHandler(nullptr);
    for (int i = 0; i < 2; ++i) {
      if (sessions[i].rtpSocket > 0) UdpClose(sessions[i].rtpSocket);
      FreeSession(i);
    }
    std::system(("rm -rf '" + root_ + "'").c_str());
  }

  CallSession& sender() { return sessions[0]; }
  CallSession& receiver() { return sessions[1]; }

  // Prepares both sides as the offer and answer would: the sender's file, the
  // name and size in the receiver's offer, each side's peer media address.
  void Offer(const std::string& name, const std::string& data, uint16_t senderPeerPort = 0,
             uint16_t receiverPeerPort = 0) {
    std::string path = root_ + "/src/" + name;
    WriteAll(path, data);
    // The sender's field holds the full path of the source file, the receiver's just the name as
    // the offer would carry it.
    std::snprintf(sender().transfer.fileName, sizeof sender().transfer.fileName, "%s", path.c_str());
    std::snprintf(receiver().transfer.fileName, sizeof receiver().transfer.fileName, "%s", name.c_str());
    sender().transfer.fileSize = static_cast<int32_t>(data.size());
    receiver().transfer.fileSize = static_cast<int32_t>(data.size());
    sender().peerRtpIp = kLoopback;
    // A port of 0 connects the two slots directly. Tests with a relay pass its two ports instead,
    // so that neither side sends straight to the other.
    sender().peerRtpPort = senderPeerPort ? senderPeerPort : receiver().rtpPort;
    receiver().peerRtpIp = kLoopback;
    receiver().peerRtpPort = receiverPeerPort ? receiverPeerPort : sender().rtpPort;
    // The receiver does not know the sender's identifier yet and checks a first datagram against
    // the address from the offer, which is this field.
    receiver().peerMediaIp = kLoopback;
  }

  // The receiver starts first, so its threads are already launched when the sender begins. A
  // failed ASSERT leaves just this function; the test body goes on.
  void Start() {
    ASSERT_EQ(StartFileReceiver(&receiver()), 0);
    ASSERT_EQ(StartFileSender(&sender()), 0);
  }

  // True when both sides' threads are gone within the time.
  bool WaitForEnd(int ms) {
    // Both flags are also 0 before a start, so this has a meaning only after one. The fields are
    // plain integers written by other threads, hence the atomic_ref. The time is counted in sleeps
    // of 5 ms, so the real wait can be somewhat longer.
    for (int waited = 0; waited < ms; waited += 5) {
      if (!std::atomic_ref<int>(sessions[0].mediaRunning).load() &&
          !std::atomic_ref<int>(sessions[1].mediaRunning).load())
        return true;
      SleepMs(5);
    }
    return false;
  }

  // The byte counter moves while the receiver's threads run, so it is read atomically too. False
  // means that the time ran out first.
  bool WaitForReceivedBytes(uint32_t atLeast, int ms) {
    for (int waited = 0; waited < ms; waited += 2) {
      if (std::atomic_ref<uint32_t>(receiver().transfer.bytes).load() >= atLeast) return true;
      SleepMs(2);
    }
    return false;
  }

  std::string EndText(CallSession& s) { return s.transfer.failureText ? s.transfer.failureText : "(none)"; }

  std::string root_;
  std::string folder_;
  RepaintRecorder recorder_;
};

// A chunk carries up to 1004 bytes. An empty file still takes one empty chunk, 1005 bytes take
// two, and 5 MiB take (5242880 + 1003) / 1004 = 5222, the last one with 996 bytes.
TEST_F(FileTransferTest, FilesOfEdgeSizesArriveByteIdentical) {
  struct Case {
    size_t size;
    uint32_t chunks;
  } cases[] = {{0, 1}, {1004, 1}, {1005, 2}, {5 * 1024 * 1024, (5 * 1024 * 1024 + 1003) / 1004}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // Gives each case new slots, sockets and folder; the counters and end texts of the last case
    // would otherwise still be there. The framework's own TearDown then closes the last round.
    TearDown();
    SetUp();
    std::string name = "file" + std::to_string(c.size) + ".bin";
    std::string data = RandomBytes(c.size, static_cast<unsigned>(c.size) + 1);
    Offer(name, data);
    Start();
    ASSERT_TRUE(WaitForEnd(60000));
    EXPECT_EQ(EndText(receiver()), "File received");
    EXPECT_EQ(EndText(sender()), "File sent");
    // Compared as a truth value, so that a mismatch does not print megabytes of random bytes.
    EXPECT_TRUE(ReadAll(folder_ + name) == data);
    EXPECT_EQ(sender().transfer.dataPackets, c.chunks);
    EXPECT_EQ(receiver().transfer.dataPackets, c.chunks);
    EXPECT_EQ(sender().transfer.bytesAcked, c.size);
    EXPECT_EQ(receiver().transfer.bytes, c.size);
    EXPECT_TRUE(receiver().transfer.stateFlags & kTransferComplete);
    EXPECT_TRUE(sender().transfer.stateFlags & kTransferEndSent);
    // Both rows were told the transfer ended.
    EXPECT_TRUE(sender().transfer.rowLink & 2);
    EXPECT_TRUE(receiver().transfer.rowLink & 2);
    EXPECT_GT(recorder_.senderRepaints.load(), 0);
    EXPECT_GT(recorder_.receiverRepaints.load(), 0);
  }
}

TEST_F(FileTransferTest, TakenNameIsRenamedByTheBracketRule) {
  WriteAll(folder_ + "a.txt", "first");
  WriteAll(folder_ + "a[1].txt", "second");
  std::string data = RandomBytes(3000, 7);
  Offer("a.txt", data);
  Start();
  ASSERT_TRUE(WaitForEnd(30000));
  EXPECT_EQ(EndText(receiver()), "File received");
  // The bracket rule is applied until a name is free: a.txt is taken, a[1].txt is taken, a[2].txt
  // is not.
  EXPECT_STREQ(receiver().transfer.savedName, "a[2].txt");
  EXPECT_TRUE(ReadAll(folder_ + "a[2].txt") == data);
  EXPECT_EQ(ReadAll(folder_ + "a.txt"), "first");
  EXPECT_EQ(ReadAll(folder_ + "a[1].txt"), "second");
}

TEST_F(FileTransferTest, FileArrivesThroughRelayLosingTenPercentEachWay) {
  // Each side is given the relay port that faces it, so data and Acks both pass through the loss.
  // The relay is declared before the transfer starts.
  UdpRelay relay(sender().rtpPort, receiver().rtpPort, 10);
  std::string data = RandomBytes(5 * 1024 * 1024, 99);
  Offer("lossy.bin", data, relay.SenderSidePort(), relay.ReceiverSidePort());
  Start();
  ASSERT_TRUE(WaitForEnd(120000));
  EXPECT_EQ(EndText(receiver()), "File received");
  EXPECT_EQ(EndText(sender()), "File sent");
  EXPECT_TRUE(ReadAll(folder_ + "lossy.bin") == data);
  EXPECT_GT(relay.dropped(), 0);
  // The file has 5222 chunks, so a loss of ten percent hits some 520 of them on their first send.
  // The file can be complete only if chunks were sent again.
  EXPECT_GT(sender().transfer.resentPackets, 0u);
}

TEST_F(FileTransferTest, ReceiverLearnsTheSendersAddressFromItsFirstDatagram) {
  // The offer names an address where nobody answers (as a NAT's inside address
  // would be); the sender's datagrams arrive from the relay instead.
  int silent = UdpOpen(kLoopback, 0);
  ASSERT_GE(silent, 0);
  UdpRelay relay(sender().rtpPort, receiver().rtpPort, 0);
  std::string data = RandomBytes(50000, 8);
  Offer("nat.bin", data, relay.SenderSidePort(), UdpLocalPort(silent));
  Start();
  ASSERT_TRUE(WaitForEnd(30000));
  EXPECT_EQ(EndText(receiver()), "File received");
  EXPECT_TRUE(ReadAll(folder_ + "nat.bin") == data);
  // The offer named the silent port. That the relay's port stands here now shows that the receiver
  // replaced it with the source of the first datagram it accepted.
  EXPECT_EQ(receiver().peerRtpPort, relay.ReceiverSidePort());
  EXPECT_NE(receiver().transferId, 0u);  // the sender's identifier, learned with it
  EXPECT_EQ(receiver().transferId, sender().transferId);
  UdpClose(silent);
}

// The receiver's media port is easy to guess; whoever reaches it first during
// the handshake must not become the sender the file is received from.
TEST_F(FileTransferTest, HandshakeFromAnotherAddressIsIgnored) {
  const uint32_t other = htonl(0x7F000002);  // 127.0.0.2
  int intruder = UdpOpen(other, 0);
  ASSERT_GE(intruder, 0);
  std::string data = RandomBytes(30000, 21);
  Offer("bound.bin", data);
  // Just the receiver runs at first, so the packets of the other address surely come before any
  // from the real sender.
  ASSERT_EQ(StartFileReceiver(&receiver()), 0);
  // Tries all three packets of the handshake, each well formed, with a 20-byte header and no
  // payload, so that the source address is what they are refused for.
  for (int type : {kPacketProbe, kPacketProbeReply, kPacketStart}) {
    uint8_t packet[kTransferHeader];
    EncodeTransferHeader(TransferHeader{type, 20, 0x1D1D, 0, 0, 0}, packet);
    ASSERT_EQ(UdpSendTo(intruder, packet, sizeof packet, kLoopback, receiver().rtpPort), kTransferHeader);
  }
  // Time for the receiver's thread to read the three packets. An identifier still at 0 and an
  // unchanged port then show that it learned nothing from them.
  SleepMs(300);
  EXPECT_EQ(receiver().transferId, 0u);
  EXPECT_EQ(receiver().peerRtpPort, sender().rtpPort);
  ASSERT_EQ(StartFileSender(&sender()), 0);
  ASSERT_TRUE(WaitForEnd(30000));
  EXPECT_EQ(EndText(receiver()), "File received");
  EXPECT_TRUE(ReadAll(folder_ + "bound.bin") == data);
  EXPECT_EQ(receiver().transferId, sender().transferId);
  uint8_t b[64];
  EXPECT_LT(UdpReceiveFrom(intruder, b, sizeof b, nullptr, nullptr, 0), 0);  // not answered
  UdpClose(intruder);
}

TEST_F(FileTransferTest, LostStartPacketsDoNotStallTheHandshake) {
  UdpRelay relay(sender().rtpPort, receiver().rtpPort, 0);
  // The receiver's Probe gets through and is answered, but its Start is lost and
  // the sender's first Probes too: only a later Probe of the sender recovers.
  relay.DropFirstByte(false, kPacketStart * 8 + 2, -1);
  // The first byte holds the packet type times 8 plus 2; an Ack, type 5, has 5 x 8 + 2 = 42.
  // Matching this byte therefore picks out one type of packet and lets the rest pass.
  relay.DropFirstByte(true, kPacketProbe * 8 + 2, 3);
  std::string data = RandomBytes(20000, 11);
  Offer("start.bin", data, relay.SenderSidePort(), relay.ReceiverSidePort());
  Start();
  ASSERT_TRUE(WaitForEnd(30000));
  EXPECT_EQ(EndText(receiver()), "File received");
  EXPECT_TRUE(ReadAll(folder_ + "start.bin") == data);
}

TEST_F(FileTransferTest, CancellingEitherSideEndsBothAndLeavesNoPartialFile) {
  // Runs both directions, as the two sides end with different texts.
  for (int cancelSender = 0; cancelSender < 2; ++cancelSender) {
    SCOPED_TRACE(cancelSender ? "sender cancels" : "receiver cancels");
    TearDown();
    SetUp();
    UdpRelay relay(sender().rtpPort, receiver().rtpPort, 0);
    std::string data = RandomBytes(4 * 1024 * 1024, 5);
    Offer("big.bin", data, relay.SenderSidePort(), relay.ReceiverSidePort());
    Start();
    // One received byte is enough to know that the handshake is over and the file has been
    // created, which the check below relies on.
    ASSERT_TRUE(WaitForReceivedBytes(1, 30000));
    // Freeze the transfer half-way so that the cancel surely comes first.
    relay.DropEverything();
    EXPECT_TRUE(Exists(folder_ + "big.bin"));
    CallSession& canceller = cancelSender ? sender() : receiver();
    CallSession& other = cancelSender ? receiver() : sender();
    // The relay passes nothing any more, so no packet can tell the other side. It ends through
    // HangUpBothSides, which plays the part of the BYE.
    AbortFileTransfer(&canceller);
    ASSERT_TRUE(WaitForEnd(10000));
    EXPECT_EQ(EndText(canceller), "File transfer cancelled");
    EXPECT_EQ(EndText(other), cancelSender ? "Cannot receive file" : "File transfer cancelled");
    EXPECT_FALSE(receiver().transfer.stateFlags & kTransferComplete);
    // The partial file was there before the cancel, so an empty folder shows that the receiver
    // removed it before its threads ended.
    EXPECT_TRUE(Listing(folder_).empty());
    EXPECT_NE(other.endTime, 0u);  // the peer's session was ended too
  }
}

// What follows the last slash or backslash is the name. It is refused when it is empty, "." or
// "..", starts with a dash or holds a control character. "../../x" becomes "x", while "a/.."
// leaves ".." and is refused.
TEST_F(FileTransferTest, HostileOfferedNamesStayInsideTheDataFolder) {
  struct Case {
    const char* offered;
    const char* stored;  // nullptr: refused
  } cases[] = {
      {"../../x", "x"},
      {"/etc/passwd", "passwd"},
      {"a\\..\\b", "b"},
      {"..\\..\\..\\etc\\cron.d\\job", "job"},
      {"C:\\docs\\report.doc", "report.doc"},
      {"..", nullptr},
      {".", nullptr},
      {"", nullptr},
      {"dir/", nullptr},
      {"a/..", nullptr},
      {"-rf", nullptr},
      {"bell\x07.txt", nullptr},
      {"line\nbreak", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offered);
    char saved[256] = "";
    int fd = CreateReceivedFile(folder_.c_str(), c.offered, saved);
    if (!c.stored) {
      EXPECT_LT(fd, 0);
      continue;
    }
    ASSERT_GE(fd, 0);
    CloseTransferFile(fd);
    EXPECT_STREQ(saved, c.stored);
    EXPECT_TRUE(Exists(folder_ + c.stored));
    // Removed at once, so that no later case meets a taken name and the folder can be checked for
    // being empty at the end.
    RemoveReceivedFile(folder_.c_str(), saved);
  }
  EXPECT_TRUE(Listing(folder_).empty());
  // Nothing appeared above the folder.
  EXPECT_FALSE(Exists(root_ + "/x"));
  EXPECT_FALSE(Exists(root_ + "/data/x"));
  EXPECT_EQ(Listing(root_ + "/data"), std::vector<std::string>{"received"});
}

// A received config.xml, phonebook.xml or key file would become the phone's own
// at the next start, present or not.
TEST_F(FileTransferTest, OffersNamedLikeThePhonesOwnFilesGetTheNextName) {
  struct Case {
    const char* offered;
    const char* stored;
  } transfers[] = {
      {"secret.key", "secret[1].key"},
      {"config.xml", "config[1].xml"},
      {"phonebook.xml", "phonebook[1].xml"},
  };
  // Each transfer starts with an empty folder. The bracket therefore comes from the name being
  // reserved and not from a file that is in the way.
  for (const Case& c : transfers) {
    SCOPED_TRACE(c.offered);
    TearDown();
    SetUp();
    std::string data = RandomBytes(1500, 5);
    Offer(c.offered, data);
    Start();
    ASSERT_TRUE(WaitForEnd(30000));
    EXPECT_EQ(EndText(receiver()), "File received");
    EXPECT_STREQ(receiver().transfer.savedName, c.stored);
    EXPECT_TRUE(ReadAll(folder_ + c.stored) == data);
    EXPECT_EQ(Listing(folder_), std::vector<std::string>{c.stored});
  }

  // With the phone's files in place, they keep their bytes; the temporary and
  // kept-bad forms and the picture folder are the phone's too.
  TearDown();
  SetUp();
  const char* own[] = {"config.xml", "phonebook.xml", "secret.key"};
  for (const char* name : own) WriteAll(folder_ + name, std::string("own ") + name);
  // The order matters, because files made here stay until the end: "config[1].xml" becomes
  // "config[2].xml" just because the first case has created it. The directory part is cut before
  // the name is compared, and the comparison heeds upper and lower case.
  const Case names[] = {
      {"config.xml", "config[1].xml"},
      {"secret.key", "secret[1].key"},
      {"config.xml.bad", "config.xml[1].bad"},
      {"phonebook.xml.bad", "phonebook.xml[1].bad"},
      {"secret.key.bad", "secret.key[1].bad"},
      {"config.xml.tmp", "config.xml[1].tmp"},
      {"phonebook.xml.tmp", "phonebook.xml[1].tmp"},
      {"secret.key.tmp", "secret.key[1].tmp"},
      {"img", "img[1]"},
      {"C:\\phone\\phonebook.xml", "phonebook[1].xml"},
      {"config[1].xml", "config[2].xml"},  // taken by the first case
      {"Config.xml", "Config.xml"},        // another file on this system
      {"config.xml.txt", "config.xml.txt"},
  };
  for (const Case& c : names) {
    SCOPED_TRACE(c.offered);
    char saved[256] = "";
    int fd = CreateReceivedFile(folder_.c_str(), c.offered, saved);
    ASSERT_GE(fd, 0);
    CloseTransferFile(fd);
    EXPECT_STREQ(saved, c.stored);
  }
  for (const char* name : own) EXPECT_EQ(ReadAll(folder_ + name), std::string("own ") + name);
  // The name is kept free even though the picture folder does not exist yet.
  EXPECT_FALSE(Exists(folder_ + "img"));
}

TEST_F(FileTransferTest, PlantedLinkInTheDataFolderIsNotFollowed) {
  std::string outside = root_ + "/outside.txt";
  WriteAll(outside, "keep");
  ASSERT_EQ(::symlink(outside.c_str(), (folder_ + "link.txt").c_str()), 0);
  char saved[256] = "";
  int fd = CreateReceivedFile(folder_.c_str(), "link.txt", saved);
  ASSERT_GE(fd, 0);
  // Written through the returned descriptor to prove where the bytes land: in the new file, with
  // the link's target unchanged.
  ASSERT_EQ(::write(fd, "new", 3), 3);
  CloseTransferFile(fd);
  EXPECT_STREQ(saved, "link[1].txt");
  EXPECT_EQ(ReadAll(outside), "keep");
  EXPECT_EQ(ReadAll(folder_ + "link[1].txt"), "new");
}

TEST_F(FileTransferTest, HostileNameOverTheWireIsStoredByItsLastPart) {
  std::string data = RandomBytes(2500, 3);
  Offer("plain.bin", data);
  // Replaces the plain name that Offer stored, leaving the sender's path as it is. Two levels up
  // from the data folder is root_, where the last check looks.
  std::snprintf(receiver().transfer.fileName, sizeof receiver().transfer.fileName, "%s", "../../plain.bin");
  Start();
  ASSERT_TRUE(WaitForEnd(30000));
  EXPECT_EQ(EndText(receiver()), "File received");
  EXPECT_TRUE(ReadAll(folder_ + "plain.bin") == data);
  EXPECT_FALSE(Exists(root_ + "/plain.bin"));
}

TEST_F(FileTransferTest, RefusedNameEndsBothSidesWithoutAFile) {
  Offer("ok.bin", RandomBytes(5000, 1));
  // ".." has no usable last part, so the receiver cannot create a file. It ends with its own text,
  // and the sender is ended by the hang-up.
  std::snprintf(receiver().transfer.fileName, sizeof receiver().transfer.fileName, "%s", "..");
  Start();
  ASSERT_TRUE(WaitForEnd(10000));
  EXPECT_EQ(EndText(receiver()), "Cannot receive file");
  EXPECT_EQ(EndText(sender()), "File transfer cancelled");
  EXPECT_TRUE(Listing(folder_).empty());
}

TEST_F(FileTransferTest, NoRoomForTheFileEndsWithCannotReceiveAndNoFile) {
  // The file-size limit stands in for a full disk: the reservation fails.
  ::signal(SIGXFSZ, SIG_IGN);
  // A write beyond the limit raises SIGXFSZ, which by default ends the process. With the signal
  // ignored the call fails with an error instead, as it would on a full disk.
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // 64 KiB leaves room for the 32 KiB source file but not for the 10 MiB announced below. Just the
  // soft limit is lowered, so the process may raise it again.
  small.rlim_cur = 64 * 1024;
  Offer("huge.bin", RandomBytes(32 * 1024, 2));
  receiver().transfer.fileSize = 10 * 1024 * 1024;  // the offer announces more than fits
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  ASSERT_EQ(StartFileReceiver(&receiver()), 0);
  // Waits up to 2000 x 5 ms = 10 s and keeps the result in a variable. It is asserted after the
  // old limit is back, because a failed ASSERT leaves the test at once.
  bool ended = false;
  for (int i = 0; i < 2000 && !ended; ++i) {
    ended = !std::atomic_ref<int>(receiver().mediaRunning).load();
    SleepMs(5);
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  ASSERT_TRUE(ended);
  EXPECT_EQ(EndText(receiver()), "Cannot receive file");
  EXPECT_TRUE(Listing(folder_).empty());
}

TEST_F(FileTransferTest, MissingDataFolderEndsWithCannotReceive) {
  SetDataFolder(root_ + "/absent/");
  Offer("x.bin", RandomBytes(100, 4));
  // The sender is not started, so its flag is 0 from the beginning and WaitForEnd waits for the
  // receiver alone.
  ASSERT_EQ(StartFileReceiver(&receiver()), 0);
  ASSERT_TRUE(WaitForEnd(5000));
  EXPECT_EQ(EndText(receiver()), "Cannot receive file");
  EXPECT_FALSE(Exists(root_ + "/absent"));
}

TEST_F(FileTransferTest, UnreadableSourceEndsWithCannotSendFile) {
  Offer("gone.bin", RandomBytes(100, 4));
  ::unlink(sender().transfer.fileName);
  // The start itself succeeds although the source file is gone; the failure shows later, as the
  // end text.
  ASSERT_EQ(StartFileSender(&sender()), 0);
  ASSERT_TRUE(WaitForEnd(5000));
  EXPECT_EQ(EndText(sender()), "Cannot send file");
}

TEST_F(FileTransferTest, StartRefusesNegativeSizeAndOtherSessionKinds) {
  Offer("n.bin", "");
  receiver().transfer.fileSize = -1;
  EXPECT_EQ(StartFileReceiver(&receiver()), -1);
  // A refused start must leave the flag at 0. Otherwise the slot would look as if threads ran on
  // it, and TearDown would wait for them.
  EXPECT_EQ(receiver().mediaRunning, 0);
  sender().kind = kSessionCall;
  EXPECT_EQ(StartFileSender(&sender()), -1);
  EXPECT_EQ(sender().mediaRunning, 0);
}

// No thread is started here; the flag and the window are set by hand. The count goes 0 while idle,
// 1 when active, and stays 1 once there is no window to repaint.
TEST_F(FileTransferTest, ProgressRepaintsOnlyWhileTheTransferRuns) {
  PostTransferProgress(&receiver());
  EXPECT_EQ(recorder_.receiverRepaints.load(), 0);
  receiver().mediaActive = 1;
  PostTransferProgress(&receiver());
  EXPECT_EQ(recorder_.receiverRepaints.load(), 1);
  receiver().transfer.transferWindow = 0;
  PostTransferProgress(&receiver());
  EXPECT_EQ(recorder_.receiverRepaints.load(), 1);
  receiver().mediaActive = 0;
}

}  // namespace
}  // namespace zolu
