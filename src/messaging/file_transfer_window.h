// The sender's send window: credits, the free and in-flight entry lists, and
// when a chunk in flight counts as lost. Every operation takes the transfer's
// lock; the sender thread and the Ack reader share these lists.
#pragma once
#include <cstdint>

#include "engine/file_transfer_record.h"

namespace zolu {

constexpr int32_t kInitialCredits = 2;
// Chunks in flight at most: 64 KB, well inside a receive buffer.
constexpr uint32_t kMaxWindow = 64;
// Acks of chunks sent after one that make it count as lost.
constexpr uint32_t kLostAfterAcks = 3;
constexpr uint32_t kFirstResendMs = 1000;
constexpr uint32_t kMinResendMs = 40;
constexpr uint32_t kMaxResendMs = 4000;

struct ResendItem {
  uint32_t offset;
  uint32_t length;
};

// Before the sending threads start (lock created by the caller).
void InitSendWindow(FileTransfer& t);
// A new chunk may go out (a credit and a free entry).
bool SendWindowOpen(FileTransfer& t);
// Takes a credit and an entry for a new chunk sent now; false when the window is closed.
bool TakeSendEntry(FileTransfer& t, uint32_t offset, uint32_t length, uint32_t now);
// An Ack for offset and length: the entry goes back to the free list with its
// credit and the bytes count as acknowledged. An Ack with another length, or for
// no entry in flight, is ignored. Returns 1 when an entry was released.
int ReleaseAckedEntry(FileTransfer& t, uint32_t offset, uint32_t length, uint32_t now);
// Chunks to send again now: marked lost, or past their deadline. They move to
// the end of the in-flight list with a new deadline. Returns the count (<= max).
int CollectResends(FileTransfer& t, uint32_t now, ResendItem* out, int max);
int InFlightCount(FileTransfer& t);
// Milliseconds until the first deadline in flight (0 when one is due), or limit.
int NextResendIn(FileTransfer& t, uint32_t now, int limit);
// The current resend time-out in ms.
uint32_t ResendTimeout(const FileTransfer& t);

}  // namespace zolu
