#pragma once
// Free TCP ports on 127.0.0.1.

namespace testsupport {

// A port that nothing listens on: bound once to find it, then released.
int UnusedPort();

}  // namespace testsupport
