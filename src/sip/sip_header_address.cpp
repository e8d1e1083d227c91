// Headers built around a SIP URI: From, To, Contact and Record-Route.
#include "sip/sip_diagnostic.h"
#include "sip/sip_headers.h"
#include "sip/sip_token_text.h"
#include "sip/sip_tokenizer.h"
#include "sip/sip_uri.h"

namespace zolu {

static bool IsSipScheme(const SipToken& token) { return IsWord(token, "sip") || IsWord(token, "sips"); }

// Finds the scheme token, takes what stands before it as the display name, lets ParseSipUri read
// the URI and then looks for a tag. The tokens come from the shared table, and h.end bounds this
// header's share of them.
int ParseAddress(SipAddress* address) {
  HeaderExtent h = TakeHeader();
  if (h.valueCount() < 1) {
    ParseDiagnostic("Error: sip (from | to addr) not found:", -1);
    return -1;
  }
  const SipToken* const tokens = sipTokens.tokens;
  address->line = HeaderLine(h);

  int scheme = h.first;
  // A colon after the first token means the header opens with its scheme and has no display name.
  // Otherwise the scan runs to the next token that ends in a colon, even past h.end, which is why
  // scheme is checked against h.end below.
  if (tokens[h.first].endDelim != ':') {
    scheme = h.first + 1;
    while (scheme < sipTokens.count && tokens[scheme].endDelim != ':') ++scheme;
    if (scheme >= sipTokens.count) {
      ParseDiagnostic("ERROR From to uri", 0);
      return -1;
    }
    address->displayName = Stretch(tokens[h.first], tokens[scheme - 1]);
  }
  // A scheme found only in a later header is no URI of this one.
  const bool tel = scheme < h.end && IsWord(tokens[scheme], "tel");
  // The range test comes first so that a token of another header is not judged as this one's
  // scheme.
  if (scheme >= h.end || !(IsSipScheme(tokens[scheme]) || tel)) {
    ParseDiagnostic("Error: sip (from|to addr) not found:", -1);
    return -1;
  }
  int next = ParseSipUri(&address->uri, scheme, h.end - scheme);
  if (next < 0) {
    // The negative result doubles as the severity, so a bad URI also sets the parse's error flag.
    ParseDiagnostic("ERROR From to ", next);
    return -1;
  }
  if (tel) {
    // A tel: URI is a number and no host: the number stands where a SIP URI's
    // user would, and nothing is ever sent to it.
    address->uri.user = address->uri.host;
    address->uri.user.value = 0;
    address->uri.host = SipToken{};
    address->uri.port = SipToken{};
    address->uri.port.value = 5060;
  }
  // The search starts after the URI, so a user or host called "tag" is not mistaken for the
  // parameter. The first tag counts; a header without one still succeeds.
  for (int i = next; i < h.end; ++i) {
    if (!IsWord(tokens[i], "tag")) continue;
    if (i + 1 >= h.end || tokens[i + 1].startDelim != '=') {
      ParseDiagnostic("Error in from to =;", -1);
      return -1;
    }
    address->tag = tokens[i + 1];
    break;
  }
  return 0;
}

// Contact parameters run until the token that opens the next contact.
static bool StartsNextContact(const SipToken& token) {
  return token.startDelim == ',' || token.startDelim == '<' || token.startDelim == '"';
}

// Reads an optional minus, digits and a fraction, and stops at the first other character; an empty
// token gives 0. For "0.75" the value goes from 0 to 0.7 (0.1 * 7) and then to 0.75 (0.01 * 5).
static float DecimalFraction(const SipToken& token) {
  int i = 0;
  bool negative = false;
  if (i < token.length && token.text[i] == '-') {
    negative = true;
    ++i;
  }
  float value = 0;
  while (i < token.length && token.text[i] >= '0' && token.text[i] <= '9') value = value * 10 + (token.text[i++] - '0');
  if (i < token.length && token.text[i] == '.') {
    float scale = 0.1f;
    for (++i; i < token.length && token.text[i] >= '0' && token.text[i] <= '9'; ++i) {
      value += scale * (token.text[i] - '0');
      scale *= 0.1f;
    }
  }
  return negative ? -value : value;
}

// Reads the parameters of one contact from token i; returns the index after them.
static int ParseContactParameters(ContactEntry* entry, int i, int end) {
  const SipToken* const tokens = sipTokens.tokens;
  // Stopping at the next contact keeps its expires and q out of this entry. Unknown parameters are
  // stepped over one token at a time.
  while (i < end && !StartsNextContact(tokens[i])) {
    const SipToken& name = tokens[i];
    if (i + 1 < end && IsWord(name, "expires")) {
      const SipToken& value = tokens[i + 1];
      // A minus sign is refused before the conversion, because the lifetime is later used as an
      // unsigned number.
      if (value.length > 0 && value.text[0] == '-') {
        ParseDiagnostic("Error 2 in contact:EXPIRES!", -1);
        return -1;
      }
      entry->expires = value;
      entry->expires.value = DecimalValue(value);
      entry->present |= kContactExpires;
      i += 2;
    } else if (i + 1 < end && IsWord(name, "q")) {
      const SipToken& value = tokens[i + 1];
      float q = DecimalFraction(value);
      // Values from 0 to 2 pass; "-0.5" is read as -0.5 and ends the parse as a fatal error.
      if (!(q >= 0.0f && q <= 2.0f)) {
        ParseDiagnostic("Error 2 in contact:q!", -1);
        return -1;
      }
      entry->q = value;
      entry->q.q = q;
      entry->present |= kContactQ;
      i += 2;
    } else {
      ++i;
    }
  }
  return i;
}

// Walks the header's tokens, and each sip, sips or mailto scheme starts a contact. A header
// without one, such as "*", returns 0 and leaves contactCount unchanged.
int ParseContact(SipMessage* message) {
  HeaderExtent h = TakeHeader();
  if (h.valueCount() < 1) {
    ParseDiagnostic("Error in Contact", -1);
    return -1;
  }
  const SipToken* const tokens = sipTokens.tokens;
  ContactEntry* entry = &message->contact[message->contactCount];
  *entry = ContactEntry{};
  entry->line = HeaderLine(h);

  bool taken = false;  // the entry holds a finished contact of this header
  int i = h.first;
  while (i < h.end) {
    const SipToken& token = tokens[i];
    bool isUri = IsWord(token, "sip") || (IsWord(token, "sips") && token.endDelim == ':');
    // The bound on i + 2 guards the read of tokens[i + 2], the last part of the mailto address.
    bool isMailto = !isUri && IsWord(token, "mailto") && token.endDelim == ':' && i + 2 < h.end;
    if (!isUri && !isMailto) {
      ++i;
      continue;
    }
    // The first contact uses the entry prepared above, which carries the header line; later ones
    // start empty and have no line.
    if (taken) {
      entry = &message->contact[message->contactCount];
      *entry = ContactEntry{};
    }
    int next;
    if (isUri) {
      // Only a quoted token directly before the scheme counts as a name, and the test against
      // h.first keeps the look back inside this header.
      if (i > h.first && IsQuoted(tokens[i - 1])) {
        entry->displayName = tokens[i - 1];
        entry->present |= kContactDisplayName;
      }
      next = ParseSipUri(&entry->uri, i, h.end - i);
      if (next < 0) {
        ParseDiagnostic("ERROR: Contact", next);
        return -1;
      }
      entry->present |= kContactUri;
    } else {
      entry->mailto = Stretch(token, tokens[i + 2]);
      entry->present |= kContactUri;
      next = i + 3;
    }
    i = ParseContactParameters(entry, next, h.end);
    if (i < 0) return -1;
    // The count goes up only after the parameters have parsed, so a failed contact is not counted.
    // At kMaxContact it stays put, and further contacts overwrite the uncounted entry at that
    // index, which the array must have room for.
    if (message->contactCount < kMaxContact) ++message->contactCount;
    taken = true;
  }
  return 0;
}

// Works like ParseContact but without a parameter step: tokens after a URI are skipped until the
// next sip or sips scheme. Routes are stored in the order they arrive.
int ParseRecordRoute(SipMessage* message) {
  HeaderExtent h = TakeHeader();
  if (h.valueCount() < 1) {
    ParseDiagnostic("Error in Route 1", -1);
    return -1;
  }
  const SipToken* const tokens = sipTokens.tokens;
  RouteEntry* entry = &message->recordRoute[message->recordRouteCount];
  *entry = RouteEntry{};
  entry->line = HeaderLine(h);

  bool taken = false;
  int i = h.first;
  while (i < h.end) {
    if (!IsSipScheme(tokens[i])) {
      ++i;
      continue;
    }
    if (taken) {
      entry = &message->recordRoute[message->recordRouteCount];
      *entry = RouteEntry{};
    }
    if (i > h.first && IsQuoted(tokens[i - 1])) entry->displayName = tokens[i - 1];
    int next = ParseSipUri(&entry->uri, i, h.end - i);
    if (next < 0) {
      ParseDiagnostic("ERROR: parseRoutes", next);
      return -1;
    }
    // At kMaxRecordRoute the count stops, and further routes reuse the one entry beyond the
    // counted ones.
    if (message->recordRouteCount < kMaxRecordRoute) ++message->recordRouteCount;
    taken = true;
    i = next;
  }
  return 0;
}

}  // namespace zolu
