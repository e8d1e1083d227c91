// The file-transfer part of a session: protocol state of one transfer.
#pragma once
#include <cstdint>

#include "platform/threads.h"

namespace zolu {

struct CallSession;

constexpr int kTransferEntries = 101;
constexpr int kTransferChunk = 1004;

struct TransferEntry {
  uint32_t offset;
  uint32_t length;
  uint32_t deadline;
  TransferEntry* next;
  uint32_t sentAt;     // tick of the last send
  uint32_t sends;      // 1 for a chunk never resent (its Ack times the round trip)
  uint32_t laterAcks;  // Acks of chunks sent after it; three mean it was lost
  uint32_t lost;       // to be resent at once
};

enum TransferStateFlags : uint32_t {
  kTransferProbeSent = 0x01,
  kTransferPeerProbeSeen = 0x02,
  kTransferStarted = 0x04,
  kTransferEndSent = 0x10,
  kTransferComplete = 0x20,
};

// Row-link bit: the session's release already waited once for its chat row.
constexpr uint32_t kRowReleaseWaited = 4;

struct FileTransfer {
  CallSession* session;
  // Shared with the transfer threads; read and write with std::atomic_ref.
  int active;
  int abort;
  uint32_t rowLink;  // 1 a chat row shows it; 2 ended, row must show the end message; 4 see below
  uint32_t senderReady;
  uint32_t dataPackets;
  uint32_t resentPackets;
  uint32_t bytes;
  uint32_t bytesAcked;
  uint32_t chunkSize;
  uint32_t stateFlags;
  int32_t fileSize;
  uint32_t startTime;
  int32_t credits;
  CriticalSection* lock;  // created with the transfer, deleted by FreeSession
  TransferEntry entries[kTransferEntries];
  TransferEntry* freeList;
  TransferEntry* inFlight;
  char fileName[256];
  uintptr_t transferWindow;
  const char* failureText;

  // Kept by the transfer threads.
  int transferSocket;  // the threads' own descriptor of the session's media socket; -1 none
  int fileHandle;      // -1 none
  uint32_t wakeSerial;     // bumped on every Ack and state change; the sender sleeps on it
  uint32_t senderWaiting;  // the sender sleeps on wakeSerial and needs a wake
  uint32_t window;         // current send window in chunks
  uint32_t rttAverage;     // smoothed round trip, ms x 8
  uint32_t rttDeviation;   // its mean deviation, ms x 4
  uint32_t lostEntries;    // entries marked lost, waiting for their resend
  char savedName[256];     // receiving side: the name the file got in the data folder
};

}  // namespace zolu
