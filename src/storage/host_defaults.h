// Built-in host names for the settings that config.xml does not hold. The command line
// (--registrar, --stun-server, --domain, --web-host) replaces them.
#pragma once

namespace zolu {

inline constexpr const char kDefaultRegistrarHost[] = "sip.zolu-phone.net";
inline constexpr const char kDefaultStunServer[] = "stun.zolu-phone.net";
inline constexpr const char kDefaultSipDomain[] = "zolu-phone.net";
inline constexpr const char kDefaultWebHost[] = "www.zolu-phone.net";

}  // namespace zolu
