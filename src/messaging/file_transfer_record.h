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
};

enum TransferStateFlags : uint32_t {
  kTransferProbeSent = 0x01,
  kTransferPeerProbeSeen = 0x02,
  kTransferStarted = 0x04,
  kTransferEndSent = 0x10,
  kTransferComplete = 0x20,
};

struct FileTransfer {
  CallSession* session;
  // Shared with the transfer threads; read and write with std::atomic_ref.
  int active;
  int abort;
  uint32_t rowLink;  // 1 a chat row shows it; 2 ended, row must show the end message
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
};

}  // namespace zolu
