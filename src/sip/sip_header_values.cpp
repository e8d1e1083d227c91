// Headers with a plain value: Call-ID, Call-Rate, the numbers, CSeq,
// Content-Type, and every header the phone does not interpret.
#include "sip/sip_diagnostic.h"
#include "sip/sip_headers.h"
#include "sip/sip_token_text.h"
#include "sip/sip_tokenizer.h"

namespace zolu {

// Scans on from the cursor to the next token that starts a line and is closed by a colon, so a
// colon inside a value, as in sip:user, does not end the header. After an empty value the next
// name follows at once: first equals end and valueCount() is 0.
HeaderExtent TakeHeader() {
  const SipToken* const tokens = sipTokens.tokens;
  const int count = sipTokens.count;
  HeaderExtent extent{sipTokens.cursor, sipTokens.cursor + 1, sipTokens.cursor + 1};
  int i = extent.first;
  while (i < count && !(tokens[i].startDelim == '\n' && tokens[i].endDelim == ':')) ++i;
  // Without a further name the value runs to the token count, and noMoreHeaders ends the loop in
  // ParseSipMessage.
  if (i >= count) {
    i = count;
    sipTokens.noMoreHeaders = 1;
  }
  extent.end = i;
  // Even an empty header moves the cursor on by one token, which keeps that loop advancing.
  sipTokens.cursor = i;
  return extent;
}

SipToken HeaderLine(const HeaderExtent& extent) {
  const SipToken* const tokens = sipTokens.tokens;
  return LineOf(tokens[extent.name], tokens[extent.end > extent.first ? extent.end - 1 : extent.name]);
}

// The length narrows the candidates before any letters are compared: PRACK has five letters like
// REFER but matches nothing and yields 0, which callers take as unknown.
int MethodBitOf(const SipToken& name) {
  switch (name.length) {
    case 3:
      if (IsWord(name, "ACK")) return kAck;
      if (IsWord(name, "BYE")) return kBye;
      break;
    case 4:
      if (IsWord(name, "INFO")) return kInfo;
      break;
    case 5:
      if (IsWord(name, "REFER")) return kRefer;
      break;
    case 6:
      if (IsWord(name, "INVITE")) return kInvite;
      if (IsWord(name, "CANCEL")) return kCancel;
      if (IsWord(name, "NOTIFY")) return kNotify;
      if (IsWord(name, "UPDATE")) return kUpdate;
      break;
    case 7:
      if (IsWord(name, "MESSAGE")) return kMessage;
      if (IsWord(name, "OPTIONS")) return kOptions;
      break;
    case 8:
      if (IsWord(name, "REGISTER")) return kRegister;
      break;
  }
  return 0;
}

// Places 0 to 4 are counted. From the sixth line on, each one overwrites unknown[5] while
// unknownCount stays 5, so the index never leaves the array.
void AddUnknownLine(SipMessage* message, const SipToken& line) {
  message->unknown[message->unknownCount] = line;
  if (message->unknownCount < kMaxUnknown) ++message->unknownCount;
}

// The value is one slice of the datagram text, including the delimiters between its tokens: a
// Call-ID a@b is two tokens but is kept as three characters. An empty value leaves the field as it
// was.
int ParseWholeValue(SipToken* field, const char* missingText) {
  HeaderExtent h = TakeHeader();
  if (h.valueCount() < 1) {
    ParseDiagnostic(missingText, -1);
    return -1;
  }
  *field = Stretch(sipTokens.tokens[h.first], sipTokens.tokens[h.end - 1]);
  return 0;
}

int ParseOptionalValue(SipToken* field) {
  HeaderExtent h = TakeHeader();
  *field = h.valueCount() > 0 ? Stretch(sipTokens.tokens[h.first], sipTokens.tokens[h.end - 1]) : SipToken{};
  return 0;
}

int ParseContentLength(SipMessage* message) {
  // A second Content-Length, even an equal one, leaves the body's end in doubt.
  if (message->contentLength.length > 0) message->flaws |= kFlawContentLength;
  // Noted before the call, because ParseNumberHeader moves the cursor past this header.
  const int at = sipTokens.cursor + 1;
  int r = ParseNumberHeader(&message->contentLength);
  if (r < 0) {
    message->flaws |= kFlawContentLength;
    return r;
  }
  // DecimalValue stops at the first byte that is no digit, so 12x is stored as 12 and only this
  // check marks it as malformed.
  const SipToken& number = sipTokens.tokens[at];
  for (int i = 0; i < number.length; ++i)
    if (number.text[i] < '0' || number.text[i] > '9') message->flaws |= kFlawContentLength;
  return 0;
}

// The field is written only after the checks have passed, so a refused value leaves what an
// earlier header stored.
int ParseNumberHeader(SipToken* field) {
  HeaderExtent h = TakeHeader();
  if (h.valueCount() != 1) {
    ParseDiagnostic("Error: parseMF_EXP_CL not found:", -1);
    return -1;
  }
  const SipToken& number = sipTokens.tokens[h.first];
  if (number.length > 10) {
    ParseDiagnostic("Error in parseMF_EXP_CL (token len>10)", -1);
    return -1;
  }
  if (number.length > 0 && number.text[0] == '-') {
    ParseDiagnostic("Error in parseMF_EXP_CL (token starts with '-')", -1);
    return -1;
  }
  *field = number;
  field->value = DecimalValue(number);
  return 0;
}

int ParseCSeq(SipMessage* message) {
  HeaderExtent h = TakeHeader();
  if (h.valueCount() != 2) {
    ParseDiagnostic("Error: CSeq not found:", -1);
    return -1;
  }
  const SipToken* const tokens = sipTokens.tokens;
  message->cseqLine = HeaderLine(h);
  const SipToken& number = tokens[h.first];
  if (number.length > 10) {
    ParseDiagnostic("Error in CSeq!", -1);
    return -1;
  }
  if (number.length > 0 && number.text[0] == '-') {
    ParseDiagnostic("Error in CSeq (token starts with '-')", -1);
    return -1;
  }
  // Stored before the method is looked up, so the number stays available when the method is
  // unknown and the result is -1.
  message->cseqNumber = number;
  message->cseqNumber.value = DecimalValue(number);
  const SipToken& method = tokens[h.first + 1];
  message->cseqMethod = MethodBitOf(method);
  if (message->cseqMethod == 0) {
    ParseDiagnostic("Error: CSeq method unknow!", 0);
    // The method word and what follows it are kept like an unknown header.
    AddUnknownLine(message, LineOf(method, tokens[h.end - 1]));
    return -1;
  }
  return 0;
}

// The tokenizer splits at the slash, so text/plain gives two value tokens, code 1 and the subtype
// plain. An unlisted type leaves code 0 but still stores its subtype. Parameters remain only in
// contentTypeLine, which is set even when the header is refused.
int ParseContentType(SipMessage* message) {
  HeaderExtent h = TakeHeader();
  message->contentTypeLine = HeaderLine(h);
  if (h.valueCount() < 2) {
    ParseDiagnostic("Error: in contType", -1);
    return -1;
  }
  const SipToken& type = sipTokens.tokens[h.first];
  int code = 0;
  switch (type.length) {
    case 4:
      if (IsWord(type, "text")) code = 1;
      break;
    case 5:
      if (IsWord(type, "audio")) code = 3;
      else if (IsWord(type, "video")) code = 4;
      else if (IsWord(type, "image")) code = 2;
      break;
    case 7:
      if (IsWord(type, "message")) code = 6;
      break;
    case 9:
      if (IsWord(type, "multipart")) code = 7;
      break;
    case 11:
      if (IsWord(type, "application")) code = 5;
      break;
  }
  message->contentTypeCode = code;
  message->contentSubtype = sipTokens.tokens[h.first + 1];
  return 0;
}

int SkipUnknownHeader(SipMessage* message) {
  HeaderExtent h = TakeHeader();
  AddUnknownLine(message, HeaderLine(h));
  return 0;
}

}  // namespace zolu
