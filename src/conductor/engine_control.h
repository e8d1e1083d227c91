// Starting and stopping the engine, and the deferred network start.
#pragma once

namespace zolu {

void StartEngine();
void StopEngine();
// Runs on every supervision tick until it has succeeded once.
void StartNetwork();
// Tells the user once that an unreadable config.xml was replaced by the
// defaults and where its bytes are kept; nothing when it was read.
void TellSettingsReset();
// Count of local addresses found; 0 = no usable one yet.
int FindLocalAddress();
// Opens a SIP socket at a port (TTL 254) and refreshes localIp; the socket.
// A port that cannot be had ends the phone with a fatal message.
int OpenSipSocket(int port);
// The same without the fatal message: the socket, -1 when the port is taken,
// -2 when no socket can be created.
int TryOpenSipSocket(int port);

// Paths of config.xml (set by the front end before StartEngine).
const char* ConfigPath();

}  // namespace zolu
