/*
 * Keeps the latest parser report in the shared token table, raises the parse's error flag for a
 * negative severity, then passes the kept copy to the hook if one is installed.
 */
#include "sip/sip_diagnostic.h"

#include <cstring>

#include "sip/sip_tokenizer.h"

namespace zolu {

static ParseDiagnosticHook g_diagnosticHook = nullptr;

ParseDiagnosticHook SetParseDiagnosticHook(ParseDiagnosticHook hook) {
  ParseDiagnosticHook previous = g_diagnosticHook;
  g_diagnosticHook = hook;
  return previous;
}

void ParseDiagnostic(const char* text, int severity) {
  char* kept = sipTokens.diagnostic;
  // Longer texts are cut to leave room for the terminating zero.
  size_t length = strnlen(text, kSipDiagnosticSize - 1);
  memcpy(kept, text, length);
  kept[length] = 0;
  if (severity < 0) sipTokens.error = 1;
  if (g_diagnosticHook) g_diagnosticHook(kept, severity);
}

}  // namespace zolu
