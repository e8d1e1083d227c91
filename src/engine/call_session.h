// The whole slot is cleared with one memset, so every field is plain data.
// One of the 20 preallocated session slots: a call, an instant-message exchange,
// a REGISTER or OPTIONS transaction, or a file transfer.
#pragma once
#include <cstdint>

#include "engine/file_transfer_record.h"
#include "engine/sdp_info.h"
#include "engine/sip_message.h"
#include "engine/string_pool.h"

namespace zolu {

// What a call's playout has done, for the console and the benches. The playout
// thread writes each field, others read them (single aligned words).
enum PlayoutMode : uint32_t { kPlayoutModeNotStarted = 0, kPlayoutModeAdaptive = 1, kPlayoutModeFixed = 2 };

struct PlayoutStats {
  uint32_t packets;       // audio and event packets placed
  uint32_t late;          // arrived after their time had already been played
  uint32_t resyncs;       // the cursor jumped because the distance left its bounds
  uint32_t grownBytes;    // the cursor moved back to make room (adaptive)
  uint32_t shrunkBytes;   // silence skipped to come closer again (adaptive)
  uint32_t targetBytes;   // the distance the cursor is kept behind the newest packet
  uint32_t distanceBytes; // the distance measured at the last packet
  uint32_t deviceMs;      // what the sound device adds after the cursor
  uint32_t mode;          // PlayoutMode the call's playout started with
};

struct ConversationRecord;

constexpr int kSessionSlots = 20;
constexpr int kSendBufferSize = 5120;
constexpr int kRtpPacketSize = 12 + 320;
constexpr int kRtpReceiveBuffer = 8191;
constexpr int kDecodeSamples = 32000;

enum SessionKind : int { kSessionCall = 0, kSessionFileTransfer = 1 };

// txState values.
enum TxState : int {
  kTxNone = 0,
  kTxInviteSent = 100,
  kTxAwaitResponse = 200,
  kTxFinalRepeat = 2,
  kTxRinging = -200,
};

enum SessionFlags : int {
  kSessionConnected = 1,
  kSessionNoMediaToSend = 2,
  kSessionPeerMediaLearned = 4,
  kSessionRowShown = 8,  // the user interface has a call row for the session
  kSessionMediaAfterAck = 16,  // auto-answered: media waits for the caller's ACK
};

enum SessionNatFlags : int {
  kNatPeerPortDiffers = 1,
  kNatPeerAddressDiffers = 2,
};

struct CallSession {
  int kind;
  // The peer's parsed SDP and the text of the last SDP body received.
  SdpInfo sdp;
  char sdpText[kSdpTextArea];
  int sdpTextLength;
  SipMessage dialog;
  void* chatContext;  // the chat window (or console conversation) that sent a message
  FileTransfer transfer;

  // Media (capture/send and receive/playout).
  int sendPayload;
  RtpPayloadMap payloads;
  int rtpSocket;
  uint16_t rtpPort;
  int rtpOnSipPort;
  uint32_t rtpHeader;  // host form: V/P/X/CC, marker, payload type, sequence
  uint32_t rtpTimestamp;
  uint32_t ssrc;
  int rtpHeaderLength;
  uint8_t rtpPacket[kRtpPacketSize];
  int rtpPayloadLength;
  int rtpPacketLength;
  int lastSentPayload;
  uint32_t peerRtpIp;     // network order
  uint16_t peerRtpPort;   // host order
  uint16_t peerMediaPort;  // host order
  uint32_t peerMediaIp;    // network order, as peerRtpIp
  const char* mediaAddressOverride;
  uint32_t peerSsrc;
  void* mediaThread;  // owned by the media code
  uint32_t rtpWakeTime;
  int lastRecvLength;
  uint16_t lastRecvSeq;
  uint32_t lostPackets;
  int playoutVolume;
  PlayoutStats playoutStats;
  // Transfer socket state lives with the media fields: the same port search.
  uint32_t transferId;
  int transferThreadsActive;

  int state;
  int txState;
  int index;
  int flags;
  int inUse;
  // Shared with the media threads without the lock: read and write them with
  // std::atomic_ref.
  int mediaActive;
  int mediaRunning;
  int viaDomain;
  int natFlags;
  uint32_t serial;
  int redirects;
  // The CSeq number of the last request sent, and the challenges answered for
  // it: a repeated challenge is told apart from a new one by these.
  uint32_t requestCseq;
  uint32_t answeredNonce;  // hash of the nonce last answered, 0 none
  int challengesAnswered;

  uint32_t endTime;
  uint32_t deadline;  // 0 none
  uint32_t nextRetransmit;

  int outgoing;
  int encodingMarker;
  int retransmitsLeft;
  int sendLength;
  char sendBuffer[kSendBufferSize];

  Slice target;
  Slice localTag;
  Slice localAddress;
  int localPort;  // host order
  int peerSipPort;
  Slice peerHost;
  uint32_t peerIp;  // network order
  Slice requestUri;
  Slice localUri;
  Slice messageText;

  StringPool pool;
};

}  // namespace zolu
