#pragma once

#include <QString>

namespace vorka::platform {

// Numeric host addresses, for telling where a connection comes from. An IPv4
// address mapped into IPv6 ("::ffff:127.0.0.1") counts as the IPv4 address.

// The address of a connected socket's other end ("127.0.0.2", "::1"); empty
// when the system cannot tell it. socket is the system's socket handle.
QString socketPeerAddress(qintptr socket);

// Whether two numeric addresses name the same host, however each is spelt.
// False when either is not a numeric address.
bool sameHostAddress(const QString &a, const QString &b);

} // namespace vorka::platform
