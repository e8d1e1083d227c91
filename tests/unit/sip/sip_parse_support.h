// Shared by the parser tests: loads SIP text the way the receiver does and
// records every diagnostic of the parse.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/sip_message.h"
#include "sip/sip_diagnostic.h"
#include "sip/sip_parser.h"

namespace zolu::test {

struct Report {
  std::string text;
  int severity;
};

inline std::vector<Report>& Reports() {
  static std::vector<Report> reports;
  return reports;
}

inline void RecordReport(const char* text, int severity) { Reports().push_back({text, severity}); }

inline std::string Text(const SipToken& token) {
  return token.length > 0 ? std::string(token.text, static_cast<size_t>(token.length)) : std::string();
}

// One parse of one text; the message lives on the heap (it is 20 KB).
struct Parsed {
  std::unique_ptr<SipMessage> message = std::make_unique<SipMessage>();
  int result = 0;
  std::vector<Report> reports;

  SipMessage* operator->() const { return message.get(); }
  bool Reported(std::string_view text) const {
    for (const Report& r : reports)
      if (r.text == text) return true;
    return false;
  }
  int FatalCount() const {
    int n = 0;
    for (const Report& r : reports) n += r.severity < 0;
    return n;
  }
};

inline Parsed Parse(std::string_view text, uint32_t ip = 0x0100007f, uint16_t port = 0xC413) {
  Parsed p;
  *p.message = SipMessage{};
  LoadSipDatagram(p.message.get(), text.data(), static_cast<int>(text.size()), ip, port);
  Reports().clear();
  ParseDiagnosticHook previous = SetParseDiagnosticHook(RecordReport);
  p.result = ParseSipMessage(p.message.get());
  SetParseDiagnosticHook(previous);
  p.reports = std::move(Reports());
  Reports().clear();
  return p;
}

// Lines joined with CR LF; the empty line after the headers is added, and a
// Content-Length that fits the body unless the text has one.
inline std::string Sip(std::initializer_list<std::string_view> lines, std::string_view body = {}) {
  std::string out;
  bool hasLength = false;
  for (std::string_view l : lines) {
    if (l.substr(0, 15) == "Content-Length:") hasLength = true;
    out.append(l);
    out.append("\r\n");
  }
  if (!hasLength) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "\r\n";
  out.append(body);
  return out;
}

}  // namespace zolu::test
