// Random bytes from the system's generator.
#include <sys/random.h>

#include <cerrno>
#include <cstddef>

#include "win/system.h"

WINBASEAPI BOOLEAN RtlGenRandom(PVOID buffer, ULONG length)
{
  if (buffer == nullptr && length != 0) return FALSE;
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
  // continues behind the bytes already filled. A length of 0 succeeds at once.
  while (done < length) {
    const ssize_t n = ::getrandom(bytes + done, length - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FALSE;
    }
    done += static_cast<std::size_t>(n);
  }
  return TRUE;
}
