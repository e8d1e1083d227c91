/*
 * Fills a conversation record from a parsed request: the peer, the addresses a reply can use, and
 * the text. A MESSAGE keeps the record as built, while a file offer swaps in the file name and
 * hands the record to the user interface. The text pointer is borrowed from the message or the
 * session, so the record must not outlive them.
 */
#include "sip/im_receive.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cstring>

#include "engine/notifier.h"
#include "engine/phone_engine.h"
#include "storage/app_config.h"

namespace zolu {

bool HasEncodingMarker(const SipMessage* m) {
  static const char kName[] = "Content-Encoding";
  const int nameLength = sizeof kName - 1;
  for (int i = 0; i < m->unknownCount && i < kMaxUnknown; ++i) {
    const SipToken& line = m->unknown[i];
    if (line.length <= nameLength || strncasecmp(line.text, kName, nameLength) != 0) continue;
    const char* p = line.text + nameLength;
    const char* end = line.text + line.length;
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p < end && *p == ':') ++p;
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    const char* e = end;
    while (e > p && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\r' || e[-1] == '\n')) --e;
    // The first line that starts with the name decides; later ones are not looked at.
    return e - p == 4 && strncasecmp(p, "3DES", 4) == 0;
  }
  return false;
}

void BuildReceivedRecord(const SipMessage* m, ConversationRecord* r) {
  std::memset(r, 0, sizeof *r);
  r->encodingMarker = HasEncodingMarker(m) ? 1 : 0;
  SetRecordText(r->callId, m->callId.text, m->callId.length);
  SetRecordText(r->peerUri, m->from.uri.whole.text, m->from.uri.whole.length);
  if (m->contactCount > 0) SetRecordText(r->contactUri, m->contact[0].uri.whole.text, m->contact[0].uri.whole.length);
  if (m->from.displayName.length)
    SetRecordText(r->peerName, m->from.displayName.text, m->from.displayName.length);
  else
    SetRecordText(r->peerName, m->from.uri.whole.text, m->from.uri.whole.length);

  // The record holds ports in host order but addresses in network order.
  uint32_t sourcePort = ntohs(m->sourcePort);
  r->sourceAddr = m->sourceIp;
  r->sourcePort = sourcePort;
  if (m->sourceIp == engine.registrarIp) {
    r->replyToAddr = m->sourceIp;
    r->replyToPort = sourcePort;
  } else {
    // Replies are directed to the registrar, with the packet's source kept beside it as the direct
    // address.
    r->replyToAddr = engine.registrarIp;
    r->replyToPort = engine.registrarPort;
    r->directAddr = m->sourceIp;
    r->directPort = sourcePort;
  }
  if (m->viaCount == 1) r->route = 2;
  if (m->viaCount > 1) {
    // The last Via is normally the sender's own; a count above kMaxVia falls back to the last
    // array element.
    const ViaEntry& v = m->via[m->viaCount - 1 < kMaxVia ? m->viaCount - 1 : kMaxVia - 1];
    const SipToken& host = (v.present & kViaReceived) && v.received.length ? v.received : v.host;
    const char* own = (engine.netFlags && appConfig.natip[0]) ? appConfig.natip : "";
    int ownLength = static_cast<int>(std::strlen(own));
    // On a match route stays 0 and the direct address set above is kept.
    bool same = host.length == ownLength && std::memcmp(host.text, own, static_cast<size_t>(ownLength)) == 0;
    if (!same) {
      uint32_t quad = ParseDottedQuad(host.length, host.text);
      // A host that does not parse as a dotted address gives 0, replacing any direct address taken
      // from the packet source.
      r->directAddr = quad ? htonl(quad) : 0;
      if (v.present & kViaRport)
        r->directPort = static_cast<uint32_t>(v.rport.value);
      else
        r->directPort = v.port.value ? static_cast<uint32_t>(v.port.value) : 5060;
      r->route = 1;
    }
  }
  r->kind = kConversationReceived;
  r->text = m->raw + m->headerLength + 1;
  r->textLength = static_cast<uint32_t>(m->contentLength.value > 0 ? m->contentLength.value : 0);
  r->fileSession = nullptr;
}

void OfferReceivedFile(const SipMessage* invite, CallSession* s) {
  ConversationRecord record;
  BuildReceivedRecord(invite, &record);
  record.fileSession = &s->transfer;
  // Replaces the INVITE's body with the file name, which stays in the session's storage.
  record.text = s->transfer.fileName;
  record.textLength = static_cast<uint32_t>(std::strlen(s->transfer.fileName));
  Ui().DeliverChatRecord(&record, record.peerUri.text, static_cast<int>(record.peerUri.length));
}

}  // namespace zolu
