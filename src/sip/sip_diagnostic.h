// Failure reports of the SIP parser. The texts are for logs only; the user never
// sees them.
#pragma once

namespace zolu {

// severity -1 is fatal: it sets the current parse's error flag and the header
// loop stops. severity 0 lets the parse go on.
using ParseDiagnosticHook = void (*)(const char* text, int severity);

// Installs the hook that receives every report (nullptr: reports are only kept in
// the token table's last-diagnostic buffer). Returns the previous hook.
ParseDiagnosticHook SetParseDiagnosticHook(ParseDiagnosticHook hook);

void ParseDiagnostic(const char* text, int severity);

}  // namespace zolu
