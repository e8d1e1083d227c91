// Host-name resolution and the machine's own IPv4 address.
#pragma once
#include <cstdint>

namespace zolu {

// Resolves a host name or dotted quad to its first IPv4 address (network order).
// Returns 0 on success, -1 when the name does not resolve.
int ResolveHost(const char* name, uint32_t* ip);
// Fuzzers and tests answer names themselves (never DNS); dotted quads are still
// read directly. nullptr restores the system resolver.
using NameLookup = int (*)(const char* name, uint32_t* ip);
void SetNameLookup(NameLookup lookup);

// The local IPv4 address (network order): the fixed address when one was set,
// else the first address of an interface that is up and not loopback; 0 when the
// machine has none. (On Debian the host name resolves to 127.0.1.1, so the
// interface list is the reliable source.)
uint32_t LocalIPv4();

// Fixes the local address (--local-address); 0 restores discovery. A fixed
// address is used even when it is a loopback one, for tests on 127.0.0.1.
void SetFixedLocalAddress(uint32_t ip);
uint32_t FixedLocalAddress();

}  // namespace zolu
