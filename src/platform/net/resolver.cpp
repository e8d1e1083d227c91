/*
 * Turns names into IPv4 addresses and finds the machine's own address. Both jobs check an override
 * first, a replacement lookup or a fixed address, held in atomics so it can be set from another
 * thread. Addresses stay in network order throughout.
 */
#include "platform/net/resolver.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

#include <atomic>
#include <cstring>

namespace zolu {
namespace {
std::atomic<uint32_t> g_fixed{0};
std::atomic<NameLookup> g_lookup{nullptr};
}  // namespace

void SetNameLookup(NameLookup lookup) { g_lookup.store(lookup); }

int ResolveHost(const char* name, uint32_t* ip) {
  if (!name || !*name) return -1;
  in_addr a{};
  if (inet_pton(AF_INET, name, &a) == 1) {
    *ip = a.s_addr;
    return 0;
  }
  if (NameLookup lookup = g_lookup.load()) return lookup(name, ip);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // One socket type is named because getaddrinfo otherwise lists the same address once per type.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &res) != 0 || !res) return -1;
  *ip = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(res);
  return 0;
}

uint32_t LocalIPv4() {
  uint32_t fixed = g_fixed.load();
  if (fixed) return fixed;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return 0;
  uint32_t found = 0;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    // Interfaces without an address carry a null ifa_addr, so that test must come before the
    // family is read.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    uint32_t a = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
    if ((ntohl(a) >> 24) == 127) continue;
    found = a;
    break;
  }
  freeifaddrs(list);
  return found;
}

void SetFixedLocalAddress(uint32_t ip) { g_fixed.store(ip); }
uint32_t FixedLocalAddress() { return g_fixed.load(); }

}  // namespace zolu
