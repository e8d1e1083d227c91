/*
 * Paces the sending of file chunks and decides which ones go out again. InitSendWindow fills the
 * free list; TakeSendEntry spends a credit to move an entry in flight, ReleaseAckedEntry gives
 * both back, and CollectResends picks what is lost or overdue. Credits always equal the window
 * minus the chunks in flight. The in-flight list stays in order of latest send, which the loss
 * count relies on.
 */
#include "messaging/file_transfer_window.h"

#include <atomic>

#include "platform/threads.h"

namespace zolu {
namespace {

// The signed difference survives the tick counter's wrap: deadline 0xFFFFFFF0 and now 0x10 are 32
// ms apart, so it is due.
bool Due(uint32_t deadline, uint32_t now) { return static_cast<int32_t>(now - deadline) >= 0; }

// Round-trip estimate as TCP keeps it (RFC 6298): average x 8, deviation x 4.
void AddRoundTrip(FileTransfer& t, uint32_t sample) {
  if (sample == 0) sample = 1;  // the tick is coarser than a loopback round trip
  // 0 means no sample yet, so a sample must never be 0. The first one counts whole as average and
  // half as deviation.
  if (t.rttAverage == 0) {
    t.rttAverage = sample * 8;
    t.rttDeviation = sample * 2;
    return;
  }
  // After a first sample of 100 the fields hold 800 and 200; a sample of 60 gives delta -40, then
  // 760 and 190, a time-out of 95 + 190 = 285 ms.
  int32_t delta = static_cast<int32_t>(sample) - static_cast<int32_t>(t.rttAverage / 8);
  t.rttAverage = static_cast<uint32_t>(static_cast<int32_t>(t.rttAverage) + delta);
  int32_t magnitude = delta < 0 ? -delta : delta;
  t.rttDeviation = static_cast<uint32_t>(static_cast<int32_t>(t.rttDeviation) + magnitude -
                                         static_cast<int32_t>(t.rttDeviation / 4));
}

uint32_t Backoff(const FileTransfer& t, uint32_t sends) {
  uint32_t shift = sends > 1 ? sends - 1 : 0;
  // The cap keeps the shift from overflowing. With a 300 ms time-out the second send waits 600,
  // the third 1200 and the fifth 4000 instead of 4800.
  if (shift > 6) shift = 6;
  uint32_t ms = ResendTimeout(t) << shift;
  return ms > kMaxResendMs ? kMaxResendMs : ms;
}

void AppendChain(TransferEntry** head, TransferEntry* chain) {
  while (*head) head = &(*head)->next;
  *head = chain;
}

void Append(TransferEntry** head, TransferEntry* e) {
  // The entry still points into its old list; without this its former neighbours would come along.
  e->next = nullptr;
  AppendChain(head, e);
}

void AddBytesAcked(FileTransfer& t, uint32_t length) {
  std::atomic_ref<uint32_t>(t.bytesAcked).fetch_add(length, std::memory_order_relaxed);
}

}  // namespace

// Takes no lock itself: TakeSendEntry and CollectResends reach it with the lock held.
uint32_t ResendTimeout(const FileTransfer& t) {
  if (t.rttAverage == 0) return kFirstResendMs;
  uint32_t ms = t.rttAverage / 8 + t.rttDeviation;
  if (ms < kMinResendMs) ms = kMinResendMs;
  return ms > kMaxResendMs ? kMaxResendMs : ms;
}

void InitSendWindow(FileTransfer& t) {
  Guard g(*t.lock);
  t.credits = kInitialCredits;
  t.window = kInitialCredits;
  t.inFlight = nullptr;
  t.freeList = nullptr;
  t.lostEntries = 0;
  t.rttAverage = 0;
  t.rttDeviation = 0;
  // One more entry than the window can use, so a full window still finds one.
  for (int i = static_cast<int>(kMaxWindow); i >= 0; --i) {
    t.entries[i].next = t.freeList;
    t.freeList = &t.entries[i];
  }
}

bool SendWindowOpen(FileTransfer& t) {
  Guard g(*t.lock);
  return t.credits >= 1 && t.freeList;
}

bool TakeSendEntry(FileTransfer& t, uint32_t offset, uint32_t length, uint32_t now) {
  Guard g(*t.lock);
  // Credits can be negative after CollectResends halves the window, so the test is not for zero.
  if (t.credits < 1 || !t.freeList) return false;
  TransferEntry* e = t.freeList;
  t.freeList = e->next;
  e->offset = offset;
  e->length = length;
  e->sentAt = now;
  e->sends = 1;
  e->laterAcks = 0;
  e->lost = 0;
  e->deadline = now + ResendTimeout(t);
  Append(&t.inFlight, e);
  --t.credits;
  return true;
}

int ReleaseAckedEntry(FileTransfer& t, uint32_t offset, uint32_t length, uint32_t now) {
  Guard g(*t.lock);
  TransferEntry** link = &t.inFlight;
  while (*link && (*link)->offset != offset) link = &(*link)->next;
  TransferEntry* e = *link;
  // A repeated Ack finds no entry, so its bytes and credit are not counted twice.
  if (!e || e->length != length) return 0;
  // The list is in send order: everything before this entry went out earlier
  // and is still unacknowledged.
  for (TransferEntry* p = t.inFlight; p != e; p = p->next) {
    // With A, B, C and D in flight, Acks for B, C and D bring A to 3 and mark it lost. Skipping
    // lost entries keeps lostEntries from counting one twice.
    if (!p->lost && ++p->laterAcks >= kLostAfterAcks) {
      p->lost = 1;
      ++t.lostEntries;
    }
  }
  *link = e->next;
  if (e->lost) --t.lostEntries;
  // Karn's rule: a resent chunk's Ack may answer either send.
  if (e->sends == 1) AddRoundTrip(t, now - e->sentAt);
  e->next = t.freeList;
  t.freeList = e;
  ++t.credits;
  // Below the maximum each Ack frees two credits, so two Acks take the window from 2 to 4.
  if (t.window < kMaxWindow) {
    ++t.window;
    ++t.credits;
  }
  AddBytesAcked(t, length);
  return 1;
}

int CollectResends(FileTransfer& t, uint32_t now, ResendItem* out, int max) {
  Guard g(*t.lock);
  TransferEntry* moved = nullptr;
  bool timedOut = false;
  int n = 0;
  TransferEntry** link = &t.inFlight;
  // Chunks beyond max stay lost or overdue for the next call. A resend takes no credit, as its
  // chunk never left the window.
  while (*link && n < max) {
    TransferEntry* e = *link;
    if (!e->lost && !Due(e->deadline, now)) {
      link = &e->next;
      continue;
    }
    if (e->lost) {
      --t.lostEntries;
    } else {
      timedOut = true;
    }
    *link = e->next;
    e->lost = 0;
    // The resent chunk counts as new in the send order, so only Acks of chunks sent after it count
    // again.
    e->laterAcks = 0;
    ++e->sends;
    e->sentAt = now;
    e->deadline = now + Backoff(t, e->sends);
    Append(&moved, e);
    out[n].offset = e->offset;
    out[n].length = e->length;
    ++n;
  }
  if (moved) AppendChain(&t.inFlight, moved);
  // A time-out, unlike a chunk that later Acks overtook, hints at a congested
  // path: the window halves (and grows back by one per Ack).
  if (timedOut && t.window > static_cast<uint32_t>(kInitialCredits)) {
    uint32_t half = t.window / 2;
    if (half < static_cast<uint32_t>(kInitialCredits)) half = kInitialCredits;
    // Credits may go below zero: 20 in flight with window 20 leaves window 10 and credits -10, and
    // sending pauses until Acks make up the debt.
    t.credits -= static_cast<int32_t>(t.window - half);
    t.window = half;
  }
  return n;
}

int InFlightCount(FileTransfer& t) {
  Guard g(*t.lock);
  int n = 0;
  for (TransferEntry* e = t.inFlight; e; e = e->next) ++n;
  return n;
}

int NextResendIn(FileTransfer& t, uint32_t now, int limit) {
  Guard g(*t.lock);
  int wait = limit;
  // Backed-off deadlines are not in list order, so the whole list is searched.
  for (TransferEntry* e = t.inFlight; e; e = e->next) {
    if (e->lost || Due(e->deadline, now)) return 0;
    int left = static_cast<int>(e->deadline - now);
    if (left < wait) wait = left;
  }
  return wait;
}

}  // namespace zolu
